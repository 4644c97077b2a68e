#!/usr/bin/env bash
# Sets up and builds, lays out a home folder in build/home/ and starts the program there.
set -euo pipefail
cd "$(dirname "$0")"
./tools/setup.sh
# The build converts the shipped data into build/shipped/ (Shift-JIS, CR LF
# line ends: data/CMakeLists.txt). The home folder gets what is missing or
# new there and keeps what the user changed; a newer shipped version of a
# changed file goes beside it as "<name>.shipped" (tools/homelayout.sh,
# with its record of what it put there in build/home.base/).
HOME_DIR=build/home
./tools/homelayout.sh build
if [ ! -x build/gui/talvex ]; then
  echo "talvex: the GUI program is not built yet; only the libraries and their tests are." >&2
  exit 1
fi
# The program's folder is its home folder: start it through a link there.
ln -sf ../gui/talvex "$HOME_DIR/talvex"
cd "$HOME_DIR"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: no display (DISPLAY and WAYLAND_DISPLAY unset): starting talvex on a virtual X display (Xvfb)" >&2
  exec ../../tools/xvfb-session.sh ./talvex "$@"
fi
exec ./talvex "$@"
