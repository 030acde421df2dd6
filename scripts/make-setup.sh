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

# The tool's last line says what it wrote: "wrote 'OUTPUT' (SIZE bytes, product code CODE)"; the
# output's name may hold any character, so the figures are read from the end of the line.
if ! written=$("$pack" "$package" -o "$output"); then
    echo "make-setup: refused $1; no setup program written" >&2
    exit 1
fi
figures=$(printf '%s\n' "$written" | tail -n 1 | sed -n 's/.*(\([0-9]*\) bytes, product code \([^ )]*\))$/\1 \2/p')
say "Wrote $2 (${figures% *} bytes), product code ${figures#* }"
