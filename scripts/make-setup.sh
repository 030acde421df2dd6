#!/usr/bin/env bash
# make-setup.sh PACKAGE.msi OUTPUT.exe
# Writes a setup program that carries PACKAGE unchanged as its resource "msi" and the package's
# ProductCode as its resource "product_code". Builds what it needs first.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$ROOT/scripts/lib/common.sh"

if [ $# -ne 2 ]; then
    echo "usage: $0 PACKAGE.msi OUTPUT.exe" >&2
    exit 2
fi
package=$(realpath -- "$1")
output=$2
if [ ! -f "$package" ]; then
    echo "make-setup: no such package: $1" >&2
    exit 1
fi

ensure_packages

# Refuse a package without a readable ProductCode before building anything.
check=$(mktemp)
trap 'rm -f "$check"' EXIT
if ! cmake -DPACKAGE="$package" -DOUTPUT="$check" -P "$ROOT/cmake/extract-product-code.cmake" 2>&1 >/dev/null | sed 's/^CMake Error at [^:]*:[0-9]* (message)://' | grep -v '^ *$' >&2; then
    :
fi
if [ ! -s "$check" ]; then
    echo "make-setup: refused $1; no setup program written" >&2
    exit 1
fi

work="$BUILD_DIR/make-setup"
say "Building a setup program around $package"
cmake -S "$ROOT" -B "$work" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DVORLAN_BUILD_TESTS=OFF -DVORLAN_SETUP_PACKAGE="$package" >/dev/null
cmake --build "$work" --target setup -j 2 -- --no-print-directory >/dev/null

mkdir -p "$(dirname -- "$output")"
cp -- "$work/wrapper/setup.exe" "$output.part"
mv -f -- "$output.part" "$output"
say "Wrote $output ($(stat -c %s -- "$output") bytes), product code $(cat "$check")"
