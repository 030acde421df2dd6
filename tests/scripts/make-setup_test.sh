#!/usr/bin/env bash
# make-setup.sh refuses what it cannot wrap, with a message and no output file.
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
passed=0

expect_refused() {
    local name=$1 package=$2
    local out="$work/$name.exe"
    if "$ROOT/scripts/make-setup.sh" "$package" "$out" >"$work/$name.log" 2>&1; then
        echo "FAIL $name: accepted"; failed=$((failed + 1)); return
    fi
    if [ -e "$out" ] || [ -e "$out.part" ]; then
        echo "FAIL $name: an output file was written"; failed=$((failed + 1)); return
    fi
    if ! grep -q "refused" "$work/$name.log"; then
        echo "FAIL $name: no clear message"; cat "$work/$name.log"; failed=$((failed + 1)); return
    fi
    echo "ok $name"; passed=$((passed + 1))
}

printf 'not an installer package' > "$work/junk.msi"
expect_refused "not-a-package" "$work/junk.msi"

cp "$ROOT/samples/demo/demo.wxs" "$ROOT/samples/demo/readme.txt" "$work/"
(cd "$work" && wixl -o nocode.msi demo.wxs && msibuild nocode.msi -q "DELETE FROM \`Property\` WHERE \`Property\` = 'ProductCode'")
expect_refused "no-product-code" "$work/nocode.msi"

if "$ROOT/scripts/make-setup.sh" "$work/missing.msi" "$work/missing.exe" >/dev/null 2>&1 || [ -e "$work/missing.exe" ]; then
    echo "FAIL missing-package"; failed=$((failed + 1))
else
    echo "ok missing-package"; passed=$((passed + 1))
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
