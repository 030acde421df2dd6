#!/usr/bin/env bash
# The packages of scripts/package.sh, used as someone outside this repository uses them.
#   package_test.sh build DIR     makes the packages from the build tree ($BUILD_DIR), checks them
#                                 with lintian, unpacks both .deb files into a throwaway root and
#                                 the zip beside it, and from there only: runs vorlan-pack, wraps a
#                                 package with it, and builds a project of its own (copied from
#                                 tests/scripts/package/ to a folder outside the repository) with
#                                 find_package(Vorlan); the same project against the zip, whose
#                                 vorlan-pack.exe wraps a package under Wine. Leaves what it made
#                                 in DIR.
#   package_test.sh install DIR   installs and removes under Wine what the build step made (holds
#                                 the installer; the build before it does not)
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
. "$ROOT/tests/support/shell-support.sh"
mode=$1
kept=$2
version=$(head -n 1 "$ROOT/VERSION")

# The names of a probe's text, one per line, in order: what the action read and what msitools read
# may come in different row orders.
names_of() { tr ';' '\n' | grep -v '^$' | LC_ALL=C sort; }

# Installs the probe package with a program (setup.exe or msiexec) under Wine: the custom action
# must have read the package's File table, written it to PROBE_OUT and logged it at ERROR level.
# Then removes the product again with the given arguments.
expect_probe_runs() {
    local label=$1 program=$2 install_args=$3 remove_args=$4 out log status wrote text
    out="$kept/$label.out"
    log="$kept/$label.log"
    rm -f "$out" "$log"
    status=$(windows_exit_code "$program" $install_args /qn /l*v "$(winepath -w "$log")" \
        "PROBE_OUT=$(winepath -w "$out")")
    wrote=$(cat "$out" 2>/dev/null)
    if [ "$status" = 0 ] && [ -n "$wrote" ] &&
            [ "$(names_of <<<"$wrote")" = "$(names_of <"$kept/$label.expected")" ]; then
        pass "$label-action"
    else
        fail "$label-action" "exit code $status, the action wrote '$wrote', the File table holds '$(cat "$kept/$label.expected")'"
    fi
    # Wine writes the log in UTF-16 or in bytes; both readings are searched.
    text=$(iconv -f UTF-16LE -t UTF-8 "$log" 2>/dev/null; tr -d '\0' <"$log" 2>/dev/null)
    if [ -n "$wrote" ] && grep -q -F "ERROR: probe read $wrote" <<<"$text"; then
        pass "$label-log"
    else
        fail "$label-log" "the installer's log holds no ERROR line of the action"
    fi
    status=$(windows_exit_code "$program" $remove_args)
    if [ "$status" = 0 ]; then pass "$label-remove"; else fail "$label-remove" "exit code $status"; fi
}

if [ "$mode" = install ]; then
    if [ ! -f "$kept/built" ]; then
        fail install "nothing built in $kept: the build step failed"
        finish
        exit
    fi
    expect_installs_and_removes "$kept/deb-setup.exe"
    expect_probe_runs deb-project "$kept/deb-project/setup.exe" "" uninstall
    expect_probe_runs zip-project msiexec "/i $(winepath -w "$kept/zip-project/probe.msi")" \
        "/x $(winepath -w "$kept/zip-project/probe.msi") /qn"
    expect_installs_and_removes "$kept/zip-setup.exe"
    finish
    exit
fi

fresh_work_dirs "$kept"

# The packages, from the build tree as it is.
if ! DIST_DIR="$work/dist" "$ROOT/scripts/package.sh" --no-build >"$work/package.log" 2>&1; then
    fail package "$(tail -n 20 "$work/package.log")"
    finish
    exit
fi
tool_deb="$work/dist/vorlan-pack_${version}_amd64.deb"
lib_deb="$work/dist/libvorlan-mingw-w64-dev_${version}_all.deb"
zip_file="$work/dist/vorlan-$version-win64.zip"
if [ "$(cat "$work/package.log")" = "$(printf '%s\n' "$tool_deb" "$lib_deb" "$zip_file")" ] &&
        [ -f "$tool_deb" ] && [ -f "$lib_deb" ] && [ -f "$zip_file" ]; then
    pass package
else
    fail package "package.sh printed: $(cat "$work/package.log")"
    finish
    exit
fi

# lintian: no errors, warnings shown for whoever reads the log.
if lintian --fail-on error "$tool_deb" "$lib_deb" >"$work/lintian.log" 2>&1; then
    pass lintian
else
    fail lintian "$(cat "$work/lintian.log")"
fi
cat "$work/lintian.log"

# The tool's package holds the tool, its manual page and Debian's documents, nothing else, and
# depends on the library it reads packages with.
unexpected=$(dpkg-deb -c "$tool_deb" | awk '{ print $6 }' | grep -v '/$' |
    grep -v -x -e ./usr/bin/vorlan-pack -e ./usr/share/man/man1/vorlan-pack.1.gz \
        -e ./usr/share/doc/vorlan-pack/copyright -e ./usr/share/doc/vorlan-pack/changelog.gz)
if [ -z "$unexpected" ] && dpkg-deb -f "$tool_deb" Depends | grep -q -w libmsi0; then
    pass tool-contents
else
    fail tool-contents "unexpected files: $unexpected; Depends: $(dpkg-deb -f "$tool_deb" Depends)"
fi

root="$kept/root"
mkdir -p "$root"
dpkg-deb -x "$tool_deb" "$root"
dpkg-deb -x "$lib_deb" "$root"
mingw="$root/usr/x86_64-w64-mingw32"
(cd "$kept" && unzip -q "$zip_file")
win="$kept/vorlan-$version-win64"

said=$("$root/usr/bin/vorlan-pack" --version)
if [ $? = 0 ] && [ "$said" = "vorlan-pack $version" ]; then pass version; else fail version "said '$said'"; fi

mkdir -p "$work/simple"
cp "$ROOT/tests/packages/simple.wxs" "$ROOT/tests/packages/hello.txt" "$work/simple/"
(cd "$work/simple" && wixl -o simple.msi simple.wxs)
simple="$work/simple/simple.msi"
if "$root/usr/bin/vorlan-pack" "$simple" -o "$kept/deb-setup.exe" &&
        carries "$kept/deb-setup.exe" "$simple" "$(product_code_of "$simple")"; then
    pass deb-wrap
else
    fail deb-wrap "the unpacked vorlan-pack did not wrap $simple"
fi

# The project of its own, in a folder outside the repository, against an unpacked library:
# configured with the toolchain file the library carries. Leaves its build in $kept/<label>.
build_project() {
    local label=$1 toolchain=$2 prefix=$3
    shift 3
    local source="$work/$label-source" build="$kept/$label" cache_dir
    cp -r "$ROOT/tests/scripts/package" "$source"
    if ! cmake -S "$source" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_PREFIX_PATH="$prefix" \
            -DCMAKE_BUILD_TYPE=Release "$@" >"$work/$label-configure.log" 2>&1; then
        fail "$label-configure" "$(tail -n 30 "$work/$label-configure.log")"
        return 1
    fi
    cache_dir=$(sed -n 's/^Vorlan_DIR:PATH=//p' "$build/CMakeCache.txt")
    if [ "$cache_dir" = "$prefix/lib/cmake/Vorlan" ]; then
        pass "$label-configure"
    else
        fail "$label-configure" "found Vorlan in '$cache_dir', not under $prefix"
        return 1
    fi
    if ! cmake --build "$build" -j 2 >"$work/$label-build.log" 2>&1; then
        fail "$label-build" "$(grep -i -m 20 -B 2 -A 5 'error' "$work/$label-build.log")"
        return 1
    fi
    # The library's link options travel with it: the DLL needs only the platform's own DLLs.
    if x86_64-w64-mingw32-objdump -p "$build/probe.dll" | grep -i 'DLL Name:' |
            grep -q -i -e libstdc -e libgcc -e winpthread; then
        fail "$label-build" "probe.dll imports the compiler's run-time DLLs"
        return 1
    fi
    # What the action must find: the FileName column of the File table as msitools reads it.
    msiinfo export "$build/probe.msi" File | tr -d '\r' | tail -n +4 | cut -f 3 |
        tr '\n' ';' >"$kept/$label.expected"
    pass "$label-build"
}

if build_project deb-project "$mingw/lib/cmake/Vorlan/mingw-w64-x86_64.cmake" "$mingw" -DWITH_SETUP=ON; then
    # vorlan_add_setup took the tool beside the library, not one from elsewhere.
    used=$(sed -n 's/^VORLAN_PACK:FILEPATH=//p' "$kept/deb-project/CMakeCache.txt")
    if [ "$(readlink -f "$used")" = "$(readlink -f "$root/usr/bin/vorlan-pack")" ] &&
            carries "$kept/deb-project/setup.exe" "$kept/deb-project/probe.msi" \
                "$(product_code_of "$kept/deb-project/probe.msi")"; then
        pass deb-project-setup
    else
        fail deb-project-setup "vorlan_add_setup used '$used'"
    fi
fi
# The zip's CMake package, from a Linux cross build through CMAKE_PREFIX_PATH.
build_project zip-project "$win/lib/cmake/Vorlan/mingw-w64-x86_64.cmake" "$win"

# The zip's vorlan-pack.exe under Wine.
said=$(wine "$win/bin/vorlan-pack.exe" --version 2>/dev/null | tr -d '\r')
if [ "$said" = "vorlan-pack $version" ]; then pass zip-version; else fail zip-version "said '$said'"; fi
if wine "$win/bin/vorlan-pack.exe" "$(winepath -w "$simple")" -o "$(winepath -w "$kept/zip-setup.exe")" \
        </dev/null >/dev/null 2>&1 && carries "$kept/zip-setup.exe" "$simple" "$(product_code_of "$simple")"; then
    pass zip-wrap
else
    fail zip-wrap "the unpacked vorlan-pack.exe did not wrap $simple"
fi

[ "$failed" -eq 0 ] && touch "$kept/built"
finish
