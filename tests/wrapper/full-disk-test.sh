#!/usr/bin/env bash
# Runs a full-disk case of a test program (by default setup_test's) with its small folder on a 4 KiB
# file system, so that writing the package fails part-way.
set -euo pipefail
test_exe=$1
case_name=${2:-DISABLED_FullDiskTest.WritingThePackageFailsCleanly}
mnt=$(mktemp -d /tmp/vorlan-full-disk.XXXXXX)
out=$(mktemp)
cleanup() { umount "$mnt" 2>/dev/null || true; rmdir "$mnt" 2>/dev/null || true; rm -f "$out"; }
trap cleanup EXIT
mount -t tmpfs -o size=4k tmpfs "$mnt"
VORLAN_SMALL_TMP="$(winepath -w "$mnt")" wine "$test_exe" --gtest_filter="$case_name" \
    --gtest_also_run_disabled_tests </dev/null | tee "$out"
# A filter that matches nothing runs nothing and still succeeds: the case must really have run.
if ! grep -qF "[       OK ] $case_name" "$out"; then
    echo "full-disk-test: $case_name did not run and pass" >&2
    exit 1
fi
