#!/usr/bin/env bash
# Builds everything and runs every test under Wine. Installs what is missing first.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$ROOT/scripts/lib/common.sh"

ensure_packages
trap teardown EXIT
setup_display
setup_wine
configure_and_build

say "Running the tests"
cd "$BUILD_DIR"
set +e
# A filter that matches no test is a mistake, not a pass.
ctest --output-on-failure -j 2 --timeout 300 --no-tests=error "$@"
status=$?
set -e
exit $status
