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
  SUDO=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "setup.sh: these packages are missing: ${missing[*]}" >&2
      echo "setup.sh: there is no sudo to install them; as root, run:" >&2
      echo "  apt-get install -y --no-install-recommends ${missing[*]}" >&2
      exit 1
    fi
    SUDO=(sudo)
  fi
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${SUDO[@]}" apt-get update -q || true
  if ! "${SUDO[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"; then
    echo "setup.sh: could not install: ${missing[*]}; as root, run:" >&2
    echo "  apt-get install -y --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
fi

BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" ${CMAKE_ARGS:-}
cmake --build "$BUILD_DIR" -j "$(nproc)"
