#!/usr/bin/env bash
# Runs a command on a virtual X display (Xvfb) with a window manager, so
# windows get their title bars. Usage: tools/xvfb-session.sh COMMAND [ARG...]
# XVFB_SESSION_NO_WM=1 leaves the window manager out.
set -euo pipefail
# A program it needs and does not find is named (tools/setup.sh installs them).
need() {
  command -v "$1" >/dev/null 2>&1 || { echo "xvfb-session.sh: $1 is not installed (tools/setup.sh installs it)" >&2; exit 127; }
}
if [ -z "${XVFB_SESSION_INNER:-}" ]; then
  need xvfb-run
  need xauth
  export XVFB_SESSION_INNER=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
if [ -z "${XVFB_SESSION_NO_WM:-}" ]; then
  need openbox
  openbox >/dev/null 2>&1 &
  wm=$!
  trap 'kill "$wm" 2>/dev/null || true' EXIT
  sleep 0.5
fi
"$@"
