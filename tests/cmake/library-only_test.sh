#!/usr/bin/env bash
# A parent project that takes vorlan-setup in with add_subdirectory only to link the library gets
# the library alone: it configures and builds a custom-action DLL with vorlan_add_custom_action (its
# import check included) on a machine where the host's compilers and pkg-config do not work
# (stand-ins that fail come first on the PATH).
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
. "$ROOT/tests/support/shell-support.sh"

fresh_work_dirs

mkdir -p "$work/no-host-tools"
for tool in cc c++ gcc g++ clang clang++ pkg-config; do
    printf '#!/bin/sh\necho "%s is not to be used here" >&2\nexit 1\n' "$tool" >"$work/no-host-tools/$tool"
    chmod +x "$work/no-host-tools/$tool"
done

parent="$work/parent"
mkdir -p "$parent"
ln -s "$ROOT" "$parent/vorlan-setup"
cp "$ROOT/tests/scripts/package/probe.cpp" "$ROOT/tests/scripts/package/probe_log.cpp" "$parent/"
cat >"$parent/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
project(my_actions LANGUAGES CXX)
add_subdirectory(vorlan-setup)
vorlan_add_custom_action(probe probe.cpp probe_log.cpp)
CMAKE

build="$parent/build"
if ! PATH="$work/no-host-tools:$PATH" cmake -S "$parent" -B "$build" \
        -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release \
        >"$work/configure.log" 2>&1; then
    fail configure "$(tail -n 30 "$work/configure.log")"
    finish
    exit
fi
pass configure
if PATH="$work/no-host-tools:$PATH" cmake --build "$build" -j 2 >"$work/build.log" 2>&1 &&
        [ -f "$build/probe.dll" ]; then
    pass build
else
    fail build "$(grep -i -m 20 -B 2 -A 5 'error' "$work/build.log")"
fi
# Neither the setup program nor the tool is part of such a build.
if [ ! -e "$build/vorlan-setup/pack" ] && [ ! -e "$build/vorlan-setup/wrapper" ]; then
    pass library-only
else
    fail library-only "the build made $(ls "$build/vorlan-setup" | tr '\n' ' ')"
fi
finish
