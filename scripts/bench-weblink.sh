#!/usr/bin/env bash
# Measures the export helper's upload against a minimal WinINet POST of the same bytes, both under
# Wine beside a local reference server, and its peak memory. Run after scripts/build.sh.
# Usage: scripts/bench-weblink.sh [ROUNDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=build/windows-x64
ninja -C "$build" upload_bench >/dev/null
winpath() { printf 'Z:%s' "$(realpath "$1" | tr / '\\')"; }
state=$build/wine/bench
tests/wine/session-start.sh "$state" >/dev/null
trap 'tests/wine/session-stop.sh "$state" >/dev/null' EXIT
REFLOOM_WEBLINK_EXE=$(winpath "$build/weblink/RZWebLink.exe") \
REFLOOM_BASELINE_EXE=$(winpath "$build/tests/bench/wininet_post.exe") \
REFLOOM_WINE_STATE=$state \
  tests/integration/with_server.sh build/native/server/refloom-server \
  tests/wine/run.sh "$build/tests/bench/upload_bench.exe" "${1:-5}"
