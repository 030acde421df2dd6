#!/usr/bin/env bash
# vorlan-pack from the outside: the Linux tool and the Windows tool (under Wine) refuse bad input
# with one message and no file, write the same bytes for the same inputs, and write programs that
# readers not ours take apart: objdump, wrestool, icotool.
# vorlan-pack_test.sh LINUX_TOOL WINDOWS_TOOL PACKAGE_DIR ICON
set -uo pipefail
native=$(realpath -- "$1")
windows=${2:+$(realpath -- "$2")}
simple=$(realpath -- "$3/simple.msi")
icon=$(realpath -- "$4")
limit=2147483647
code='{7A2D0370-1652-441C-B472-AC12E324B234}'

work=$(mktemp -d)
logs=$(mktemp -d)
mnt=""
cleanup() {
    [ -n "$mnt" ] && { umount "$mnt" 2>/dev/null; rmdir "$mnt"; }
    rm -rf "$work" "$logs"
}
trap cleanup EXIT
failed=0
passed=0
fail() { echo "FAIL $*"; failed=$((failed + 1)); }
pass() { echo "ok $*"; passed=$((passed + 1)); }

# run TOOL ARGS... in the current folder; the Windows tool under Wine.
run() {
    local tool=$1
    shift
    if [ "$tool" = windows ]; then
        wine "$windows" "$@" </dev/null
    else
        "$native" "$@" </dev/null
    fi
}

cd "$work" || exit 1
cp "$simple" simple.msi || exit 1
cp "$icon" good.ico
printf 'not an installer package\n' > text.msi
printf 'not an icon either\n' > bad.ico
cp simple.msi nocode.msi
msibuild nocode.msi -q "DELETE FROM \`Property\` WHERE \`Property\` = 'ProductCode'"
cp simple.msi badcode.msi
msibuild badcode.msi -q "UPDATE \`Property\` SET \`Value\` = '7A2D03701652441CB472AC12E324B234' WHERE \`Property\` = 'ProductCode'"
cp simple.msi atlimit.msi && truncate -s $limit atlimit.msi
cp simple.msi overlimit.msi && truncate -s $((limit + 1)) overlimit.msi
# A package of random bytes that does not fit on the small file system below.
head -c 2000000 /dev/urandom > noise.bin && cat simple.msi noise.bin > large.msi
mnt=$(mktemp -d /tmp/vorlan-pack-full.XXXXXX)
mount -t tmpfs -o size=1m tmpfs "$mnt" || fail "cannot mount a small file system for the full-disk case"

tools=(native)
[ -n "$windows" ] && tools+=(windows)

# case NAME EXPECTED-TEXT OUTPUT ARGS...: refused with one message holding the text, no file in
# the output's folder but what was there, an existing output left as it was.
refused() {
    local tool=$1 name=$2 expected=$3 output=$4
    shift 4
    local folder
    folder=$(dirname -- "$output")
    local before
    before=$(ls -A "$folder" 2>/dev/null; [ -e "$output" ] && md5sum "$output")
    run "$tool" "$@" -o "$output" 2>"$logs/err.txt" >/dev/null
    local status=$?
    local after
    after=$(ls -A "$folder" 2>/dev/null; [ -e "$output" ] && md5sum "$output")
    if [ $status -eq 0 ]; then
        fail "$tool $name: accepted"
    elif [ "$(grep -c '^vorlan-pack: ' "$logs/err.txt")" != 1 ] || ! grep -qF -- "$expected" "$logs/err.txt"; then
        fail "$tool $name: message"; cat "$logs/err.txt"
    elif [ "$before" != "$after" ]; then
        fail "$tool $name: the output folder changed"; echo "$before"; echo "$after"
    else
        pass "$tool $name"
    fi
}

for tool in "${tools[@]}"; do
    printf 'an older program' > existing.exe
    refused $tool missing-input "cannot open the input 'missing.msi'" existing.exe missing.msi
    refused $tool not-a-package "'text.msi' is not a Windows Installer package" existing.exe text.msi
    refused $tool no-product-code "the package 'nocode.msi' has no ProductCode" existing.exe nocode.msi
    refused $tool product-code-not-a-guid "of the package 'badcode.msi' is not a GUID in braces" existing.exe badcode.msi
    refused $tool missing-output-folder "does not exist" nowhere/setup.exe simple.msi
    refused $tool output-is-input "the output 'simple.msi' is the package itself" simple.msi simple.msi
    refused $tool bad-icon "the icon 'bad.ico' is refused: not a Windows icon file" existing.exe simple.msi --icon bad.ico
    refused $tool over-the-limit "is 2147483648 bytes; a setup program can carry at most $limit bytes" existing.exe \
        overlimit.msi
    refused $tool usage "usage: vorlan-pack PACKAGE.msi -o OUTPUT.exe [--icon FILE.ico]" existing.exe
    if [ -n "$mnt" ]; then
        rm -f "$mnt"/*
        refused $tool full-disk "$( [ $tool = native ] && echo 'No space left on device' || echo 'cannot write')" \
            "$mnt/setup.exe" large.msi
    fi
done

# Same inputs, same bytes: twice with one tool (over an existing output), and with both tools.
mkdir -p a b c
"$native" simple.msi -o a/setup.exe --icon good.ico
cp a/setup.exe b/setup.exe && printf 'x' >> b/setup.exe
"$native" simple.msi -o b/setup.exe --icon good.ico
if cmp -s a/setup.exe b/setup.exe; then pass "deterministic"; else fail "deterministic"; fi
if [ -n "$windows" ]; then
    (cd c && wine "$windows" ../simple.msi -o setup.exe --icon ../good.ico </dev/null)
    if cmp -s a/setup.exe c/setup.exe; then pass "both tools, same bytes"; else fail "both tools, same bytes"; fi
fi
if [ "$(find a b c -mindepth 1 | wc -l)" = "$([ -n "$windows" ] && echo 3 || echo 2)" ]; then pass "nothing left beside the outputs"; else fail "leftovers"; ls -A a b c; fi

# Readers not ours.
setup=a/setup.exe
if x86_64-w64-mingw32-objdump -p "$setup" >objdump.txt 2>objdump.err && [ ! -s objdump.err ] \
    && grep -q 'Entry 2 .* Resource Directory \[.rsrc\]' objdump.txt \
    && [ "$(grep -c 'Leaf: Addr' objdump.txt)" = 7 ] \
    && grep -q 'name: .*: MSI,' objdump.txt && grep -q 'name: .*: PRODUCT_CODE,' objdump.txt; then
    pass "objdump reads headers and the whole resource tree"
else
    fail "objdump"; cat objdump.err; sed -n '/Resource Directory section/,$p' objdump.txt
fi
wrestool -l "$setup" > listing.txt
for want in "--type=10 --name='MSI'" "--type=10 --name='PRODUCT_CODE'" "--type=16 --name=1" "--type=24 --name=1" \
    "--type=14 --name=1" "--type=3 --name=1" "--type=3 --name=2"; do
    grep -qF -- "$want" listing.txt || { fail "wrestool lists $want"; cat listing.txt; }
done
wrestool -x --raw --type=10 --name=MSI "$setup" > msi.out
if cmp -s msi.out simple.msi; then pass "wrestool extracts the package byte for byte"; else fail "wrestool package"; fi
if [ "$(wrestool -x --raw --type=10 --name=PRODUCT_CODE "$setup")" = "$code" ]; then
    pass "product code"
else
    fail "product code"
fi
wrestool -x --type=14 "$setup" > icon.out
if icotool -l icon.out | grep -q -- '--width=32 --height=32 --bit-depth=32' \
    && [ "$(icotool -l icon.out | wc -l)" = 2 ]; then
    pass "icotool reads the icon back"
else
    fail "icon"; icotool -l icon.out
fi

# At the limit: accepted. The package's zeros stay holes in the output, so this costs no 2 GB
# write; where the package lands is checked on smaller programs above.
if "$native" atlimit.msi -o limit.exe && [ "$(stat -c %s limit.exe)" -gt $limit ] \
    && [ "$(stat -c %s limit.exe)" -lt $((limit + 4 * 1024 * 1024)) ] && [ "$(du -k limit.exe | cut -f1)" -lt 10000 ]; then
    pass "package at the limit"
else
    fail "package at the limit"; ls -ls limit.exe
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
