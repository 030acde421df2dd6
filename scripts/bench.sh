#!/usr/bin/env bash
# Speed and memory of the setup program's extraction, under Wine. Not part of the tests.
# Builds setup programs around packages of about 50 MB and 400 MB of incompressible data and
# measures, side by side in one run and with a warm-up before each timed run:
# - extraction time (start of the program to the start of msiexec) against a CopyFileW of the
#   same bytes, and
# - the program's peak private memory against its package size;
# then the size of the stripped program without a package.
# Targets: extraction within 1.2 times CopyFileW at 400 MB, peak private memory under 16 MB at
# both sizes, program under 1.5 MB. Exits non-zero when a target is missed.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$ROOT/scripts/lib/common.sh"
RUNS=${RUNS:-5}
SIZES=${SIZES:-"50 400"}

ensure_packages
trap teardown EXIT
setup_wine
configure_and_build bench_probe setup_no_package >/dev/null

bench="$BUILD_DIR/bench"
mkdir -p "$bench"
tmp="$bench/tmp"
probe=$(winepath -w "$BUILD_DIR/fixtures/bench_probe.exe" 2>/dev/null)
missed=0
mib=$((1024 * 1024))

for size in $SIZES; do
    package="$bench/payload$size.msi"
    setup="$bench/setup$size.exe"
    if [ ! -f "$package" ]; then
        say "Making a package with $size MB of random data"
        work="$bench/src$size"
        mkdir -p "$work"
        head -c "$((size * mib))" /dev/urandom >"$work/payload.bin"
        sed "s/@SIZE@/$(printf %03d "$size")/g" "$ROOT/scripts/bench-package.wxs.in" >"$work/payload.wxs"
        (cd "$work" && wixl -o "$package" payload.wxs)
        rm -rf "$work"
    fi
    if [ ! -f "$setup" ] || [ "$package" -nt "$setup" ]; then
        "$ROOT/scripts/make-setup.sh" "$package" "$setup" >/dev/null
    fi
    rm -rf "$tmp"
    mkdir -p "$tmp"
    say "Measuring the $size MB package ($(stat -c %s "$package") bytes), $RUNS rounds"
    rounds=""
    for round in $(seq 1 "$RUNS"); do
        # Written-back data of earlier rounds must not slow down the next one.
        sync
        out=$(wine "$probe" "$(winepath -w "$setup")" "$(winepath -w "$package")" "$(winepath -w "$tmp")" 1 \
            </dev/null 2>&1 | tr -d '\r')
        line=$(echo "$out" | grep '^result ' || true)
        if [ -z "$line" ]; then
            echo "$out" | sed 's/^/    /'
            break
        fi
        echo "    round $round: ${line#result }"
        rounds+="${line#result }"$'\n'
    done
    if [ "$(printf '%s' "$rounds" | grep -c extract=)" != "$RUNS" ]; then
        say "The measurement failed"
        missed=1
        continue
    fi
    field() { printf '%s' "$rounds" | sed -n "s/.*$1=\([0-9.]*\).*/\1/p" | sort -g; }
    median() { awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
    extract=$(field extract | median)
    copy=$(field copy | median)
    peak=$(field peak | tail -n 1)
    ratio=$(awk -v e="$extract" -v c="$copy" 'BEGIN { printf "%.2f", e / c }')
    peak_mib=$(awk -v p="$peak" 'BEGIN { printf "%.1f", p / 1048576 }')
    say "$size MB: extraction ${extract}s, CopyFileW ${copy}s, ratio $ratio; peak private memory $peak_mib MiB"
    if [ "$size" = 400 ] && ! awk -v r="$ratio" 'BEGIN { exit !(r <= 1.2) }'; then
        say "MISSED: extraction is more than 1.2 times CopyFileW at 400 MB"
        missed=1
    fi
    if [ "$peak" -ge $((16 * mib)) ]; then
        say "MISSED: peak private memory is not under 16 MB"
        missed=1
    fi
    if [ -n "$(ls -A "$tmp")" ]; then
        say "MISSED: the temporary folder is not empty after the runs: $(ls -A "$tmp")"
        missed=1
    fi
done
rm -rf "$tmp"

program="$BUILD_DIR/setups/setup_no_package.exe"
bytes=$(stat -c %s "$program")
say "Stripped program without a package: $bytes bytes"
if [ "$bytes" -ge $((3 * mib / 2)) ]; then
    say "MISSED: the program is not under 1.5 MB"
    missed=1
fi
[ "$missed" = 0 ] && say "All targets met"
exit "$missed"
