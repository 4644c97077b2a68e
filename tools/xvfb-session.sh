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
  # Clients reach the display by its abstract socket: no /tmp/.X11-unix.
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten unix" "$0" "$@"
fi
if [ -z "${XVFB_SESSION_NO_WM:-}" ]; then
  need openbox
  # The window manager gets a home of its own (its log, its session), gone
  # with the display; the user's settings are neither read nor written.
  wm_home=$(mktemp -d "${TMPDIR:-/tmp}/xvfb-session-wm.XXXXXX")
  HOME=$wm_home XDG_CONFIG_HOME=$wm_home/.config XDG_CACHE_HOME=$wm_home/.cache \
    XDG_DATA_HOME=$wm_home/.local/share XDG_STATE_HOME=$wm_home/.local/state openbox >/dev/null 2>&1 &
  wm=$!
  trap 'kill "$wm" 2>/dev/null || true; wait "$wm" 2>/dev/null || true; rm -rf "$wm_home"' EXIT
  sleep 0.5
fi
"$@"
