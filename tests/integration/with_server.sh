#!/usr/bin/env bash
# Runs a command beside a reference web library server of its own: a fresh data folder, a free
# loopback port, the server address in REFLOOM_SERVER_ADDRESS. The server is ended by process id
# afterwards, however the command ended.
# Usage: with_server.sh SERVER_BINARY COMMAND [ARGS...]
set -uo pipefail
server=$1
shift
[ -x "$server" ] || { echo "with_server: no server binary at $server (build the native preset first)" >&2; exit 1; }

data=$(mktemp -d /tmp/refloom-server.XXXXXX)
"$server" serve --data "$data" --listen 127.0.0.1:0 --address-file "$data/address" >"$data/server.log" 2>&1 &
pid=$!
cleanup() {
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  rm -rf "$data"
}
trap cleanup EXIT
for _ in $(seq 1 100); do [ -s "$data/address" ] && break; sleep 0.05; done
if [ ! -s "$data/address" ]; then
  echo "with_server: the server did not start" >&2
  cat "$data/server.log" >&2
  exit 1
fi
export REFLOOM_SERVER_ADDRESS=$(cat "$data/address")
export REFLOOM_SERVER_DATA=$data
"$@"
status=$?
exit $status
