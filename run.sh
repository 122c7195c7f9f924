#!/usr/bin/env bash
# Installs what is missing, builds, starts the local demo services and runs the
# client against them: the window when there is a display, otherwise a headless
# demo (sign-in, then a search) with the command-line tool. Extra arguments replace
# the keyword of the headless search.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"${JOBS:-2}"

bin=build/bin
# The client's 8-bit code page follows the locale; a Chinese keyword needs one that holds it.
[ "$(locale charmap 2>/dev/null)" = UTF-8 ] || export LC_ALL=C.UTF-8
. scripts/demo-services.sh
trap stop_demo_services EXIT
start_demo_services

if [ -n "${DISPLAY:-}" ]; then
  echo "sign in with the demo account: user name demo, password demo123"
  "$bin/tallowfen"
else
  keyword=${*:-电影}
  echo "no display: the window cannot open here, so this is the headless demo instead"
  echo "signing in as demo (password demo123)"
  "$bin/tallowfen-cli" login demo demo123
  echo "searching for \"$keyword\""
  "$bin/tallowfen-cli" search --pages first "$keyword"
fi
