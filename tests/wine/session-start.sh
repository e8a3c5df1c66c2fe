#!/usr/bin/env bash
# Starts the Wine session of one test run: a prefix copied from the build tree's template, one Xvfb
# and one persistent wineserver. Every Windows test of the run shares them, so program starts are
# cheap and processes that meet through named objects always meet on the same server.
# Usage: session-start.sh STATE_DIR        (writes STATE_DIR/session.env and STATE_DIR/pids)
set -euo pipefail
state=$(realpath -m "$1")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine-env.sh"

mkdir -p "$state"
# A session left over from a run that was killed would hold the display and the server.
[ -f "$state/session.env" ] && "$here/session-stop.sh" "$state" || true

template="$state/../template"
if [ ! -f "$template/.complete" ]; then
  rm -rf "$template"
  mkdir -p "$template"
  export WINEPREFIX="$template"
  # Mono and Gecko installers would otherwise pop up; nothing here needs them.
  WINEDLLOVERRIDES="mscoree,mshtml=" "$WINE" wineboot -i >"$state/template.log" 2>&1
  # Without Managed=N every dialog takes two seconds to close.
  "$WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >>"$state/template.log" 2>&1
  "$WINESERVER" -w
  # A new prefix has no fonts; dialogs would be laid out with substitutes.
  mkdir -p "$template/drive_c/windows/Fonts"
  cp -f /usr/share/wine/fonts/* "$template/drive_c/windows/Fonts/" 2>/dev/null || true
  touch "$template/.complete"
fi

prefix="$state/prefix"
rm -rf "$prefix"
cp -a "$template" "$prefix"

# Xvfb tells us the display it chose through fd 3.
exec 3>"$state/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset >"$state/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 1 100); do [ -s "$state/display" ] && break; sleep 0.1; done
display=":$(head -n1 "$state/display")"

export WINEPREFIX="$prefix" DISPLAY="$display"
"$WINESERVER" -p >"$state/wineserver.log" 2>&1
server_pid=$(pgrep -n -f "^$WINESERVER -p" || true)

# Bring up the prefix's services now so tests do not pay for it and do not inherit them.
"$WINE" cmd /c exit >"$state/boot.log" 2>&1 </dev/null || true

cat > "$state/session.env" <<ENV
export WINEPREFIX='$prefix'
export DISPLAY='$display'
ENV
printf '%s\n' "$xvfb_pid" ${server_pid:+"$server_pid"} > "$state/pids"
echo "wine session: prefix $prefix, display $display"
