#!/usr/bin/env bash
# Speed and memory of wrapping a package and of the setup program's extraction. Not part of the
# tests. Makes packages of about 50 MB, 400 MB and 1 GB of incompressible data and measures, side
# by side in one run and with a warm-up before each timed run:
# - wrapping with vorlan-pack (the Linux tool) against a `cp` of the same file on the same disk:
#   time, and peak memory (resident set) of each, by /usr/bin/time; and a `cp` followed by a flush
#   of the copy to disk (`sync FILE`), as the tool flushes its output: the difference is the cost
#   of that flush;
# - make-setup.sh at 400 MB: time and peak memory (the script and everything it runs);
# - under Wine, the setup program's extraction time (start of the program to the start of
#   msiexec) against a CopyFileW of the same bytes, and the program's peak private memory;
# then the size of the stripped program without a package.
# Targets: wrapping within 1.3 times `cp` plus its flush at 400 MB and 1 GB and under 32 MB of
# memory at every size; make-setup.sh's peak memory that of the tool (under 32 MB);
# extraction within 1.2 times CopyFileW at 400 MB, peak private memory under 16 MB at every size;
# program under 1.5 MB. Exits non-zero when a target is missed.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$ROOT/scripts/lib/common.sh"
RUNS=${RUNS:-5}
SIZES=${SIZES:-"50 400 1000"}

ensure_packages
trap teardown EXIT
setup_wine
configure_and_build bench_probe setup_no_package vorlan_pack_native >/dev/null

bench="$BUILD_DIR/bench"
mkdir -p "$bench"
tmp="$bench/tmp"
probe=$(winepath -w "$BUILD_DIR/fixtures/bench_probe.exe" 2>/dev/null)
pack="$BUILD_DIR/pack/vorlan-pack"
missed=0
mib=$((1024 * 1024))

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Runs a command once and prints "<seconds> <peak resident KiB>".
measure() {
    local start end kib
    sync
    start=$(date +%s.%N)
    /usr/bin/time -f '%M' -o "$bench/time.txt" "$@" >/dev/null
    end=$(date +%s.%N)
    kib=$(tail -n 1 "$bench/time.txt")
    awk -v s="$start" -v e="$end" -v k="$kib" 'BEGIN { printf "%.3f %d\n", e - s, k }'
}

# Wrapping against cp and against cp with a flush, round by round: an untimed warm-up of each,
# then each timed, outputs removed before every run so that each writes a new file.
bench_wrap() {
    local size=$1 package=$2
    local out="$bench/wrapped$size.exe" copy="$bench/copied$size.msi"
    local wraps="" copies="" flushed="" round
    rm -f "$out" "$copy"
    "$pack" "$package" -o "$out" >/dev/null
    cp "$package" "$copy"
    for round in $(seq 1 "$RUNS"); do
        rm -f "$out" "$copy"
        local w c f
        w=$(measure "$pack" "$package" -o "$out")
        c=$(measure cp "$package" "$copy")
        rm -f "$copy"
        f=$(measure sh -c 'cp "$1" "$2" && sync "$2"' sh "$package" "$copy")
        if [ ! -s "$out" ]; then
            say "vorlan-pack wrote nothing"
            missed=1
            return
        fi
        echo "    round $round: wrap ${w% *}s ${w#* } KiB, cp ${c% *}s ${c#* } KiB, cp+flush ${f% *}s"
        wraps+="$w"$'\n'
        copies+="$c"$'\n'
        flushed+="$f"$'\n'
    done
    rm -f "$out" "$copy"
    local wrap_s copy_s flushed_s wrap_kib copy_kib ratio flushed_ratio
    wrap_s=$(printf '%s' "$wraps" | cut -d' ' -f1 | median)
    copy_s=$(printf '%s' "$copies" | cut -d' ' -f1 | median)
    flushed_s=$(printf '%s' "$flushed" | cut -d' ' -f1 | median)
    wrap_kib=$(printf '%s' "$wraps" | cut -d' ' -f2 | sort -g | tail -n 1)
    copy_kib=$(printf '%s' "$copies" | cut -d' ' -f2 | sort -g | tail -n 1)
    ratio=$(awk -v w="$wrap_s" -v c="$copy_s" 'BEGIN { printf "%.2f", w / c }')
    flushed_ratio=$(awk -v w="$wrap_s" -v c="$flushed_s" 'BEGIN { printf "%.2f", w / c }')
    say "$size MB wrap: vorlan-pack ${wrap_s}s, peak $(awk -v k="$wrap_kib" 'BEGIN { printf "%.1f", k / 1024 }') MiB;" \
        "cp ${copy_s}s, peak $(awk -v k="$copy_kib" 'BEGIN { printf "%.1f", k / 1024 }') MiB; ratio $ratio;" \
        "cp with flush ${flushed_s}s (flush $(awk -v f="$flushed_s" -v c="$copy_s" 'BEGIN { printf "%.2f", f - c }')s); ratio $flushed_ratio"
    if { [ "$size" = 400 ] || [ "$size" = 1000 ]; } && ! awk -v r="$flushed_ratio" 'BEGIN { exit !(r <= 1.3) }'; then
        say "MISSED: wrapping is more than 1.3 times cp with flush at $size MB"
        missed=1
    fi
    if [ "$wrap_kib" -ge $((32 * 1024)) ]; then
        say "MISSED: wrapping's peak memory is not under 32 MB"
        missed=1
    fi
}

# make-setup.sh as a packager runs it (the tool already built): time and peak memory of the script
# with everything it runs.
bench_make_setup() {
    local size=$1 package=$2 out="$bench/made$size.exe" round rounds=""
    rm -f "$out"
    "$ROOT/scripts/make-setup.sh" "$package" "$out" >/dev/null
    for round in $(seq 1 "$RUNS"); do
        rm -f "$out"
        rounds+="$(measure "$ROOT/scripts/make-setup.sh" "$package" "$out")"$'\n'
    done
    rm -f "$out"
    local seconds kib
    seconds=$(printf '%s' "$rounds" | cut -d' ' -f1 | median)
    kib=$(printf '%s' "$rounds" | cut -d' ' -f2 | sort -g | tail -n 1)
    say "$size MB make-setup.sh: ${seconds}s, peak $(awk -v k="$kib" 'BEGIN { printf "%.1f", k / 1024 }') MiB"
    if [ "$kib" -ge $((32 * 1024)) ]; then
        say "MISSED: make-setup.sh's peak memory is not under 32 MB"
        missed=1
    fi
}

for size in $SIZES; do
    package="$bench/payload$size.msi"
    setup="$bench/setup$size.exe"
    if [ ! -f "$package" ]; then
        say "Making a package with $size MB of random data"
        work="$bench/src$size"
        mkdir -p "$work"
        head -c "$((size * mib))" /dev/urandom >"$work/payload.bin"
        sed "s/@SIZE@/$(printf %04d "$size")/g" "$ROOT/scripts/bench-package.wxs.in" >"$work/payload.wxs"
        (cd "$work" && wixl -o "$package" payload.wxs)
        rm -rf "$work"
    fi
    say "Wrapping the $size MB package ($(stat -c %s "$package") bytes), $RUNS rounds"
    bench_wrap "$size" "$package"
    if [ "$size" = 400 ]; then
        bench_make_setup "$size" "$package"
    fi
    "$ROOT/scripts/make-setup.sh" "$package" "$setup" >/dev/null
    rm -rf "$tmp"
    mkdir -p "$tmp"
    say "Extracting the $size MB package ($(stat -c %s "$package") bytes), $RUNS rounds"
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
    extract=$(field extract | median)
    copy=$(field copy | median)
    peak=$(field peak | tail -n 1)
    ratio=$(awk -v e="$extract" -v c="$copy" 'BEGIN { printf "%.2f", e / c }')
    peak_mib=$(awk -v p="$peak" 'BEGIN { printf "%.1f", p / 1048576 }')
    say "$size MB extraction: ${extract}s, CopyFileW ${copy}s, ratio $ratio; peak private memory $peak_mib MiB"
    if [ "$size" = 400 ] && ! awk -v r="$ratio" 'BEGIN { exit !(r <= 1.2) }'; then
        say "MISSED: extraction is more than 1.2 times CopyFileW at 400 MB"
        missed=1
    fi
    if [ "$peak" -ge $((16 * mib)) ]; then
        say "MISSED: the extraction's peak private memory is not under 16 MB"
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
