#!/usr/bin/env bash
# Builds and runs the update installation benchmark (release build, own folder) and prints its figures.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD_DIR:-$root/build-bench}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALLOWFEN_WITH_QT=OFF \
  -DTALLOWFEN_BUILD_TESTS=OFF -DTALLOWFEN_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j"${JOBS:-2}" --target update_bench
"$build/bin/update_bench"
