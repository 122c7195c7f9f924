#!/usr/bin/env bash
# Runs the client on a virtual display (Xvfb) against the local demo services, signs
# in with the demo account by itself (xdotool types demo / demo123 and presses Enter),
# searches (xdotool types the keyword, SEARCH_KEYWORD or 电影, into the search box and
# presses Enter) and saves three pictures: docs/login-dialog.png (the dialog with the
# credentials typed in), docs/main-window.png (the main window after signing in) and
# docs/result-list.png (the window with the search's results listed).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"${JOBS:-2}" --target tallowfen tallowfen-demo-services
[ "$(locale charmap 2>/dev/null)" = UTF-8 ] || export LC_ALL=C.UTF-8

work=$(mktemp -d)
xvfb_pid=
client_pid=
. scripts/demo-services.sh
finish() {
  [ -z "$client_pid" ] || kill "$client_pid" 2>/dev/null || true
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  stop_demo_services
  rm -rf "$work"
}
trap finish EXIT
start_demo_services

# A display of its own; Xvfb tells its number once it accepts clients.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM

# A copy of the client in a folder of its own: no remembered credentials from earlier runs.
cp build/bin/tallowfen "$work/"
"$work/tallowfen" >"$work/client.log" 2>&1 &
client_pid=$!

wait_for_window() {   # name; prints the window id
  for _ in $(seq 200); do
    if id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1) && [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    sleep 0.1
  done
  echo "no window \"$1\" appeared; the client said:" >&2
  cat "$work/client.log" >&2
  return 1
}

dialog=$(wait_for_window "登录")
sleep 0.5
xdotool windowfocus --sync "$dialog"
xdotool type --delay 30 demo
xdotool key Tab
xdotool type --delay 30 demo123
sleep 0.3
mkdir -p docs
import -window "$dialog" docs/login-dialog.png
xdotool key Return

main=$(wait_for_window "Tallowfen")
# Signed in once the dialog has gone.
for _ in $(seq 100); do
  xdotool search --onlyvisible --name "^登录\$" >/dev/null 2>&1 || break
  sleep 0.1
done
sleep 1
import -window "$main" docs/main-window.png

# The search box lies at (35, 45) in the window.
xdotool mousemove --window "$main" 200 60 click 1
sleep 0.3
xdotool type --delay 50 "${SEARCH_KEYWORD:-电影}"
xdotool key Return
# The first pass ends when the loading panel has gone; the demo answers within a second.
sleep 3
xdotool mousemove --window "$main" 900 600
sleep 0.5
import -window "$main" docs/result-list.png
echo "saved docs/login-dialog.png, docs/main-window.png and docs/result-list.png"
