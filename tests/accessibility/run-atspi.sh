#!/usr/bin/env bash
# The window read through a real AT-SPI client: qvhost on Xvfb (openbox as window manager) in a
# private D-Bus session, walked by atspi_walk.py. Skips (exit 77) only when the display cannot start.
set -uo pipefail
bindir=$1; here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d /tmp/qvatspi.XXXXXX)
wm=""
trap 'kill $wm "$xvfb" 2>/dev/null; rm -rf "$tmp"' EXIT
export HOME=$tmp/home XDG_CONFIG_HOME=$tmp/config XDG_DATA_HOME=$tmp/data XDG_RUNTIME_DIR=$tmp/run
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"
exec 3>"$tmp/display"
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp >"$tmp/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 50); do [ -s "$tmp/display" ] && break; sleep 0.1; done
if [ ! -s "$tmp/display" ]; then echo "atspi: skipped, the X display did not start: $(tail -1 "$tmp/xvfb.log")"; exit 77; fi
export DISPLAY=:$(head -1 "$tmp/display")
# A window manager gives the window the input focus, as on a desktop; keys go where the focus is.
openbox --sm-disable >"$tmp/wm.log" 2>&1 &
wm=$!
"$bindir/qvserver" init --demo --store "sqlite:$tmp/store.db" >/dev/null || { echo "atspi: cannot make the demo store"; exit 1; }
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 NO_AT_BRIDGE=0
timeout 120 dbus-run-session -- /usr/bin/python3 "$here/atspi_walk.py" "$bindir/qvhost" "sqlite:$tmp/store.db"
