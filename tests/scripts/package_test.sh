#!/usr/bin/env bash
# The packages of scripts/package.sh, used as someone outside this repository uses them.
#   package_test.sh build DIR     makes the packages from the build tree ($BUILD_DIR), checks them
#                                 with lintian, unpacks both .deb files into a throwaway root and
#                                 the zip beside it, and from there only: runs vorlan-pack, wraps a
#                                 package with it, and builds a project of its own (copied from
#                                 tests/scripts/package/ to a folder outside the repository) with
#                                 find_package(Vorlan) and vorlan_add_custom_action; the same
#                                 project against the zip, whose vorlan-pack.exe wraps a package
#                                 under Wine. Also checks the documents the packages carry, that
#                                 the zip given as CMAKE_PREFIX_PATH wins over an installed
#                                 library package, that the guide's code builds and that an action
#                                 importing a DLL of its own fails the build. Leaves what it made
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
    text=$(installer_log_text "$log")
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

# lintian, pedantic: nothing above information (no error, no warning); what it says is shown for
# whoever reads the log.
if lintian --pedantic --fail-on error,warning "$tool_deb" "$lib_deb" >"$work/lintian.log" 2>&1; then
    pass lintian
else
    fail lintian "$(cat "$work/lintian.log")"
fi
cat "$work/lintian.log"

# The files of a package, one per line, without the folders.
files_of() { dpkg-deb -c "$1" | awk '{ print $6 }' | grep -v '/$' | sed 's|^\./||'; }

# The tool's package holds the tool, its manual pages, Debian's documents, a README and the notices
# that travel with setup programs, nothing else, and depends on the library it reads packages with.
tool_files=(usr/bin/vorlan-pack usr/share/man/man1/vorlan-pack.1.gz usr/share/man/man7/vorlan-setup.7.gz
    usr/share/doc/vorlan-pack/copyright usr/share/doc/vorlan-pack/changelog.gz usr/share/doc/vorlan-pack/README
    usr/share/doc/vorlan-pack/THIRD-PARTY-NOTICES)
if [ "$(files_of "$tool_deb" | LC_ALL=C sort)" = "$(printf '%s\n' "${tool_files[@]}" | LC_ALL=C sort)" ] &&
        dpkg-deb -f "$tool_deb" Depends | grep -q -w libmsi0; then
    pass tool-contents
else
    fail tool-contents "holds: $(files_of "$tool_deb" | tr '\n' ' '); Depends: $(dpkg-deb -f "$tool_deb" Depends)"
fi
# The library's package: the guide, the notices, the sample with its README and both package
# sources, and the CMake helper for actions with its import check.
lib_doc=usr/share/doc/libvorlan-mingw-w64-dev
lib_cmake=usr/x86_64-w64-mingw32/lib/cmake/Vorlan
missing=$(comm -23 <(printf '%s\n' "$lib_doc/custom-actions.md" "$lib_doc/THIRD-PARTY-NOTICES" "$lib_doc/copyright" \
        "$lib_doc/examples/custom-action/README.md" "$lib_doc/examples/custom-action/greeting-wix4.wxs" \
        "$lib_doc/examples/custom-action/greeting.wxs" "$lib_cmake/VorlanCustomAction.cmake" \
        "$lib_cmake/vorlan-check-imports.cmake" usr/x86_64-w64-mingw32/include/vorlan/MsiCAEntry.h | LC_ALL=C sort) \
    <(files_of "$lib_deb" | LC_ALL=C sort))
if [ -z "$missing" ]; then pass library-contents; else fail library-contents "missing: $missing"; fi

root="$kept/root"
mkdir -p "$root"
dpkg-deb -x "$tool_deb" "$root"
dpkg-deb -x "$lib_deb" "$root"
mingw="$root/usr/x86_64-w64-mingw32"
(cd "$kept" && unzip -q "$zip_file")
win="$kept/vorlan-$version-win64"

# The licence: the zlib text in both copyright files (the Files: * stanza) and in the zip, which
# also carries the notices and the guide; the notices are the same text everywhere.
zlib_line="Permission is granted to anyone to use this software for any purpose,"
for doc in "$root/usr/share/doc/vorlan-pack" "$root/usr/share/doc/libvorlan-mingw-w64-dev"; do
    if grep -A 2 -x 'Files: \*' "$doc/copyright" | grep -q -x 'License: Zlib' &&
            grep -q -F " $zlib_line" "$doc/copyright" && grep -q -F 'libmsi and GLib' "$doc/copyright" &&
            ! grep -q -i 'all rights are reserved' "$doc/copyright" &&
            cmp -s "$doc/THIRD-PARTY-NOTICES" "$ROOT/THIRD-PARTY-NOTICES"; then
        pass "licence-$(basename "$doc")"
    else
        fail "licence-$(basename "$doc")" "no zlib licence, dynamic-linking note or notices in $doc"
    fi
done
if [ "$(tr -d '\r' <"$win/LICENSE.txt")" = "$(cat "$ROOT/LICENSE")" ] &&
        [ "$(tr -d '\r' <"$win/THIRD-PARTY-NOTICES.txt")" = "$(cat "$ROOT/THIRD-PARTY-NOTICES")" ] &&
        [ "$(tr -d '\r' <"$win/custom-actions.md")" = "$(cat "$ROOT/doc/custom-actions.md")" ] &&
        [ -f "$win/samples/custom-action/README.md" ] && [ -f "$win/samples/custom-action/greeting-wix4.wxs" ] &&
        grep -q LICENSE.txt "$win/README.txt" && grep -q THIRD-PARTY-NOTICES.txt "$win/README.txt"; then
    pass zip-documents
else
    fail zip-documents "the zip lacks the licence, the notices, the guide or the sample's README"
fi
# The setup programs' manual page, as man shows it: no formatting warnings, and the exit codes.
page=$(LC_ALL=C.UTF-8 MANWIDTH=100 man --warnings -l "$root/usr/share/man/man7/vorlan-setup.7.gz" 2>"$work/man.log")
if [ ! -s "$work/man.log" ] && grep -q 4294967295 <<<"$page" && grep -q 1602 <<<"$page" &&
        grep -q VORLAN_DEBUG <<<"$page" && grep -q 'osslsigncode(1)' <<<"$page"; then
    pass setup-manual
else
    fail setup-manual "$(cat "$work/man.log")"
fi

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
    # vorlan_add_custom_action: the DLL needs only the platform's own DLLs, and a Release build is
    # stripped.
    if x86_64-w64-mingw32-objdump -p "$build/probe.dll" | grep -i 'DLL Name:' |
            grep -q -i -e libstdc -e libgcc -e winpthread; then
        fail "$label-build" "probe.dll imports the compiler's run-time DLLs"
        return 1
    fi
    if ! x86_64-w64-mingw32-objdump -t "$build/probe.dll" | grep -q -x 'no symbols'; then
        fail "$label-build" "probe.dll is not stripped"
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

# The zip's sample, built on its own as its README says for a Linux cross build with the zip: the
# DLL, and the package with wixl and the rows msibuild adds.
sample="$work/zip-sample"
cp -r "$win/samples/custom-action" "$sample"
if cmake -S "$sample" -B "$sample/build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$win" \
        -DCMAKE_TOOLCHAIN_FILE="$win/lib/cmake/Vorlan/mingw-w64-x86_64.cmake" >"$work/zip-sample.log" 2>&1 &&
        cmake --build "$sample/build" -j 2 >>"$work/zip-sample.log" 2>&1 &&
        msiinfo export "$sample/build/greeting.msi" RemoveFile | grep -q -w greeting.txt; then
    pass zip-sample
else
    fail zip-sample "$(grep -i -m 20 -B 2 -A 5 'error' "$work/zip-sample.log")"
fi

# With the library package installed, the zip given as CMAKE_PREFIX_PATH wins. The unpacked package
# stands for the installed one: the installed toolchain file, its MinGW-w64 folder moved there.
rooted="$work/rooted-toolchain.cmake"
sed "s|/usr/x86_64-w64-mingw32|$mingw|g" "$mingw/lib/cmake/Vorlan/mingw-w64-x86_64.cmake" >"$rooted"
found_vorlan() {
    local build="$work/precedence-$1"
    shift
    cp -r "$ROOT/tests/scripts/package" "$build-source"
    cmake -S "$build-source" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$rooted" "$@" >"$build.log" 2>&1
    sed -n 's/^Vorlan_DIR:PATH=//p' "$build/CMakeCache.txt" 2>/dev/null
}
installed=$(found_vorlan installed)
given=$(found_vorlan given -DCMAKE_PREFIX_PATH="$win")
if [ "$installed" = "$mingw/lib/cmake/Vorlan" ] && [ "$given" = "$win/lib/cmake/Vorlan" ]; then
    pass prefix-path-wins
else
    fail prefix-path-wins "found '$installed' alone and '$given' with the zip as CMAKE_PREFIX_PATH"
fi

# The guide's first project with every piece of C++ code the guide shows, against the library
# package. Beside it, an action that imports a DLL of the project's own: its build fails on every
# try, with a message that names that DLL.
guide="$work/guide"
mkdir -p "$guide"
markdown_blocks "$ROOT/doc/custom-actions.md" cmake 'vorlan_add_custom_action\(my_actions ' >"$guide/CMakeLists.txt"
markdown_blocks "$ROOT/doc/custom-actions.md" cpp . >"$guide/my_actions.cpp"
cat >>"$guide/CMakeLists.txt" <<'CMAKE'
add_library(helper SHARED EXCLUDE_FROM_ALL helper.cpp)
vorlan_add_custom_action(foreign foreign.cpp)
target_link_libraries(foreign PRIVATE helper)
set_target_properties(foreign PROPERTIES EXCLUDE_FROM_ALL ON)
CMAKE
echo '__declspec(dllexport) int helperValue() { return 42; }' >"$guide/helper.cpp"
printf 'int helperValue();
extern "C" __declspec(dllexport) int foreignValue() { return helperValue(); }
' \
    >"$guide/foreign.cpp"
if cmake -S "$guide" -B "$guide/build" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$mingw/lib/cmake/Vorlan/mingw-w64-x86_64.cmake" -DCMAKE_PREFIX_PATH="$mingw" \
        >"$work/guide.log" 2>&1 && cmake --build "$guide/build" -j 2 >>"$work/guide.log" 2>&1 &&
        exports=$(x86_64-w64-mingw32-objdump -p "$guide/build/my_actions.dll") &&
        grep -q -w SetGreeting <<<"$exports" && grep -q -w PrepareCopy <<<"$exports" &&
        grep -q -w AskToStop <<<"$exports"; then
    pass guide-builds
else
    fail guide-builds "$(grep -i -m 20 -B 2 -A 5 'error' "$work/guide.log")"
fi
refused=0
for attempt in 1 2; do
    if ! cmake --build "$guide/build" --target foreign >"$work/foreign.log" 2>&1 &&
            tr '\n' ' ' <"$work/foreign.log" | tr -s ' ' |
            grep -q 'imports libhelper.dll, which Windows does not have'; then
        refused=$((refused + 1))
    fi
done
if [ "$refused" = 2 ]; then
    pass foreign-import-refused
else
    fail foreign-import-refused "refused $refused of 2 builds: $(tail -n 5 "$work/foreign.log")"
fi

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
