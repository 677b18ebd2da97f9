#!/usr/bin/env bash
# Installs every system package the project needs on a fresh Debian 12 machine.
# --if-missing: do nothing when all of them are already installed.
set -euo pipefail
PACKAGES=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev qt6-multimedia-dev
  libgl-dev libglx-dev libvulkan-dev
  libsodium-dev libgtest-dev libgmock-dev googletest libbenchmark-dev
  fonts-thai-tlwg fontconfig
  xvfb xauth xdotool x11-utils x11-xserver-utils imagemagick
  libdbd-xbase-perl perl
  sox
  qt6-svg-dev libwmf-dev libemf2svg-dev libcups2-dev libdeflate-dev poppler-utils
  libxlsxwriter-dev unzip
  printer-driver-cups-pdf
  at-spi2-core dbus-daemon
  help2man dpkg-dev file
)
if [ "${1:-}" = "--if-missing" ] && dpkg -s "${PACKAGES[@]}" >/dev/null 2>&1; then
  exit 0
fi
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${PACKAGES[@]}"
