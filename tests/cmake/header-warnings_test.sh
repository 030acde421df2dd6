#!/usr/bin/env bash
# The library's headers as another project includes them: with -I (not as system headers, whose
# warnings the compiler hides), as <vorlan/Name.h> and as "Name.h", with <windows.h> before or
# after them, with and without UNICODE. Any warning under -Wall -Wextra -Wshadow fails.
#   header-warnings_test.sh COMPILER INCLUDE_DIR...   (the library's include folders)
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
. "$ROOT/tests/support/shell-support.sh"
compiler=$1
shift
fresh_work_dirs

includes=()
headers=()
for dir in "$@"; do
    includes+=("-I$dir")
    if [ -d "$dir/vorlan" ]; then
        for header in "$dir"/vorlan/*.h; do headers+=("$(basename "$header")"); done
    fi
done
if [ ${#headers[@]} -eq 0 ]; then
    fail vorlan-folder "no include folder among '$*' holds vorlan/*.h"
    finish
    exit
fi
pass vorlan-folder

{
    echo '#include <windows.h>'
    printf '#include <vorlan/%s>\n' "${headers[@]}"
} >"$work/prefixed.cpp"
{
    printf '#include "%s"\n' "${headers[@]}"
    echo '#include <windows.h>'
} >"$work/plain.cpp"

# Compiles one file; passes when the compiler says nothing at all.
expect_silent_compile() {
    local name=$1 source=$2 said
    shift 2
    said=$("$compiler" -std=c++17 -Wall -Wextra -Wshadow -fsyntax-only "${includes[@]}" "$@" "$source" 2>&1)
    if [ $? = 0 ] && [ -z "$said" ]; then
        pass "$name"
    else
        fail "$name" "$(grep -m 20 -E 'warning|error' <<<"$said")"
    fi
}
expect_silent_compile prefixed-after-windows "$work/prefixed.cpp"
expect_silent_compile plain-before-windows-unicode "$work/plain.cpp" -DUNICODE -D_UNICODE
finish
