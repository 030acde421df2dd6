# Helpers for the tests written in bash (sourced, not run): a pass/fail tally, Wine-side runs with
# their whole exit code, reading a setup program's resources with wrestool, and checking that a
# program imports only the platform's own DLLs.
# Expects ROOT to be the repository's top folder.

. "$ROOT/scripts/lib/common.sh"

passed=0
failed=0

pass() { echo "ok $1"; passed=$((passed + 1)); }
fail() { echo "FAIL $1: $2"; failed=$((failed + 1)); }

# For a build step: an empty folder for what the step leaves to a later one (the folder given, if
# any), and a scratch folder in $work that goes when the script ends.
fresh_work_dirs() {
    if [ $# -gt 0 ]; then
        rm -rf "$1"
        mkdir -p "$1"
    fi
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
}

# Ends the test with the tally; any failure fails it.
finish() {
    echo "$passed passed, $failed failed"
    [ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
}

# The resource of type 10 (RT_RCDATA) with the given name, written to a file. Resource
# compilers and the tool store names upper-cased.
extract_rcdata() {
    local program=$1 name=$2 out=$3
    wrestool -x --raw -t 10 -n "${name^^}" -- "$program" >"$out" 2>/dev/null
}

# True when the program carries exactly this package and this product code text.
carries() {
    local program=$1 package=$2 code=$3 tmp
    tmp=$(mktemp)
    extract_rcdata "$program" msi "$tmp" && cmp -s -- "$tmp" "$package" &&
        extract_rcdata "$program" product_code "$tmp" && [ "$(cat "$tmp")" = "$code" ]
    local status=$?
    rm -f "$tmp"
    return $status
}

# The ProductCode of a package, as msiinfo reads it.
product_code_of() {
    msiinfo export "$1" Property | tr -d '\r' | sed -n 's/^ProductCode\t//p'
}

# The fenced blocks of a Markdown file in one language (cpp, cmake, xml) whose text matches an awk
# pattern, printed one after the other as they stand: the documents' code, built by the tests.
markdown_blocks() {
    awk -v lang="$2" -v mark="$3" '$0 == "```" lang { inside = 1; block = ""; next }
              /^```$/ && inside { inside = 0; if (block ~ mark) printf "%s", block; next }
              inside { block = block $0 "\n" }' "$1"
}

# The text of an installer's log: Wine writes it in UTF-16 or in bytes; both readings are printed.
installer_log_text() {
    iconv -f UTF-16LE -t UTF-8 "$1" 2>/dev/null
    tr -d '\0' <"$1" 2>/dev/null
}

# Installs the product of the sample test package (tests/packages/simple.wxs) silently with a
# setup program under Wine, then removes it with "uninstall": each must exit with 0 and leave its
# file there, then gone.
expect_installs_and_removes() {
    local program=$1 installed status
    installed="${WINEPREFIX:-$HOME/.wine}/drive_c/Program Files (x86)/Vorlan Sample"
    status=$(windows_exit_code "$program" /qn)
    if [ "$status" = 0 ] && [ -f "$installed/hello.txt" ]; then pass install; else fail install "exit code $status"; fi
    status=$(windows_exit_code "$program" uninstall)
    if [ "$status" = 0 ] && [ ! -e "$installed/hello.txt" ]; then pass uninstall; else fail uninstall "exit code $status"; fi
}

# Passes when every DLL that a Windows program imports is one of the platform's own, those in the
# Wine prefix's system folder. A program that objdump cannot read, or that shows no imports at
# all, fails: no import list is not a static program.
expect_only_system_imports() {
    local name=$1 program=$2 dump imports dll foreign=()
    local system_dir="${WINEPREFIX:-$HOME/.wine}/drive_c/windows/system32"
    if [ ! -d "$system_dir" ]; then
        fail "$name" "no Wine system folder at $system_dir"
        return
    fi
    if ! dump=$(x86_64-w64-mingw32-objdump -p "$program" 2>&1); then
        fail "$name" "objdump cannot read $program: $dump"
        return
    fi
    imports=$(sed -n 's/^\tDLL Name: //p' <<<"$dump")
    if [ -z "$imports" ]; then
        fail "$name" "no imports read from $program"
        return
    fi
    for dll in $imports; do
        [ -n "$(find "$system_dir" -maxdepth 1 -iname "$dll" -print -quit)" ] || foreign+=("$dll")
    done
    if [ ${#foreign[@]} -eq 0 ]; then pass "$name"; else fail "$name" "imports ${foreign[*]}, not in $system_dir"; fi
}
