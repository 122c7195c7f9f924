#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the full suite, the core
# suites again under AddressSanitizer + UndefinedBehaviorSanitizer (with the fuzzers,
# built by clang), and the threaded suites under ThreadSanitizer.
# Set TALLOWFEN_FUZZ_SECONDS for longer fuzzing runs.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh

jobs=${JOBS:-2}
fuzz_seconds=${TALLOWFEN_FUZZ_SECONDS:-5}

echo "== build and test (gcc)"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

echo "== core tests under AddressSanitizer + UndefinedBehaviorSanitizer (clang, with fuzzers)"
CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DTALLOWFEN_WITH_QT=OFF -DTALLOWFEN_SANITIZE=address,undefined \
  -DTALLOWFEN_FUZZ=ON -DTALLOWFEN_FUZZ_SECONDS="$fuzz_seconds" >/dev/null
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs" -L 'core|fuzz'

echo "== threaded tests under ThreadSanitizer (gcc)"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DTALLOWFEN_WITH_QT=OFF -DTALLOWFEN_SANITIZE=thread >/dev/null
cmake --build build-tsan -j"$jobs"
# ThreadSanitizer maps memory at fixed places; a randomised layout can collide with them.
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  setarch "$(uname -m)" -R ctest --test-dir build-tsan --output-on-failure -j"$jobs" -L threaded
echo "== all tests passed"
