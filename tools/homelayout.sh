#!/usr/bin/env bash
# Lays out the home folder BUILD/home from the build's converted copy of the
# shipped data, BUILD/shipped, keeping what the user changed there; the
# record of what it put there is BUILD/home.base (tools/homelayout.cpp).
# Usage: tools/homelayout.sh BUILD
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: $0 BUILD" >&2
  exit 2
fi
build=$1
exec "$build/data/tvx_homelayout" "$build/shipped" "$build/home" "$build/home.base"
