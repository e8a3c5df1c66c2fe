#!/usr/bin/env bash
# The main job: make the machine ready, build everything, start the reference web library with a
# demo account, store its address and the account for the current Wine user, and hand the sample
# reference file to RZWebLink.exe as a browser would after a download. What the message box says is
# printed; with REFLOOM_DEMO_ON_DESKTOP=1 (and a DISPLAY) the box appears on your desktop instead.
# Usage: scripts/demo.sh [REFERENCE_FILE]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
file=$(realpath "${1:-samples/sample-references.ris}")

./scripts/setup.sh
./scripts/build.sh >/dev/null
echo "Built: $(ls dist/windows-x64 dist/windows-x86 | tr '\n' ' ')"

build=build/windows-x64
state=$build/wine/demo
data=$(mktemp -d /tmp/refloom-demo.XXXXXX)
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  tests/wine/session-stop.sh "$state" >/dev/null 2>&1 || true
  rm -rf "$data"
}
trap cleanup EXIT

# A throwaway account on a throwaway library: its password is made up for this run.
email=demo@refloom.test
password=$(head -c 12 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 16)
build/native/server/refloom-server add-user --data "$data" --email "$email" --password "$password" >/dev/null
build/native/server/refloom-server serve --data "$data" --listen 127.0.0.1:0 --address-file "$data/address" \
  >"$data/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 1 100); do [ -s "$data/address" ] && break; sleep 0.05; done
address=$(cat "$data/address")
echo "Reference web library: $address (account $email)"

desktop_display=${DISPLAY:-}
tests/wine/session-start.sh "$state" >/dev/null
source tests/wine/wine-env.sh
source "$state/session.env"
"$WINE" "$build/tools/refloom-prefs.exe" server-address "$address"
REFLOOM_PASSWORD=$password "$WINE" "$build/tools/refloom-prefs.exe" credentials "$email"

echo "Uploading $(basename "$file") with RZWebLink.exe ..."
if [ "${REFLOOM_DEMO_ON_DESKTOP:-0}" = 1 ] && [ -n "$desktop_display" ]; then
  DISPLAY=$desktop_display "$WINE" "$build/weblink/RZWebLink.exe" "$file" </dev/null
else
  printf 'ok\n' > "$data/answers"
  "$WINE" "$build/tests/robot/robot.exe" --script "$data/answers" --log "$data/robot.log" --print --lenient \
    -- "$build/weblink/RZWebLink.exe" "$file" >"$data/shown.txt" 2>/dev/null </dev/null || true
  echo "The export helper said:"
  sed 's/^/    /' "$data/shown.txt"
fi
echo "The library of $email now holds $(curl -s "${address}admin/library/count?email=$email") references."
