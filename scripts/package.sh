#!/usr/bin/env bash
# Builds the Debian package of Quiln (Release, without tests or benchmarks) and prints its path.
#   QUILN_BUILD_DIR  build folder (default build-package)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --if-missing
BUILD=${QUILN_BUILD_DIR:-build-package}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILN_BUILD_TESTS=OFF -DQUILN_BUILD_BENCH=OFF \
  ${QUILN_CMAKE_ARGS:-}
cmake --build "$BUILD"
(cd "$BUILD" && cpack -G DEB >/dev/null)
ls -1 "$(cd "$BUILD" && pwd)"/quiln_*.deb
