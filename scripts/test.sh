#!/usr/bin/env bash
# The whole test suite: makes the machine ready, builds every target (native, Windows x64, Windows x86)
# and runs the native tests and then the Windows tests under Wine. Ends with CTest's summary.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

./scripts/setup.sh || exit 1
./scripts/build.sh || exit 1

status=0
ctest --preset native || status=1
ctest --preset windows-x64 || status=1
exit $status
