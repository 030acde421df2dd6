#!/usr/bin/env bash
# The main job, end to end: build, make a small sample package with wixl, wrap it in a setup
# program, install the sample product silently under Wine with that program, show where its files
# landed, remove it again with "setup.exe uninstall", and clean up.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$ROOT/scripts/lib/common.sh"

ensure_packages
trap teardown EXIT
setup_wine

demo="$BUILD_DIR/demo"
rm -rf "$demo"
mkdir -p "$demo"

say "Making the sample package with wixl from samples/demo/demo.wxs"
(cd "$ROOT/samples/demo" && wixl -o "$demo/demo.msi" demo.wxs)

"$ROOT/scripts/make-setup.sh" "$demo/demo.msi" "$demo/setup.exe"

installed="$WINEPREFIX/drive_c/Program Files (x86)/Vorlan Demo"

run_setup() {
    local code
    code=$(windows_exit_code "$demo/setup.exe" "$@")
    say "setup.exe $* exited with code $code"
    [ "$code" = "0" ]
}

say "Installing the sample product silently: setup.exe /qn"
run_setup /qn
if [ -f "$installed/readme.txt" ]; then
    say "The product's files landed in C:\\Program Files (x86)\\Vorlan Demo:"
    ls -l "$installed"
else
    say "The product's files are missing from C:\\Program Files (x86)\\Vorlan Demo"
    exit 1
fi

say "Removing the sample product: setup.exe uninstall"
run_setup uninstall
if [ -e "$installed/readme.txt" ]; then
    say "The product's files are still there"
    exit 1
fi
say "The product's files are gone"

say "Cleaning up the demo folder"
rm -rf "$demo"
say "Done"
