#!/usr/bin/env bash
# A packager signs in this order: the package, then wraps it, then signs the setup program. With a
# throwaway self-signed certificate, osslsigncode accepts both signatures, the signed program still
# carries the signed package byte for byte, and it installs and removes the product under Wine.
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
. "$ROOT/tests/support/shell-support.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cp "$ROOT/tests/packages/simple.wxs" "$ROOT/tests/packages/hello.txt" "$work/"
(cd "$work" && wixl -o simple.msi simple.wxs)
code=$(product_code_of "$work/simple.msi")

openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Vorlan Test Signer" \
    -addext "extendedKeyUsage=codeSigning" -keyout "$work/key.pem" -out "$work/cert.pem" >/dev/null 2>&1
sign() {
    osslsigncode sign -certs "$work/cert.pem" -key "$work/key.pem" -h sha256 -n "Vorlan Sample" \
        -in "$1" -out "$2" >"$work/sign.log" 2>&1
}
verify() {
    osslsigncode verify -CAfile "$work/cert.pem" -in "$1" >"$work/verify.log" 2>&1
}

if sign "$work/simple.msi" "$work/signed.msi" && verify "$work/signed.msi"; then
    pass sign-package
else
    fail sign-package "$(cat "$work/sign.log" "$work/verify.log")"
fi
if "$ROOT/scripts/make-setup.sh" "$work/signed.msi" "$work/setup.exe" >"$work/wrap.log" 2>&1; then
    pass wrap
else
    fail wrap "$(cat "$work/wrap.log")"
fi
if sign "$work/setup.exe" "$work/signed-setup.exe" && verify "$work/signed-setup.exe"; then
    pass sign-program
else
    fail sign-program "$(cat "$work/sign.log" "$work/verify.log")"
fi
if carries "$work/signed-setup.exe" "$work/signed.msi" "$code"; then
    pass carries-signed-package
else
    fail carries-signed-package "the signed program does not carry the signed package and its product code"
fi
# The check must be able to fail: a program changed after signing is rejected.
cp "$work/signed-setup.exe" "$work/changed.exe"
printf 'X' | dd of="$work/changed.exe" bs=1 seek=4096 conv=notrunc 2>/dev/null
if verify "$work/changed.exe"; then fail verify-rejects-change "a changed program verified"; else pass verify-rejects-change; fi

expect_installs_and_removes "$work/signed-setup.exe"
finish
