#!/usr/bin/env bash
# Sets up and builds, lays out a home folder in build/home/ and starts the program there.
set -euo pipefail
cd "$(dirname "$0")"
./tools/setup.sh
HOME_DIR=build/home
mkdir -p "$HOME_DIR"
cmake --build build --target tvx_home 2>/dev/null || true
if [ ! -x build/gui/talvex ]; then
  echo "talvex: the GUI program is not built yet; the libraries and their tests are." >&2
  exit 1
fi
cd "$HOME_DIR"
exec ../gui/talvex "$@"
