#!/usr/bin/env bash
# Installs what is missing, builds, starts the local demo services and runs the
# client against them: the window when there is a display, otherwise a headless
# demo search with the command-line tool. Extra arguments replace the keyword.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"${JOBS:-2}"

bin=build/bin
# The client's 8-bit code page follows the locale; a Chinese keyword needs one that holds it.
[ "$(locale charmap 2>/dev/null)" = UTF-8 ] || export LC_ALL=C.UTF-8
roots=$(mktemp)
"$bin/tallowfen-demo-services" >"$roots" &
demo=$!
trap 'kill $demo 2>/dev/null || true; rm -f "$roots"' EXIT
for _ in $(seq 100); do [ -s "$roots" ] && break; sleep 0.1; done
root_of() { grep -o "\"$1\": *\"[^\"]*\"" "$roots" | head -1 | sed 's/.*: *"\(.*\)"/\1/'; }
export TALLOWFEN_SITE_URL=$(root_of site)
export TALLOWFEN_ACCOUNT_URL=$(root_of account)
export TALLOWFEN_UPDATE_URL=$(root_of update)
export TALLOWFEN_FORUM_URL=$(root_of forum)
echo "demo services: site $TALLOWFEN_SITE_URL, account $TALLOWFEN_ACCOUNT_URL," \
     "update $TALLOWFEN_UPDATE_URL, forum $TALLOWFEN_FORUM_URL"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  "$bin/tallowfen"
else
  keyword=${*:-电影}
  echo "no display: a headless demo search for \"$keyword\""
  "$bin/tallowfen-cli" search --pages first "$keyword"
fi
