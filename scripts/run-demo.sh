#!/usr/bin/env bash
# Builds Quiln and starts it on the demo site in demo-site/, creating the site on first use with
# `quiln-admin create-site --demo`, which generates every user's password and shows it only then.
# Installs the system packages first when any is missing.
#   QUILN_BUILD_DIR  build folder (default build/; an existing one keeps its configuration)
#   QUILN_CMAKE_ARGS extra arguments for a first configure
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run-demo.sh: Quiln is a desktop program and needs a display; DISPLAY and WAYLAND_DISPLAY are both empty." >&2
  echo "Run it from a desktop session (or under xvfb-run to try it without one)." >&2
  exit 1
fi
scripts/install-deps.sh --if-missing
BUILD=${QUILN_BUILD_DIR:-build}
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  # shellcheck disable=SC2086  # QUILN_CMAKE_ARGS is a list of arguments
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${QUILN_CMAKE_ARGS:-}
fi
cmake --build "$BUILD" --target quiln quiln-admin
BUILD=$(cd "$BUILD" && pwd)
ADMIN="$BUILD/tools/admin/quiln-admin"
SITE=demo-site

if [ ! -e "$SITE" ]; then
  echo "Creating the demo site in $SITE/ ..."
  "$ADMIN" create-site --demo "$SITE"
  echo
  echo "Log in as ADMIN (every right) with its password above; the other users have fewer rights."
  echo "The passwords are shown only this once: note them now."
  echo
else
  echo "Using the demo site in $SITE/. Its passwords were shown once, when it was created."
  echo "To start afresh with new passwords: rm -rf $SITE and run this script again."
  echo
fi

if [ ! -f "$SITE/QUILN.INI" ]; then
  echo "run-demo.sh: $SITE/ holds no QUILN.INI; remove the folder to create the site again." >&2
  exit 1
fi
# The working folder is the site: its BitMaps and sounds folders hold the main picture and sounds.
cd "$SITE"
# The demo's scale indicator: a simulator on a pseudo-terminal, linked where [Comm] Device#2 points.
"$ADMIN" scale-sim --settings QUILN.INI --scale 2 --link scale2 --noise >/dev/null &
SIM=$!
trap 'kill "$SIM" 2>/dev/null' EXIT
"$BUILD/shell/quiln" QUILN.INI
