#!/usr/bin/env bash
# A whole search of 500 results (50 list pages) with tallowfen-cli against fetching
# the same count page and 50 list pages one after another with curl, in the same
# run on the local demo site; then what one list page costs in parsing and records.
# Usage: bench/search/run.sh [runs]
set -euo pipefail
cd "$(dirname "$0")/../.."
runs=${1:-7}
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALLOWFEN_WITH_QT=OFF \
  -DTALLOWFEN_BUILD_TESTS=OFF -DTALLOWFEN_BUILD_BENCH=ON >/dev/null
cmake --build build-bench -j2 --target tallowfen-cli tallowfen-demo-services search_page_bench >/dev/null
bin=build-bench/bin

roots=$(mktemp)
"$bin/tallowfen-demo-services" --catalogue-size 500 >"$roots" &
demo=$!
trap 'kill $demo 2>/dev/null || true; rm -f "$roots"' EXIT
for _ in $(seq 100); do [ -s "$roots" ] && break; sleep 0.1; done
site=$(grep -o '"site":"[^"]*"' "$roots" | cut -d'"' -f4)
account=$(grep -o '"account":"[^"]*"' "$roots" | cut -d'"' -f4)

now() { date +%s%N; }
ours=()
theirs=()
# One curl process fetching the 51 pages in order, a new connection for each.
curl_args=(--http1.0 -s -H "Connection: close" -o /dev/null "$site/s.php?w=&order=0")
for n in $(seq 50); do curl_args+=(-o /dev/null "$site/s.php?w=&order=0&page=$n"); done
for _ in $(seq "$runs"); do
  start=$(now)
  TALLOWFEN_SITE_URL=$site TALLOWFEN_ACCOUNT_URL=$account "$bin/tallowfen-cli" search --pages all "" >/tmp/tallowfen-bench-search.out
  ours+=($(( $(now) - start )))
  start=$(now)
  curl "${curl_args[@]}"
  theirs+=($(( $(now) - start )))
done
tail -1 /tmp/tallowfen-bench-search.out
median() { printf '%s\n' "$@" | sort -n | sed -n "$(( ($# + 1) / 2 ))p"; }
o=$(median "${ours[@]}")
t=$(median "${theirs[@]}")
awk -v o="$o" -v t="$t" 'BEGIN {
  printf "tallowfen-cli search --pages all (500 results): %.1f ms (median)\n", o / 1e6
  printf "curl, count page + 50 list pages:              %.1f ms (median)\n", t / 1e6
  printf "ratio ours/curl: %.2f (goal <= 1.2)\n", o / t }'
"$bin/search_page_bench" --benchmark_min_time=0.2
