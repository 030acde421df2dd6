#!/usr/bin/env bash
# package.sh [--no-build]
# Builds what the packages need and writes them under dist/ (or $DIST_DIR), printing their paths:
#   vorlan-pack_<version>_amd64.deb             the Linux tool as /usr/bin/vorlan-pack, its manual
#                                               page and that of the setup programs
#   libvorlan-mingw-w64-dev_<version>_all.deb   the library for cross builds, /usr/x86_64-w64-mingw32,
#                                               the custom-action guide and the sample
#   vorlan-<version>-win64.zip                  vorlan-pack.exe, the library, the guide and the sample
# Each carries the licence and the notices of the run-time that the Windows programs carry.
# The version is the one in VERSION. With --no-build the build tree is taken as it is (the tests
# run this after building it). VORLAN_MAINTAINER names the packages' maintainer.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$ROOT/scripts/lib/common.sh"

build=1
if [ "${1:-}" = --no-build ]; then
    build=0
elif [ $# -gt 0 ]; then
    echo "usage: $0 [--no-build]" >&2
    exit 2
fi

DIST_DIR=${DIST_DIR:-$ROOT/dist}
version=$(head -n 1 "$ROOT/VERSION")
maintainer=${VORLAN_MAINTAINER:-"vorlan-setup developers <vorlan-setup@example.org>"}
# Dates inside the packages come from the last commit, so that the same sources give the same
# packages.
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$ROOT" log -1 --format=%ct 2>/dev/null || date +%s)}

if [ "$build" = 1 ]; then
    ensure_packages
    # Only what the packages carry: the library and both builds of the tool.
    configure_and_build vorlan vorlan_pack vorlan_pack_native >/dev/null
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$DIST_DIR"

install_component() {
    cmake --install "$BUILD_DIR" --component "$1" --prefix "$2" >/dev/null
}

# Fills @NAME@ placeholders of a template from the variables of the same name in lower case.
fill() {
    sed -e "s|@VERSION@|$version|g" -e "s|@MAINTAINER@|$maintainer|g" \
        -e "s|@YEAR@|$(date -u -d "@$SOURCE_DATE_EPOCH" +%Y)|g" \
        -e "s|@DATE@|$(date -u -R -d "@$SOURCE_DATE_EPOCH")|g" \
        -e "s|@SOURCE@|${source:-}|g" -e "s|@DEPENDS@|${depends:-}|g" \
        -e "s|@INSTALLED_SIZE@|${installed_size:-}|g" "$1"
}

# The documentation every Debian package carries: copyright and changelog (this is a native
# package: the changelog is changelog.gz), and the notices that go with the Windows programs.
add_debian_docs() {
    local root=$1 name=$2 doc
    doc="$root/usr/share/doc/$name"
    mkdir -p "$doc"
    source=$name fill "$ROOT/packaging/debian/copyright" >"$doc/copyright"
    source=$name fill "$ROOT/packaging/debian/changelog" | gzip -9n >"$doc/changelog.gz"
    cp "$ROOT/THIRD-PARTY-NOTICES" "$doc/"
}

# Text for Windows readers: CRLF line ends.
windows_text() {
    sed 's/$/\r/'
}

# Writes DEBIAN/ (control from its template, md5sums) and builds the .deb with root-owned files
# and the dates of SOURCE_DATE_EPOCH.
build_deb() {
    local root=$1 name=$2 out=$3
    find "$root" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
    find "$root" -type d -exec chmod 0755 {} +
    mkdir -p "$root/DEBIAN"
    (cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$root/DEBIAN/md5sums"
    installed_size=$(du -k -s --exclude=DEBIAN "$root" | cut -f 1) \
        fill "$ROOT/packaging/debian/$name.control" >"$root/DEBIAN/control"
    chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"
    dpkg-deb --root-owner-group -Zxz --build "$root" "$out" >/dev/null
}

# vorlan-pack: the Linux tool, its manual page and what it loads. Staged where dpkg-shlibdeps
# looks for a package's files (debian/<package>, its DEBIAN folder marking the package's root),
# beside the control file it wants.
tool="$work/shlibs/debian/vorlan-pack"
install_component linux_tool "$tool/usr"
strip --strip-unneeded --remove-section=.comment --remove-section=.note "$tool/usr/bin/vorlan-pack"
chmod 0755 "$tool/usr/bin/vorlan-pack"
mkdir -p "$tool/usr/share/man/man1" "$tool/usr/share/man/man7"
fill "$ROOT/packaging/vorlan-pack.1" | gzip -9n >"$tool/usr/share/man/man1/vorlan-pack.1.gz"
fill "$ROOT/packaging/vorlan-setup.7" | gzip -9n >"$tool/usr/share/man/man7/vorlan-setup.7.gz"
add_debian_docs "$tool" vorlan-pack
fill "$ROOT/packaging/debian/vorlan-pack.README" >"$tool/usr/share/doc/vorlan-pack/README"
mkdir -p "$tool/DEBIAN"
printf 'Source: vorlan-pack\n\nPackage: vorlan-pack\nArchitecture: amd64\n' >"$work/shlibs/debian/control"
depends=$(cd "$work/shlibs" && dpkg-shlibdeps -O debian/vorlan-pack/usr/bin/vorlan-pack | sed -n 's/^shlibs:Depends=//p')
tool_deb="$DIST_DIR/vorlan-pack_${version}_amd64.deb"
depends=$depends build_deb "$tool" vorlan-pack "$tool_deb"

# libvorlan-mingw-w64-dev: laid out like Debian's MinGW-w64 library packages.
lib="$work/libvorlan-mingw-w64-dev"
install_component library "$lib/usr/x86_64-w64-mingw32"
install_component sample "$work/sample"
install_component documentation "$work/doc"
docs="$work/doc/share/doc/vorlan"
add_debian_docs "$lib" libvorlan-mingw-w64-dev
cp -r "$work/sample/share/doc/vorlan/examples" "$docs/custom-actions.md" "$lib/usr/share/doc/libvorlan-mingw-w64-dev/"
mkdir -p "$lib/usr/share/lintian/overrides"
cp "$ROOT/packaging/debian/libvorlan-mingw-w64-dev.lintian-overrides" \
    "$lib/usr/share/lintian/overrides/libvorlan-mingw-w64-dev"
find "$lib" -type f -exec chmod 0644 {} +
lib_deb="$DIST_DIR/libvorlan-mingw-w64-dev_${version}_all.deb"
build_deb "$lib" libvorlan-mingw-w64-dev "$lib_deb"

# The Windows folder: tool, library, CMake package, sample, guide, licence, notices and a short
# README, zipped.
name="vorlan-$version-win64"
win="$work/zip/$name"
install_component library "$win"
install_component windows_tool "$win"
x86_64-w64-mingw32-strip --strip-unneeded "$win/bin/vorlan-pack.exe"
mkdir -p "$win/samples"
cp -r "$work/sample/share/doc/vorlan/examples/custom-action" "$win/samples/"
fill "$ROOT/packaging/win64/README.txt" | windows_text >"$win/README.txt"
windows_text <"$docs/LICENSE" >"$win/LICENSE.txt"
windows_text <"$docs/THIRD-PARTY-NOTICES" >"$win/THIRD-PARTY-NOTICES.txt"
windows_text <"$docs/custom-actions.md" >"$win/custom-actions.md"
find "$win" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
zip_file="$DIST_DIR/$name.zip"
rm -f "$zip_file"
(cd "$work/zip" && find "$name" | LC_ALL=C sort | zip -q -X -@ "$zip_file")

printf '%s\n' "$tool_deb" "$lib_deb" "$zip_file"
