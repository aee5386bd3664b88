#!/usr/bin/env bash
# Builds Gravlin and runs every test: a sanitizer build (ASan + UBSan) first,
# then the release build whose results close the run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup-debian.sh

jobs=$(nproc)
build=${GRAVLIN_BUILD_DIR:-build}

# Sanitizers: the engine and everything that runs headless.
cmake -S . -B "$build/sanitize" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DGRAVLIN_SANITIZE=address,undefined -DGRAVLIN_BENCH=OFF ${GRAVLIN_SANITIZE_ARGS:--DGRAVLIN_ENGINE_ONLY=ON}
cmake --build "$build/sanitize" -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$build/sanitize" --output-on-failure -j"$jobs" -LE nosan

# Release: everything, benchmarks built but not run.
cmake -S . -B "$build/release" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build/release" -j"$jobs"
ctest --test-dir "$build/release" --output-on-failure -j"$jobs"
