#!/usr/bin/env bash
# Configures and builds the three targets. The native build comes first: the Windows tests start
# the reference server that it builds. Deliverables land in dist/windows-x64 and dist/windows-x86.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
for preset in native windows-x64 windows-x86; do
  [ -f "build/$preset/build.ninja" ] || cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
done
