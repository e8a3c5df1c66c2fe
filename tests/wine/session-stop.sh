#!/usr/bin/env bash
# Ends everything that session-start.sh started, by process id, even after a hung or failed test.
# Usage: session-stop.sh STATE_DIR
set -uo pipefail
state=$(realpath -m "$1")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine-env.sh"
[ -f "$state/session.env" ] || exit 0
source "$state/session.env"
# Ends every Wine process of this prefix, then the server itself.
"$WINESERVER" -k >/dev/null 2>&1 || true
if [ -f "$state/pids" ]; then
  while read -r pid; do
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
  done < "$state/pids"
  sleep 0.2
  while read -r pid; do
    [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null
  done < "$state/pids"
fi
rm -f "$state/session.env" "$state/pids" "$state/display"
echo "wine session ended"
