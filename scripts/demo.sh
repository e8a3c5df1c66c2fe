#!/usr/bin/env bash
# The main job: make the machine ready, build everything, and show the product at work.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
./scripts/setup.sh
./scripts/build.sh
echo
echo "Deliverables:"
ls -l dist/windows-x64 dist/windows-x86 2>/dev/null || true
