#!/usr/bin/env bash
# Makes the README's pictures in docs/images/ from the real program: builds quiln, quiln-admin and
# quiln_screenshots, which runs a first weighing and a report on a fresh demo site under a private X
# server (Xvfb), then trims each picture to its windows and shrinks it with ImageMagick.
# Installs the system packages first when any is missing (Xvfb, xdotool, at-spi2-core, ImageMagick
# are among them). Takes about a minute; look at the pictures before committing them.
#   QUILN_BUILD_DIR  build folder (default build/; an existing one keeps its configuration, which
#                    must build the tests: the end-to-end driver is part of them)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --if-missing
BUILD=${QUILN_BUILD_DIR:-build}
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$BUILD" --target quiln_screenshots
RAW=$(mktemp -d)
trap 'rm -rf "$RAW"' EXIT
"$BUILD/tools/screenshots/quiln_screenshots" "$RAW"
mkdir -p docs/images
for name in main weighing report; do
  # The X server's background is black and has no window manager: trimming it leaves the windows.
  convert "$RAW/$name.png" -trim +repage -resize '1000x1000>' -strip -colors 256 "docs/images/$name.png"
  echo "docs/images/$name.png: $(identify -format '%wx%h' "docs/images/$name.png"), $(du -k "docs/images/$name.png" | cut -f1) KB"
done
