#!/usr/bin/env bash
# Sets up, builds and runs every test. Non-zero exit on any failure.
set -euo pipefail
cd "$(dirname "$0")"
./tools/setup.sh
BUILD_DIR=${BUILD_DIR:-build}
tools=$PWD/tools
cd "$BUILD_DIR"
status=0
ctest --output-on-failure -j "$(( $(nproc) > 4 ? 4 : $(nproc) ))" || status=$?
awk -f "$tools/skipped.awk" Testing/Temporary/LastTest.log
exit "$status"
