#!/usr/bin/env bash
# The result tiles, offscreen: 100 records of a page turned into laid-out tiles (goal
# <= 50 ms), and 1,000 tiles laid out again as after a category click (goal <= 300 ms);
# first the tiles alone, then through the main window's own handlers.
# Usage: bench/ui/run.sh [extra Google Benchmark options]
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake -S . -B build-bench-ui -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALLOWFEN_WITH_QT=ON \
  -DTALLOWFEN_BUILD_TESTS=OFF -DTALLOWFEN_BUILD_BENCH=ON >/dev/null
cmake --build build-bench-ui -j2 --target tile_bench result_list_bench >/dev/null
QT_QPA_PLATFORM=offscreen build-bench-ui/bin/tile_bench --benchmark_min_time=0.5 "$@"
QT_QPA_PLATFORM=offscreen build-bench-ui/bin/result_list_bench --benchmark_min_time=0.5 "$@"
