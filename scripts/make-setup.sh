#!/usr/bin/env bash
# make-setup.sh PACKAGE.msi OUTPUT.exe
# Writes a setup program that carries PACKAGE unchanged as its resource "msi" and the package's
# ProductCode as its resource "product_code", with vorlan-pack, the project's packing tool (the
# Linux build in the build tree, built first when it is not there yet).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$ROOT/scripts/lib/common.sh"

if [ $# -ne 2 ]; then
    echo "usage: $0 PACKAGE.msi OUTPUT.exe" >&2
    exit 2
fi
# A relative name that starts with "-" would read as an option.
as_path() { case $1 in -*) printf './%s' "$1" ;; *) printf '%s' "$1" ;; esac; }
package=$(as_path "$1")
output=$(as_path "$2")

ensure_packages
pack="$BUILD_DIR/pack/vorlan-pack"
if [ ! -x "$pack" ]; then
    say "Building vorlan-pack in $BUILD_DIR"
    cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" \
        -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$BUILD_DIR" --target vorlan_pack_native -j 2 -- --no-print-directory >/dev/null
fi

if ! "$pack" "$package" -o "$output"; then
    echo "make-setup: refused $1; no setup program written" >&2
    exit 1
fi
# Report what the program carries, read back from it.
code=$(wrestool -x --raw -t 10 -n PRODUCT_CODE -- "$output" 2>/dev/null || true)
say "Wrote $2 ($(stat -c %s -- "$output") bytes), product code $code"
