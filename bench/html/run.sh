#!/usr/bin/env bash
# Builds the HTML parser benchmark (optimised, without tests or windows) and prints its
# figures. The saved pages are in pages/; make_pages.py wrote them.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${BUILD_DIR:-$root/build-bench}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALLOWFEN_BUILD_BENCH=ON \
  -DTALLOWFEN_BUILD_TESTS=OFF -DTALLOWFEN_WITH_QT=OFF >/dev/null
cmake --build "$build" -j"${JOBS:-2}" --target html_parser_bench
"$build/bin/html_parser_bench" "$here/pages"
