#!/usr/bin/env bash
# vorlan-pack from the outside: the Linux tool and the Windows tool (under Wine) refuse bad input
# with one message and no file, write the same bytes for the same inputs, and write programs that
# readers not ours take apart: objdump, wrestool, icotool.
# vorlan-pack_test.sh LINUX_TOOL WINDOWS_TOOL PACKAGE_DIR ICON VERSION_INFO
set -uo pipefail
native=$(realpath -- "$1")
windows=${2:+$(realpath -- "$2")}
simple=$(realpath -- "$3/simple.msi")
icon=$(realpath -- "$4")
version_info=${5:+$(realpath -- "$5")}
limit=2147483647
version=$(cat "$(dirname -- "$0")/../../VERSION")
code='{7A2D0370-1652-441C-B472-AC12E324B234}'

work=$(mktemp -d)
logs=$(mktemp -d)
mnt=""
ro=""
cleanup() {
    [ -n "$mnt" ] && { umount "$mnt" 2>/dev/null; rmdir "$mnt"; }
    [ -n "$ro" ] && { umount "$ro" 2>/dev/null; rmdir "$ro"; }
    rm -rf "$work" "$logs"
}
trap cleanup EXIT
failed=0
passed=0
fail() { echo "FAIL $*"; failed=$((failed + 1)); }
pass() { echo "ok $*"; passed=$((passed + 1)); }

# run TOOL ARGS... in the current folder; the Windows tool under Wine. A tool that waits on
# something for a minute is stopped (exit 124).
run() {
    local tool=$1
    shift
    if [ "$tool" = windows ]; then
        local attempt status
        for attempt in 1 2; do
            timeout 60 wine "$windows" "$@" </dev/null >"$logs/run-out.txt" 2>"$logs/run-err.txt"
            status=$?
            # Once in four suite runs beside the installer tests, Wine ended the tool with 1 and not
            # a byte on either stream. The tool always says why it fails, so only that is run again:
            # a tool that fails silently does so twice.
            if [ $status != 1 ] || [ -s "$logs/run-out.txt" ] || [ -s "$logs/run-err.txt" ]; then
                break
            fi
            echo "note: the Windows tool ended with 1 and said nothing; run again" >>"$logs/retries.txt"
        done
        cat "$logs/run-out.txt"
        cat "$logs/run-err.txt" >&2
        return $status
    else
        timeout 60 "$native" "$@" </dev/null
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
ro=$(mktemp -d /tmp/vorlan-pack-ro.XXXXXX)
mount -t tmpfs -o ro,size=1m tmpfs "$ro" || fail "cannot mount a read-only file system"
# Things that are not files: a FIFO nobody writes to, a device node, a folder.
mkfifo pipe.msi pipe.ico fifo.exe
mknod mynull c 1 3
mkdir folder.exe
# Other names for the package and the icon.
ln simple.msi hardlink.msi
ln -s simple.msi symlink.msi
ln -s good.ico symlink.ico
cp simple.msi ./-dash.msi

tools=(native)
[ -n "$windows" ] && tools+=(windows)

# The state of a folder and of one path in it: names, and the path's type, size and contents
# (read only from a regular file: a FIFO would block).
state() {
    local folder=$1 path=$2
    ls -A "$folder" 2>/dev/null
    stat -c '%F %s %t,%T %Y' -- "$path" 2>/dev/null
    [ -f "$path" ] && [ "$(stat -c %s -- "$path")" -lt 100000000 ] && md5sum -- "$path"
}

# refused TOOL NAME EXPECTED OUTPUT ARGS...: exit code 1 and one line on standard error, which is
# "vorlan-pack: " + EXPECTED (or starts with it when EXPECTED ends in "*"), nothing on standard
# output, no file in the output's folder but what was there, an existing output left as it was.
refused() {
    local tool=$1 name=$2 expected=$3 output=$4
    shift 4
    local folder before after status line
    folder=$(dirname -- "$output")
    before=$(state "$folder" "$output")
    run "$tool" "$@" -o "$output" 2>"$logs/err.txt" >"$logs/out.txt"
    status=$?
    after=$(state "$folder" "$output")
    line=$(tr -d '\r' <"$logs/err.txt")
    local matches=0
    if [ "${expected%\*}" != "$expected" ]; then
        [[ "$line" == "vorlan-pack: ${expected%\*}"* ]] && matches=1
    else
        [ "$line" = "vorlan-pack: $expected" ] && matches=1
    fi
    if [ $status -ne 1 ]; then
        fail "$tool $name: exit code $status, not 1"; cat "$logs/err.txt"
    elif [ "$(wc -l <"$logs/err.txt")" != 1 ] || [ $matches = 0 ]; then
        fail "$tool $name: message"; echo "  expected: vorlan-pack: $expected"; echo "  got:      $line"
    elif [ -s "$logs/out.txt" ]; then
        fail "$tool $name: standard output"; cat "$logs/out.txt"
    elif [ "$before" != "$after" ]; then
        fail "$tool $name: the output folder changed"; echo "$before"; echo "$after"
    else
        pass "$tool $name"
    fi
}

usage_text="usage: vorlan-pack PACKAGE.msi -o OUTPUT.exe [--icon FILE.ico] [OPTION...]"

carries_package() {
    wrestool -x --raw --type=10 --name=MSI "$1" 2>/dev/null | cmp -s - "$2"
}
for tool in "${tools[@]}"; do
    printf 'an older program' > existing.exe
    refused $tool missing-input "cannot open the input 'missing.msi': *" existing.exe missing.msi
    refused $tool not-a-package "'text.msi' is not a Windows Installer package" existing.exe text.msi
    refused $tool no-product-code "the package 'nocode.msi' has no ProductCode" existing.exe nocode.msi
    refused $tool product-code-not-a-guid \
        "the ProductCode '7A2D03701652441CB472AC12E324B234' of the package 'badcode.msi' is not a GUID in braces" \
        existing.exe badcode.msi
    refused $tool missing-output-folder "the output folder 'nowhere' does not exist" nowhere/setup.exe simple.msi
    refused $tool output-is-input "the output 'simple.msi' is the package itself" simple.msi simple.msi
    refused $tool output-is-input-dot "the output './simple.msi' is the package itself" ./simple.msi simple.msi
    refused $tool output-is-input-hard-link "the output 'hardlink.msi' is the package itself" hardlink.msi simple.msi
    refused $tool output-is-input-symlink "the output 'symlink.msi' is the package itself" symlink.msi simple.msi
    refused $tool output-is-icon "the output 'good.ico' is the icon itself" good.ico simple.msi --icon good.ico
    refused $tool output-is-icon-symlink "the output 'symlink.ico' is the icon itself" symlink.ico simple.msi \
        --icon good.ico
    refused $tool output-is-a-folder "the output 'folder.exe' is a folder" folder.exe simple.msi
    refused $tool bad-icon "the icon 'bad.ico' is refused: not a Windows icon file (no icon header)" existing.exe \
        simple.msi --icon bad.ico
    refused $tool over-the-limit \
        "the package 'overlimit.msi' is 2147483648 bytes; a setup program can carry at most $limit bytes, the largest package Windows Installer opens" \
        existing.exe overlimit.msi
    refused $tool usage "no package given; $usage_text" existing.exe
    refused $tool unknown-option "unknown option '--bogus'; $usage_text" existing.exe simple.msi --bogus
    refused $tool output-twice "'-o' given twice; $usage_text" existing.exe simple.msi -o other.exe
    refused $tool read-only-folder "cannot write in folder '$ro': *" "$ro/setup.exe" simple.msi
    # /proc takes no files, and its listing changes with every process: only the answer is checked.
    out=$(run $tool simple.msi -o /proc/setup.exe 2>"$logs/err.txt")
    status=$?
    if [ $status = 1 ] && [ -z "$out" ] \
        && [ "$(tr -d '\r' <"$logs/err.txt")" = "vorlan-pack: cannot write in folder '/proc': the file system there takes no new files" ]; then
        pass "$tool folder that takes no files"
    else
        fail "$tool folder that takes no files: exit $status"; echo "$out"; cat "$logs/err.txt"
    fi
    refused $tool product-code-not-a-guid-given "the product code 'hello' is not a GUID; $usage_text" existing.exe \
        simple.msi --product-code-text hello
    refused $tool product-code-short-given \
        "the product code '{7A2D0370-1652-441C-B472-AC12E324B23}' is not a GUID; $usage_text" existing.exe simple.msi \
        --product-code-text '{7A2D0370-1652-441C-B472-AC12E324B23}'
    refused $tool fixture-option "unknown option '--no-package'; $usage_text" existing.exe --no-package
    refused $tool unknown-level \
        "unknown execution level 'admin' (one of asInvoker, highestAvailable, requireAdministrator); $usage_text" \
        existing.exe simple.msi --execution-level=admin
    if [ -n "$mnt" ]; then
        rm -f "$mnt"/*
        refused $tool full-disk "cannot write '$mnt/setup.exe': *" "$mnt/setup.exe" large.msi
    fi
    # Not files: refused at once, and left as they are.
    refused $tool fifo-package "the input 'pipe.msi' is not a file" existing.exe pipe.msi
    refused $tool fifo-icon "the input 'pipe.ico' is not a file" existing.exe simple.msi --icon pipe.ico
    refused $tool output-is-a-device "the output 'mynull' is not a file" mynull simple.msi
    refused $tool output-is-a-fifo "the output 'fifo.exe' is not a file" fifo.exe simple.msi

    # A package whose name starts with "-", after "--"; the line on standard output says what was
    # written.
    rm -f dash.exe
    out=$(run $tool -o dash.exe -- -dash.msi 2>"$logs/err.txt" | tr -d '\r')
    if [ "$out" = "wrote 'dash.exe' ($(stat -c %s dash.exe 2>/dev/null) bytes, product code $code)" ] \
        && [ ! -s "$logs/err.txt" ] && carries_package dash.exe simple.msi; then
        pass "$tool package after --"
    else
        fail "$tool package after --"; echo "$out"; cat "$logs/err.txt"
    fi
    helps=(--help -h)
    [ $tool = windows ] && helps+=("/?")
    for help in "${helps[@]}"; do
        out=$(run $tool "$help" 2>"$logs/err.txt" | tr -d '\r')
        status=$?
        if [ $status = 0 ] && [ "$(echo "$out" | head -n 1)" = "$usage_text" ] && echo "$out" | grep -q -- '--execution-level LEVEL' \
            && [ ! -s "$logs/err.txt" ]; then
            pass "$tool $help"
        else
            fail "$tool $help"; echo "$out"; cat "$logs/err.txt"
        fi
    done
    # For CI: one JSON object, or nothing; a warning for a name Windows does not start.
    rm -f json.exe quiet.exe noexe
    out=$(run $tool simple.msi --output=json.exe --json --product-name 'Say "hi"' 2>"$logs/err.txt" | tr -d '\r')
    if [ "$out" = "{\"output\":\"json.exe\",\"size\":$(stat -c %s json.exe 2>/dev/null),\"productCode\":\"$code\",\"productName\":\"Say \\\"hi\\\"\",\"productVersion\":\"1.0.0\",\"fileVersion\":\"1.0.0.0\"}" ] \
        && [ ! -s "$logs/err.txt" ]; then
        pass "$tool --json"
    else
        fail "$tool --json"; echo "$out"; cat "$logs/err.txt"
    fi
    out=$(run $tool simple.msi --output quiet.exe --quiet 2>"$logs/err.txt")
    if [ $? = 0 ] && [ -z "$out" ] && [ ! -s "$logs/err.txt" ] && carries_package quiet.exe simple.msi; then
        pass "$tool --quiet"
    else
        fail "$tool --quiet"; echo "$out"; cat "$logs/err.txt"
    fi
    out=$(run $tool simple.msi -o noexe --quiet 2>"$logs/err.txt")
    if [ $? = 0 ] && [ -z "$out" ] && [ "$(tr -d '\r' <"$logs/err.txt")" = "vorlan-pack: warning: the name of the output 'noexe' does not end in .exe, which Windows needs to start it as a program" ] \
        && carries_package noexe simple.msi; then
        pass "$tool warns of a name without .exe"
    else
        fail "$tool warns of a name without .exe"; echo "$out"; cat "$logs/err.txt"
    fi
    rm -f json.exe quiet.exe noexe
    out=$(run $tool --version 2>"$logs/err.txt" | tr -d '\r')
    status=$?
    if [ $status = 0 ] && [ "$out" = "vorlan-pack $version" ] && [ ! -s "$logs/err.txt" ]; then
        pass "$tool --version"
    else
        fail "$tool --version"; echo "$out"; cat "$logs/err.txt"
    fi
done

# Same inputs, same bytes: twice with one tool (over an existing output), and with both tools.
mkdir -p a b c
"$native" simple.msi -o a/setup.exe --icon good.ico >/dev/null
cp a/setup.exe b/setup.exe && printf 'x' >> b/setup.exe
"$native" simple.msi -o b/setup.exe --icon good.ico >/dev/null
if cmp -s a/setup.exe b/setup.exe; then pass "deterministic"; else fail "deterministic"; fi
if [ -n "$windows" ]; then
    (cd c && wine "$windows" ../simple.msi -o setup.exe --icon ../good.ico </dev/null >/dev/null)
    if cmp -s a/setup.exe c/setup.exe; then pass "both tools, same bytes"; else fail "both tools, same bytes"; fi
fi
# Where the kernel cannot copy between the two files (EXDEV, as between some file systems), the
# package is read and written instead: the same bytes.
mkdir -p k f
"$native" large.msi -o k/setup.exe >/dev/null
strace -f -o /dev/null -e trace=copy_file_range -e inject=copy_file_range:error=EXDEV "$native" large.msi -o f/setup.exe \
    >/dev/null 2>"$logs/err.txt"
if cmp -s k/setup.exe f/setup.exe && carries_package f/setup.exe large.msi; then
    pass "read and written where the kernel cannot copy"
else
    fail "read and written where the kernel cannot copy"; cat "$logs/err.txt"
fi
rm -rf k f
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
# The manifest: the system's current controls, sharp on every monitor, long paths, and the level
# the program asks to start at (the prebuilt one's asInvoker unless the option says otherwise).
manifest_holds() {
    local manifest=$1 level=$2
    grep -q 'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' <<<"$manifest" \
        && grep -q 'publicKeyToken="6595b64144ccf1df"' <<<"$manifest" \
        && grep -q '<dpiAwareness [^>]*>PerMonitorV2</dpiAwareness>' <<<"$manifest" \
        && grep -q '<longPathAware [^>]*>true</longPathAware>' <<<"$manifest" \
        && [ "$(grep -o '<requestedExecutionLevel level="[A-Za-z]*"' <<<"$manifest")" = "<requestedExecutionLevel level=\"$level\"" ]
}
if manifest_holds "$(wrestool -x --raw --type=24 --name=1 "$setup")" asInvoker; then
    pass "wrestool reads the manifest back"
else
    fail "manifest"; wrestool -x --raw --type=24 --name=1 "$setup"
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
if "$native" atlimit.msi -o limit.exe >/dev/null && [ "$(stat -c %s limit.exe)" -gt $limit ] \
    && [ "$(stat -c %s limit.exe)" -lt $((limit + 4 * 1024 * 1024)) ] && [ "$(du -k limit.exe | cut -f1)" -lt 10000 ]; then
    pass "package at the limit"
else
    fail "package at the limit"; ls -ls limit.exe
fi

# The version resource as Windows reads it, from programs both tools wrote: the package's name,
# version and manufacturer, and the output's file name. A name too long for a version resource is
# cut, and the package is still wrapped.
cp simple.msi named.msi
# msibuild takes only text that the package's code page holds.
msibuild named.msi -q "UPDATE \`Property\` SET \`Value\` = 'Vorlan Ünïcödé' WHERE \`Property\` = 'ProductName'"
msibuild named.msi -q "UPDATE \`Property\` SET \`Value\` = 'Vorlan Tests & Söhne' WHERE \`Property\` = 'Manufacturer'"
msibuild named.msi -q "UPDATE \`Property\` SET \`Value\` = '2.30.400' WHERE \`Property\` = 'ProductVersion'"
long_name=$(printf 'L%.0s' $(seq 1 20000))
cp simple.msi longname.msi
msibuild longname.msi -q "UPDATE \`Property\` SET \`Value\` = '$long_name' WHERE \`Property\` = 'ProductName'"
expected_named="FileDescription=Vorlan Ünïcödé Setup
ProductName=Vorlan Ünïcödé
FileVersion=2.30.400
ProductVersion=2.30.400
CompanyName=Vorlan Tests & Söhne
OriginalFilename=Mein Setup.exe
FixedFileVersion=2.30.400.0
FixedProductVersion=2.30.400.0"
kept=${long_name:0:4096}
expected_long="FileDescription=$kept Setup
ProductName=$kept
FileVersion=1.0.0
ProductVersion=1.0.0
CompanyName=Vorlan Tests
OriginalFilename=long.exe
FixedFileVersion=1.0.0.0
FixedProductVersion=1.0.0.0"
if [ -z "$version_info" ]; then
    fail "version resource: no reader program given"
fi
for tool in "${tools[@]}"; do
    [ -n "$version_info" ] || break
    mkdir -p "v-$tool"
    for wrap in "named.msi:Mein Setup.exe:$expected_named" "longname.msi:long.exe:$expected_long"; do
        package=${wrap%%:*}
        rest=${wrap#*:}
        output=${rest%%:*}
        expected=${rest#*:}
        rm -f "v-$tool/$output"
        if ! run $tool "$package" -o "v-$tool/$output" >/dev/null 2>"$logs/err.txt"; then
            fail "$tool version resource of $package: not wrapped"; cat "$logs/err.txt"
            continue
        fi
        got=$(wine "$version_info" "v-$tool/$output" </dev/null 2>/dev/null | tr -d '\r')
        if [ "$got" = "$expected" ]; then
            pass "$tool version resource of $package read back"
        else
            fail "$tool version resource of $package"; diff <(echo "$expected") <(echo "$got") | cut -c 1-200
        fi
    done
done

# The packager's own texts and execution level, from both tools: the same bytes, read back by
# Windows' version functions (under Wine) and by wrestool.
overrides=(--product-name "Vorlan Überschrieben" --product-version=3.4.5 --company "Vorlan & Co" --description="Installs it"
    --copyright "© 2026 Vorlan" --execution-level requireAdministrator --icon=good.ico)
expected_overrides="FileDescription=Installs it
ProductName=Vorlan Überschrieben
FileVersion=3.4.5
ProductVersion=3.4.5
CompanyName=Vorlan & Co
LegalCopyright=© 2026 Vorlan
OriginalFilename=over.exe
FixedFileVersion=3.4.5.0
FixedProductVersion=3.4.5.0"
for tool in "${tools[@]}"; do
    mkdir -p "o-$tool"
    rm -f "o-$tool/over.exe"
    if ! run $tool simple.msi -o "o-$tool/over.exe" "${overrides[@]}" >/dev/null 2>"$logs/err.txt"; then
        fail "$tool overrides: not wrapped"; cat "$logs/err.txt"
        continue
    fi
    got=$([ -n "$version_info" ] && wine "$version_info" "o-$tool/over.exe" </dev/null 2>/dev/null | tr -d '\r')
    if [ "$got" = "$expected_overrides" ]; then
        pass "$tool overrides read back through the version functions"
    else
        fail "$tool overrides"; diff <(echo "$expected_overrides") <(echo "$got")
    fi
    if manifest_holds "$(wrestool -x --raw --type=24 --name=1 "o-$tool/over.exe")" requireAdministrator; then
        pass "$tool execution level read back by wrestool"
    else
        fail "$tool execution level"; wrestool -x --raw --type=24 --name=1 "o-$tool/over.exe"
    fi
done
if [ -n "$windows" ]; then
    if cmp -s o-native/over.exe o-windows/over.exe; then pass "both tools, same bytes with options"; else fail "both tools, same bytes with options"; fi
fi

# The output reaches the disk before it takes the output's name, and the rename is flushed with
# its folder: fsync of the file, rename, fsync of the folder, in that order.
rm -f flushed.exe
strace -f -o "$logs/trace.txt" -e trace=fsync,fdatasync,rename,renameat,renameat2 "$native" simple.msi -o flushed.exe \
    >/dev/null 2>&1
order=$(grep -oE '(fsync|fdatasync|rename[a-z0-9]*)\(' "$logs/trace.txt" | tr -d '(' | sed 's/fdatasync/fsync/; s/rename.*/rename/' | uniq | tr '\n' ' ')
if [ "$order" = "fsync rename fsync " ] && [ -s flushed.exe ]; then
    pass "flushed before and after the rename"
else
    fail "flush order: '$order'"; cat "$logs/trace.txt"
fi

# Stopped while it writes (the 2 GiB package at the limit takes seconds), the tool leaves nothing
# in the output's folder, and an existing output as it was: on Linux for each way a tool is
# stopped, SIGKILL included; the Windows build killed, or interrupted as Ctrl-C does.
# writing_into PID FOLDER: true once the process has a file in the folder open.
writing_into() {
    local fd
    for fd in /proc/"$1"/fd/*; do
        case $(readlink "$fd" 2>/dev/null) in "$2"/*) return 0 ;; esac
    done
    return 1
}
# "named" is the Linux tool on a file system without unnamed files, as strace makes it: its first
# open of the folder (O_TMPFILE) fails as such a file system answers, so it writes under a hidden
# name, which the stop signals remove.
without_unnamed_files=(strace -o /dev/null -P "$work/stop" -e trace=openat -e inject=openat:error=EOPNOTSUPP:when=1)
rm -rf stop && mkdir stop
if "${without_unnamed_files[@]}" "$native" simple.msi -o "$work/stop/setup.exe" >/dev/null 2>"$logs/err.txt" \
    && [ "$(ls -A stop)" = setup.exe ] && carries_package stop/setup.exe simple.msi; then
    pass "written under a hidden name where unnamed files are not to be had"
else
    fail "written under a hidden name"; cat "$logs/err.txt"; ls -A stop
fi
# stop_case TOOL SIGNAL: starts a wrap into stop/, stops it with SIGNAL while it writes, and sets
# result to pass, fail (with why) or early (the wrap was done before it could be stopped).
stop_case() {
    local tool=$1 signal=$2 pid tool_pid caught=0 i status before after
    rm -rf stop && mkdir stop
    printf 'an older program' > stop/existing.exe
    before=$(state stop stop/existing.exe)
    # With job control on, a job in the background gets SIGINT as one in the foreground would;
    # otherwise the shell starts it with SIGINT ignored.
    set -m
    if [ $tool = windows ]; then
        wine "$windows" atlimit.msi -o stop/existing.exe </dev/null >/dev/null 2>&1 &
    elif [ $tool = named ]; then
        # strace's own child is the tool, which gets the signal.
        "${without_unnamed_files[@]}" "$native" atlimit.msi -o "$work/stop/existing.exe" </dev/null >/dev/null 2>&1 &
    else
        "$native" atlimit.msi -o stop/existing.exe </dev/null >/dev/null 2>&1 &
    fi
    pid=$!
    set +m
    tool_pid=$pid
    for i in $(seq 1 1500); do
        # The Windows tool runs in a process of Wine's own; the file it writes shows in the folder.
        if { [ $tool = native ] && writing_into $pid "$work/stop"; } || { [ $tool = windows ] && ls stop | grep -q '^vyk'; } \
            || { [ $tool = named ] && ls -A stop | grep -q '^\.vorlan-pack-'; }; then
            caught=1
            break
        fi
        kill -0 $pid 2>/dev/null || break
        sleep 0.01
    done
    # strace's child, asked for once the file shows: asked before, it may not have been started yet.
    [ $tool = named ] && tool_pid=$(pgrep -P $pid || echo $pid)
    # Held still at once, so that a loaded machine cannot let the wrap finish between the sighting
    # and the signal; the signal is taken when it goes on.
    kill -STOP $tool_pid 2>/dev/null
    if [ $caught = 1 ] && [ "$(stat -c %s stop/existing.exe 2>/dev/null)" != 16 ]; then
        kill -CONT $tool_pid 2>/dev/null
        wait $pid 2>/dev/null
        result=early
        return
    fi
    kill -s $signal $tool_pid 2>/dev/null
    kill -CONT $tool_pid 2>/dev/null
    wait $pid 2>/dev/null
    status=$?
    # Wine's server closes the killed program's files a moment later.
    for i in $(seq 1 50); do
        [ "$(state stop stop/existing.exe)" = "$before" ] && break
        sleep 0.1
    done
    after=$(state stop stop/existing.exe)
    if [ $caught = 0 ]; then
        result="fail: it was not seen writing (exit $status)"
    elif [ "$before" != "$after" ]; then
        result="fail: the folder changed
$before
$after"
    else
        result=pass
    fi
}
for case in native:INT native:TERM native:HUP native:KILL named:INT named:TERM named:HUP windows:INT windows:KILL; do
    tool=${case%%:*}
    signal=${case#*:}
    [ $tool = windows ] && [ -z "$windows" ] && continue
    for attempt in 1 2 3; do
        stop_case $tool $signal
        [ "$result" = early ] || break
        echo "$tool stopped by SIG$signal: the wrap was done before it could be stopped; again" >> "$logs/retries.txt"
    done
    case $result in
        pass) pass "$tool stopped by SIG$signal leaves nothing" ;;
        early) fail "$tool stopped by SIG$signal: the wrap was always done before it could be stopped" ;;
        *) fail "$tool stopped by SIG$signal: ${result#fail: }" ;;
    esac
done

[ -s "$logs/retries.txt" ] && cat "$logs/retries.txt"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
