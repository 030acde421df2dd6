#!/usr/bin/env bash
# Runs a full-disk case of a test program (by default the one of setup_test) with VORLAN_SMALL_TMP
# naming a folder on a 4 KiB file system, so that writing there fails part-way.
# Usage: full-disk-test.sh TEST.exe [Suite.Case]
set -euo pipefail
test_exe=$1
case_name=${2:-DISABLED_FullDiskTest.WritingThePackageFailsCleanly}
mnt=$(mktemp -d /tmp/vorlan-full-disk.XXXXXX)
cleanup() { umount "$mnt" 2>/dev/null || true; rmdir "$mnt" 2>/dev/null || true; }
trap cleanup EXIT
mount -t tmpfs -o size=4k tmpfs "$mnt"
# The one case, judged like every GoogleTest program: it must run and pass.
VORLAN_SMALL_TMP="$(winepath -w "$mnt")" bash "$(dirname "$0")/../support/run-gtest.sh" wine "$test_exe" \
    --gtest_filter="$case_name" --gtest_also_run_disabled_tests </dev/null
