#!/usr/bin/env bash
# Starts a private X server and session bus, then lets atspi_walk.py start the
# viewer and read it through the accessibility bus.
# Usage: run_atspi.sh FWLOGVIEW DISPLAY_NUMBER WALKER
set -uo pipefail
viewer=$1 display=$2 walker=$3

skip() { echo "SKIPPED: $*"; exit 77; }
# The system's python has the accessibility bindings; a python earlier in PATH may not.
python=/usr/bin/python3
command -v Xvfb >/dev/null || skip "Xvfb is not installed"
command -v dbus-run-session >/dev/null || skip "dbus-run-session is not installed"
command -v xdotool >/dev/null || skip "xdotool is not installed"
"$python" -c 'import pyatspi' 2>/dev/null || skip "python3-pyatspi is not installed"

# The next free display from the given one: a lock file says a server holds it.
while [ -e "/tmp/.X${display}-lock" ]; do display=$((display + 1)); done

work=$(mktemp -d)
trap 'kill "$xpid" 2>/dev/null; wait "$xpid" 2>/dev/null; rm -rf "$work"' EXIT
Xvfb ":$display" -screen 0 1600x1200x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xpid=$!
for _ in $(seq 100); do
  DISPLAY=":$display" xdotool getdisplaygeometry >/dev/null 2>&1 && break
  kill -0 "$xpid" 2>/dev/null || skip "Xvfb did not start: $(tail -1 "$work/xvfb.log")"
  sleep 0.1
done
DISPLAY=":$display" xdotool getdisplaygeometry >/dev/null 2>&1 || skip "Xvfb did not answer on :$display"

export DISPLAY=":$display" QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 NO_AT_BRIDGE=0
unset WAYLAND_DISPLAY
dbus-run-session -- "$python" "$walker" "$viewer" "$work"
status=$?
[ "$status" -eq 127 ] && skip "the session bus did not start"
exit "$status"
