#!/usr/bin/env bash
# Builds Gravlin and runs every test: the house format first, a sanitizer build (ASan + UBSan)
# of everything, bounded fuzzing runs, then the release build whose results close the run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup-debian.sh

# Format: fails fast, before anything is built.
bash tools/format.sh --check

jobs=$(nproc)
build=${GRAVLIN_BUILD_DIR:-build}
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# Sanitizers: every test, except those labelled nosan.
cmake -S . -B "$build/sanitize" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DGRAVLIN_SANITIZE=address,undefined -DGRAVLIN_BENCH=OFF
cmake --build "$build/sanitize" -j"$jobs"
ctest --test-dir "$build/sanitize" --output-on-failure -j"$jobs" -LE nosan

# Fuzzing: the state loader, the parameter text parsers and the preset reader, a bounded time each.
GRAVLIN_FUZZ_SECONDS=${GRAVLIN_FUZZ_SECONDS:-30} bash tools/fuzz.sh

# Release: everything; the benchmarks are built but not run.
cmake -S . -B "$build/release" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build/release" -j"$jobs"
ctest --test-dir "$build/release" --output-on-failure -j"$jobs"
