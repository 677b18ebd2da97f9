#!/usr/bin/env bash
# Builds everything and runs every test. Installs the system packages first when any is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --if-missing
BUILD=${QUILN_BUILD_DIR:-build}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${QUILN_CMAKE_ARGS:-}
cmake --build "$BUILD"
status=0
ctest --test-dir "$BUILD" --output-on-failure -j"$(nproc)" -LE e2e || status=1
# The end-to-end tests drive the program on a private X server without a window manager. Now and
# then (about one run in thirty on a loaded 2-core machine) the program used to stop receiving key
# events there: the driver took an X error that xdotool printed for a window and focused it. Until
# soaks show that gone, a failed end-to-end test runs once more; its first failure stays above.
if ! ctest --test-dir "$BUILD" --output-on-failure -L e2e; then
  echo "== end-to-end tests that failed, run once more:"
  ctest --test-dir "$BUILD" --output-on-failure --rerun-failed || status=1
fi
exit $status
