#!/usr/bin/env bash
# Runs one Windows program under the test run's Wine session (CTest's cross-compiling emulator).
# Outside a session (a test started by hand) it starts a private one and ends it afterwards.
# Output goes through files: Wine's service processes inherit pipes, and a reader that waits for the
# end of a pipe would wait for them.
# Usage: run.sh PROGRAM.exe [ARGS...]      (REFLOOM_WINE_STATE names the session's state folder)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine-env.sh"
state=$(realpath -m "${REFLOOM_WINE_STATE:?REFLOOM_WINE_STATE must name the Wine session folder}")

private=0
if [ ! -f "$state/session.env" ]; then
  state="$state/private.$$"
  "$here/session-start.sh" "$state" >/dev/null || exit 1
  private=1
fi
source "$state/session.env"

out=$(mktemp) err=$(mktemp)
"$WINE" "$@" >"$out" 2>"$err" </dev/null &
pid=$!
trap 'kill "$pid" 2>/dev/null' TERM INT
wait "$pid"
rc=$?
cat "$out"; cat "$err" >&2
rm -f "$out" "$err"
if [ $private -eq 1 ]; then "$here/session-stop.sh" "$state" >/dev/null; rm -rf "$state"; fi
exit $rc
