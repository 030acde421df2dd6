#!/usr/bin/env bash
# A parent project that takes vorlan-setup in with add_subdirectory and calls vorlan_add_setup, as
# the README's recipe shows it (the recipe is read from README.md itself), configures with the
# toolchain file, builds a setup program around a package it makes, and that program installs and
# removes the product under Wine on a machine without the compiler's run-time DLLs. A program of
# the parent's own that links the `vorlan` library needs none of them either.
#   parent-project_test.sh build DIR     builds it and leaves the setup program in DIR
#   parent-project_test.sh install DIR   installs and removes with that program (holds the
#                                        installer; the build before it does not)
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
. "$ROOT/tests/support/shell-support.sh"
mode=$1
kept=$2

if [ "$mode" = install ]; then
    if [ -f "$kept/setup.exe" ]; then
        expect_installs_and_removes "$kept/setup.exe"
    else
        fail install "no setup program in $kept: the build step failed"
    fi
    finish
    exit
fi

fresh_work_dirs "$kept"

parent="$work/parent"
mkdir -p "$parent/package"
ln -s "$ROOT" "$parent/vorlan-setup"
cp "$ROOT/tests/packages/simple.wxs" "$ROOT/tests/packages/hello.txt" "$parent/package/"
# Old sources, so that a package put in place later with an older date than the first one is
# still newer than what it is made from.
touch -d '2000-01-01' "$parent/package/"*

# The README's CMake block that calls vorlan_add_setup (other blocks show other things).
recipe=$(awk '/^```cmake$/ { inside = 1; block = ""; next }
              /^```$/ && inside { inside = 0; if (block ~ /vorlan_add_setup/) printf "%s", block; next }
              inside { block = block $0 "\n" }' "$ROOT/README.md" |
    sed 's|path/to/vorlan-setup|vorlan-setup|')
if ! grep -q vorlan_add_setup <<<"$recipe"; then
    fail recipe "README.md shows no CMake recipe with vorlan_add_setup"
    finish
    exit
fi
# The README's custom-action code (every C++ block) and the CMake block that builds it, as written.
readme_block() {
    awk -v lang="$1" -v mark="$2" '$0 == "```" lang { inside = 1; block = ""; next }
              /^```$/ && inside { inside = 0; if (block ~ mark) printf "%s", block; next }
              inside { block = block $0 "\n" }' "$ROOT/README.md"
}
readme_block cpp . >"$parent/greeting.cpp"
action_recipe=$(readme_block cmake 'add_library\(greeting ')
if [ ! -s "$parent/greeting.cpp" ] || [ -z "$action_recipe" ]; then
    fail recipe "README.md shows no custom-action code with the CMake lines that build it"
    finish
    exit
fi
cat >"$parent/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.20)
project(my_product LANGUAGES C CXX)

find_program(WIXL wixl REQUIRED)
add_custom_command(OUTPUT \${CMAKE_BINARY_DIR}/my_product.msi
  COMMAND \${WIXL} -o \${CMAKE_BINARY_DIR}/my_product.msi simple.wxs
  WORKING_DIRECTORY \${CMAKE_CURRENT_SOURCE_DIR}/package
  DEPENDS package/simple.wxs package/hello.txt)
add_custom_target(my_product_msi DEPENDS \${CMAKE_BINARY_DIR}/my_product.msi)

$recipe

# A program of the parent's own that links the support library and sets no link options: the
# library's own must make it need only the platform's DLLs.
add_executable(my_tool my_tool.cpp)
target_link_libraries(my_tool PRIVATE vorlan)

$action_recipe
CMAKE
# It uses the library and the C++ runtime (strings, an exception), so that a runtime linked
# dynamically would show among its imports.
cat >"$parent/my_tool.cpp" <<'CPP'
#include <stdexcept>

#include "tstrings.h"

int main() {
    try {
        throw std::runtime_error("caught");
    } catch (const std::exception& e) {
        return tstrings::fromUtf8(e.what()) == L"caught" ? 0 : 1;
    }
}
CPP

build="$parent/build"
if ! cmake -S "$parent" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" \
        -DCMAKE_BUILD_TYPE=Release >"$work/configure.log" 2>&1; then
    fail configure "$(tail -n 30 "$work/configure.log")"
    finish
    exit
fi
pass configure
if ! cmake --build "$build" -j 2 -- --no-print-directory >"$work/build.log" 2>&1; then
    fail build "$(grep -i -m 20 -B 2 -A 5 'error' "$work/build.log")"
    finish
    exit
fi
setup="$build/setup.exe"
if [ -f "$setup" ]; then pass build; else fail build "no setup.exe in $build"; finish; exit; fi

# The programs must need nothing but the platform's own DLLs.
expect_only_system_imports static "$setup"
expect_only_system_imports library-static "$build/my_tool.exe"
if wine "$build/my_tool.exe" </dev/null >/dev/null 2>&1; then pass library-runs; else fail library-runs "my_tool.exe failed"; fi

cp "$setup" "$kept/setup.exe"

# The README's custom actions, built in the parent project, are exported under their own names.
exports=$(x86_64-w64-mingw32-objdump -p "$build/greeting.dll" 2>/dev/null)
if grep -q -w PrepareGreeting <<<"$exports" && grep -q -w WriteGreeting <<<"$exports"; then
    pass custom-action
else
    fail custom-action "greeting.dll missing or without the README's entry points"
fi

# The package replaced by another one that carries an older date: the next build wraps what is
# there now.
mkdir -p "$work/other"
cp "$ROOT/samples/demo/demo.wxs" "$ROOT/samples/demo/readme.txt" "$work/other/"
(cd "$work/other" && wixl -o other.msi demo.wxs)
cp "$work/other/other.msi" "$build/my_product.msi"
touch -d '2001-01-01' "$build/my_product.msi"
if cmake --build "$build" -j 2 -- --no-print-directory >"$work/rebuild.log" 2>&1 &&
        carries "$setup" "$work/other/other.msi" "$(product_code_of "$work/other/other.msi")"; then
    pass stale-package
else
    fail stale-package "the rebuilt program does not carry the package now in place"
fi
finish
