#!/usr/bin/env bash
# make-setup.sh as a packager uses it: it wraps exactly the file it is given, whatever its name,
# keeps nothing but its output, runs side by side with itself, and refuses what it cannot wrap
# with a message and no output file.
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
. "$ROOT/tests/support/shell-support.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TMPDIR="$work/tmp"
mkdir -p "$TMPDIR"
make_setup=$ROOT/scripts/make-setup.sh

# Two packages with different product codes, and one big enough that a copy of it stands out.
cp "$ROOT/samples/demo/demo.wxs" "$ROOT/tests/packages/simple.wxs" "$ROOT/tests/packages/hello.txt" "$work/"
head -c 3000000 /dev/urandom >"$work/readme.txt"
(cd "$work" && wixl -o simple.msi simple.wxs && wixl -o big.msi demo.wxs && rm -f readme.txt &&
    cp "$ROOT/samples/demo/readme.txt" . && wixl -o demo.msi demo.wxs)
simple_code=$(product_code_of "$work/simple.msi")
demo_code=$(product_code_of "$work/demo.msi")

expect_wrapped() {
    local name=$1 package=$2 output=$3 code=$4
    if ! "$make_setup" "$package" "$output" >"$work/$name.log" 2>&1; then
        fail "$name" "refused: $(cat "$work/$name.log")"
    elif ! carries "$output" "$package" "$code"; then
        fail "$name" "the program does not carry the package and its product code"
    elif [[ "$(cat "$work/$name.log")" != *"Wrote $output ($(stat -c %s -- "$output") bytes), product code $code"* ]]; then
        fail "$name" "not reported as written: $(cat "$work/$name.log")"
    else
        pass "$name"
    fi
}

# A package replaced by another one with an older date is wrapped as it is now, and reported so.
mkdir -p "$work/stale"
cp "$work/simple.msi" "$work/stale/x.msi"
expect_wrapped stale-first "$work/stale/x.msi" "$work/stale/first.exe" "$simple_code"
cp "$work/demo.msi" "$work/stale/x.msi"
touch -d '2001-01-01' "$work/stale/x.msi"
expect_wrapped stale-replaced "$work/stale/x.msi" "$work/stale/second.exe" "$demo_code"
if grep -q "$demo_code" "$work/stale-replaced.log"; then pass stale-reported; else fail stale-reported "$(cat "$work/stale-replaced.log")"; fi

# Every name the file system allows, for the package and for the program.
names=('semi;colon' 'back\slash' 'double"quote' 'blank name' '-o' "it's \$HOME * ?" $'new\nline' 'Ünïcödé €')
for n in "${names[@]}"; do
    mkdir -p "$work/names/$n"
    cp "$work/simple.msi" "$work/names/$n/$n.msi"
    expect_wrapped "name $(printf %q "$n")" "$work/names/$n/$n.msi" "$work/names/$n/$n.exe" "$simple_code"
done
cd "$work/names/-o" && expect_wrapped "relative name -o" "-o.msi" "-o-relative.exe" "$simple_code"
cd "$work"

# A wrap alone and two wraps at once, and nothing of them left but the programs: no copy of the
# package in the build tree or in the temporary folder.
mkdir -p "$work/side"
build=${BUILD_DIR:-$ROOT/build}
touch "$work/side/start"
expect_wrapped alone "$work/big.msi" "$work/side/alone.exe" "$demo_code"
"$make_setup" "$work/big.msi" "$work/side/big.exe" >"$work/side-big.log" 2>&1 &
big_pid=$!
"$make_setup" "$work/simple.msi" "$work/side/simple.exe" >"$work/side-simple.log" 2>&1 &
simple_pid=$!
if wait "$big_pid" && wait "$simple_pid" && carries "$work/side/big.exe" "$work/big.msi" "$demo_code" &&
        carries "$work/side/simple.exe" "$work/simple.msi" "$simple_code"; then
    pass side-by-side
else
    fail side-by-side "$(cat "$work/side-big.log" "$work/side-simple.log")"
fi
left=$( (find "$build" -path "$build/wineprefix" -prune -o -type f -newer "$work/side/start" -size +2900k -print
         find "$TMPDIR" -mindepth 1 -print) | head -n 5)
if [ -z "$left" ] && [ "$(ls -A "$work/side")" = "$(printf 'alone.exe\nbig.exe\nsimple.exe\nstart')" ]; then
    pass nothing-left
else
    fail nothing-left "left behind: $left $(ls -A "$work/side")"
fi

expect_refused() {
    local name=$1 package=$2 out=$3 message=$4
    "$make_setup" "$package" "$out" >"$work/$name.log" 2>&1
    local status=$?
    if [ $status = 0 ]; then
        fail "$name" "accepted"
    elif [ $status != 1 ]; then
        fail "$name" "exit code $status, not 1"
    elif [ -e "$out" ] && ! [ "$out" -ef "$package" ] && ! [ "$out" -ef "$work/keep" ]; then
        fail "$name" "an output file was written"
    elif [ -n "$(ls -A "$TMPDIR")" ] || ls -A "$work" | grep -q -e '\.part$' -e '\.tmp$' -e '^no such folder$'; then
        fail "$name" "a temporary file was left"
    elif ! grep -q "refused" "$work/$name.log" || ! grep -qF -- "$message" "$work/$name.log"; then
        fail "$name" "no clear message: $(cat "$work/$name.log")"
    else
        pass "$name"
    fi
}

printf 'not an installer package' >"$work/junk.msi"
cp "$work/demo.msi" "$work/nocode.msi"
msibuild "$work/nocode.msi" -q "DELETE FROM \`Property\` WHERE \`Property\` = 'ProductCode'"
cp "$work/demo.msi" "$work/badcode.msi"
msibuild "$work/badcode.msi" -q "UPDATE \`Property\` SET \`Value\` = 'not a guid' WHERE \`Property\` = 'ProductCode'"
# Packages over the limit (files with holes: their size is what counts) are refused before a
# byte is written, with the limit in the message.
limit=2147483647
for size in $((limit + 1)) 4831838208; do
    cp "$work/simple.msi" "$work/over$size.msi"
    truncate -s "$size" "$work/over$size.msi"
done
printf 'kept' >"$work/keep"
expect_refused not-a-package "$work/junk.msi" "$work/junk.exe" "vorlan-pack: '$work/junk.msi' is not a Windows Installer package"
expect_refused no-product-code "$work/nocode.msi" "$work/nocode.exe" "vorlan-pack: the package '$work/nocode.msi' has no ProductCode"
expect_refused bad-product-code "$work/badcode.msi" "$work/badcode.exe" \
    "vorlan-pack: the ProductCode 'not a guid' of the package '$work/badcode.msi' is not a GUID in braces"
expect_refused missing-package "$work/missing.msi" "$work/missing.exe" "vorlan-pack: cannot open the input '$work/missing.msi'"
expect_refused just-over-the-limit "$work/over$((limit + 1)).msi" "$work/over.exe" "$limit"
expect_refused far-over-the-limit "$work/over4831838208.msi" "$work/over.exe" "$limit"
expect_refused missing-output-folder "$work/simple.msi" "$work/no such folder/x.exe" \
    "vorlan-pack: the output folder '$work/no such folder' does not exist"
expect_refused output-is-input "$work/simple.msi" "$work/simple.msi" "vorlan-pack: the output '$work/simple.msi' is the package itself"
expect_refused existing-output-kept "$work/junk.msi" "$work/keep" "vorlan-pack: '$work/junk.msi' is not a Windows Installer package"
if [ "$(cat "$work/keep")" = kept ] && cmp -s "$work/simple.msi" "$work/names/blank name/blank name.msi"; then
    pass untouched
else
    fail untouched "a refused wrap changed an existing file"
fi
finish
