#!/usr/bin/env bash
# The pass rule of the GoogleTest programs, as CTest applies it: a scratch CTest project runs
# run-gtest.sh on stand-ins that print what a GoogleTest program prints and end as told.
set -u
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
. "$ROOT/tests/support/shell-support.sh"
fresh_work_dirs

# name, expected CTest verdict, what the stand-in does
cases=(
    "clean passed 'printf \"[==========] 4 tests ran.\\n[  PASSED  ] 4 tests.\\n\"'"
    "one_test passed 'printf \"[  PASSED  ] 1 test.\\n\"'"
    "exit_after_report failed 'printf \"[  PASSED  ] 4 tests.\\n\"; exit 3'"
    "terminate failed 'printf \"[  PASSED  ] 4 tests.\\nterminate called after throwing an instance of x\\n\"; exit 0'"
    "wine_fault failed 'printf \"[  PASSED  ] 2 tests.\\nwine: Unhandled page fault on read access\\n\"'"
    "no_tests failed 'printf \"[  PASSED  ] 0 tests.\\n\"'"
    "no_report failed 'printf \"[==========] 4 tests ran.\\n\"'"
    "a_failure failed 'printf \"[  PASSED  ] 3 tests.\\n[  FAILED  ] 1 test, listed below:\\n\"; exit 1'"
    "failure_but_0 failed 'printf \"[  PASSED  ] 3 tests.\\n[  FAILED  ] 1 test, listed below:\\n\"'"
    "silent_exit failed 'exit 1'"
    "silent_start_then_run passed 'if [ -e started ]; then printf \"[  PASSED  ] 1 test.\\n\"; else : > started; exit 1; fi'"
    "silent_exit_2 failed 'exit 2'"
)

project=$work/project
mkdir -p "$project"
{
    echo "cmake_minimum_required(VERSION 3.16)"
    echo "project(pass_rule NONE)"
    echo "enable_testing()"
    for c in "${cases[@]}"; do
        eval "set -- $c"
        printf '%s\n' "$3" > "$project/$1.sh"
        echo "add_test(NAME $1 COMMAND bash $ROOT/tests/support/run-gtest.sh bash $project/$1.sh)"
    done
} > "$project/CMakeLists.txt"

if ! cmake -S "$project" -B "$work/build" > "$work/configure.log" 2>&1; then
    cat "$work/configure.log"
    fail configure "the scratch project did not configure"
    finish
    exit 1
fi
(cd "$work/build" && ctest --output-on-failure > "$work/ctest.log" 2>&1)
for c in "${cases[@]}"; do
    eval "set -- $c"
    if [ "$2" = passed ]; then
        pattern="Test +#[0-9]+: $1 \.+ +Passed"
    else
        pattern="Test +#[0-9]+: $1 \.+\*+Failed"
    fi
    if grep -Eq "$pattern" "$work/ctest.log"; then
        pass "$1 $2"
    else
        fail "$1" "expected $2; $(grep -E ": $1 " "$work/ctest.log")"
    fi
done
finish
