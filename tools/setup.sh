#!/usr/bin/env bash
# Installs what the build needs (Debian packages only) and configures build/.
set -euo pipefail
cd "$(dirname "$0")/.."

# Besides the build's own: the programs the tests and scripts start
# (make under cmake; xvfb-run and xauth, openbox, xdotool for clicks and
# keys, xprop and xwininfo of x11-utils for the window manager's view).
PKGS=(cmake make g++ libgtest-dev qt6-base-dev qt6-translations-l10n fonts-ipafont-gothic xvfb xauth openbox xdotool
      x11-utils)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q || true
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" ${CMAKE_ARGS:-}
cmake --build "$BUILD_DIR" -j "$(nproc)"
