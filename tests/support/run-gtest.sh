#!/usr/bin/env bash
# Runs a GoogleTest program (the command and its arguments, an emulator first if any) with its
# output passed through, and passes only when the program exits with 0, GoogleTest reports
# "[  PASSED  ] N tests." with N above 0, and no test failed and nothing crashed. The exit code
# alone is not enough under Wine, where a program that dies of a fault may end with 0; the
# report alone is not enough either, as a program may print it and then fail on its way out.
set -u

output=$(mktemp)
trap 'rm -f "$output"' EXIT

run() {
    "$@" 2>&1 | tee "$output"
    status=${PIPESTATUS[0]}
}
run "$@"
# Under Wine a program now and then ends with 1 before any line of its own, not even GoogleTest's
# first one (seen once in a suite of 50 programs, and before that with the packing tool): such a
# start is tried once more, and said. A program that fails without a word still fails.
if [ "$status" -eq 1 ] && [ ! -s "$output" ]; then
    echo "run-gtest: the program ended with 1 and printed nothing; started again" >&2
    run "$@"
fi

verdict() {
    echo "run-gtest: $1" >&2
    exit 1
}

[ "$status" -eq 0 ] || verdict "the program exited with $status"
grep -Eq '^\[  FAILED  \]' "$output" && verdict "a test failed"
grep -Eq 'Unhandled exception|Unhandled page fault|terminate called' "$output" &&
    verdict "the program crashed"
count=$(sed -nE 's/^\[  PASSED  \] ([0-9]+) tests?\..*/\1/p' "$output" | tail -n 1)
[ -n "$count" ] || verdict "no GoogleTest report of passed tests"
[ "$count" -gt 0 ] || verdict "no test ran"
exit 0
