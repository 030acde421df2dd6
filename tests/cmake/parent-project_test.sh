#!/usr/bin/env bash
# A parent project that takes vorlan-setup in with add_subdirectory and calls vorlan_add_setup, as
# the README's recipe shows it (the recipe is read from README.md itself), configures with the
# toolchain file, builds a setup program around a package it makes, and that program installs and
# removes the product under Wine on a machine without the compiler's run-time DLLs. A program of
# the parent's own that links the `vorlan` library needs none of them either. The README's custom
# actions, built with its vorlan_add_custom_action line into a package of the README's WiX lines,
# run when that package installs under Wine.
#   parent-project_test.sh build DIR     builds it and leaves the setup program in DIR
#   parent-project_test.sh install DIR   installs and removes with that program (holds the
#                                        installer; the build before it does not)
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
. "$ROOT/tests/support/shell-support.sh"
mode=$1
kept=$2

if [ "$mode" = install ]; then
    if [ -f "$kept/setup.exe" ] && [ -f "$kept/greeting-setup.exe" ]; then
        expect_installs_and_removes "$kept/setup.exe"
        # PrepareGreeting logs the package's name from its own tables: the action ran.
        log="$kept/greeting.log"
        rm -f "$log"
        status=$(windows_exit_code "$kept/greeting-setup.exe" /qn /l*v "$(winepath -w "$log")" USER_NAME=Ada)
        # grep reads the whole text: with pipefail, one that stopped at the first match could fail
        # the pipe when the writer is still writing.
        if [ "$status" = 0 ] && installer_log_text "$log" | grep -F "INFO: Package: Vorlan Readme Greeting" >/dev/null; then
            pass greeting-install
        else
            fail greeting-install "exit code $status; the installer's log holds no line of PrepareGreeting"
        fi
        status=$(windows_exit_code "$kept/greeting-setup.exe" uninstall)
        if [ "$status" = 0 ]; then pass greeting-remove; else fail greeting-remove "exit code $status"; fi
    else
        fail install "no setup programs in $kept: the build step failed"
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
recipe=$(markdown_blocks "$ROOT/README.md" cmake vorlan_add_setup | sed 's|path/to/vorlan-setup|vorlan-setup|')
if ! grep -q vorlan_add_setup <<<"$recipe"; then
    fail recipe "README.md shows no CMake recipe with vorlan_add_setup"
    finish
    exit
fi
# The README's custom-action code (every C++ block) and the CMake block that builds it, as written.
markdown_blocks "$ROOT/README.md" cpp . >"$parent/greeting.cpp"
action_recipe=$(markdown_blocks "$ROOT/README.md" cmake 'vorlan_add_custom_action\(greeting ')
action_rows=$(markdown_blocks "$ROOT/README.md" xml GreetingDll)
if [ ! -s "$parent/greeting.cpp" ] || [ -z "$action_recipe" ] || [ -z "$action_rows" ]; then
    fail recipe "README.md shows no custom-action code with the CMake lines that build it and the WiX lines that run it"
    finish
    exit
fi
# A package around the README's WiX lines.
cat >"$parent/greeting.wxs" <<WXS
<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="{866F7716-6ABE-4050-89FF-C1A1411D4662}" Name="Vorlan Readme Greeting" Language="1033"
           Version="1.0.0" Manufacturer="Vorlan" UpgradeCode="{A103CACE-00BE-47F1-A45B-C40482945429}">
    <Package InstallerVersion="200" Compressed="yes" InstallScope="perMachine"/>
    <Media Id="1" Cabinet="greeting.cab" EmbedCab="yes"/>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="ProgramFiles64Folder">
        <Directory Id="INSTALLDIR" Name="Vorlan Readme Greeting">
          <Component Id="Hello" Guid="{AB54DF40-D3AA-4F8E-AA73-16E122FB1B4F}" Win64="yes">
            <File Id="HelloTxt" Name="hello.txt" Source="hello.txt" KeyPath="yes"/>
          </Component>
        </Directory>
      </Directory>
    </Directory>
    <Feature Id="Main" Level="1">
      <ComponentRef Id="Hello"/>
    </Feature>
$action_rows
  </Product>
</Wix>
WXS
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

# The README's actions in their package, wrapped like the product.
add_custom_command(OUTPUT \${CMAKE_BINARY_DIR}/greeting.msi
  COMMAND \${CMAKE_COMMAND} -E copy \${CMAKE_CURRENT_SOURCE_DIR}/package/hello.txt \${CMAKE_BINARY_DIR}/hello.txt
  COMMAND \${WIXL} -a x64 -o \${CMAKE_BINARY_DIR}/greeting.msi \${CMAKE_CURRENT_SOURCE_DIR}/greeting.wxs
  WORKING_DIRECTORY \${CMAKE_BINARY_DIR}
  DEPENDS greeting greeting.wxs package/hello.txt)
add_custom_target(greeting_msi DEPENDS \${CMAKE_BINARY_DIR}/greeting.msi)
vorlan_add_setup(greeting_setup PACKAGE \${CMAKE_BINARY_DIR}/greeting.msi OUTPUT_NAME greeting-setup DEPENDS greeting_msi)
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

cp "$setup" "$build/greeting-setup.exe" "$kept/"

# The README's custom actions, built in the parent project, are exported under their own names
# from a stripped DLL.
exports=$(x86_64-w64-mingw32-objdump -p "$build/greeting.dll" 2>/dev/null)
if grep -q -w PrepareGreeting <<<"$exports" && grep -q -w WriteGreeting <<<"$exports" &&
        x86_64-w64-mingw32-objdump -t "$build/greeting.dll" | grep -q -x 'no symbols'; then
    pass custom-action
else
    fail custom-action "greeting.dll missing, unstripped or without the README's entry points"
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
