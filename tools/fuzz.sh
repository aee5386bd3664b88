#!/usr/bin/env bash
# Builds the libFuzzer targets with Debian's clang, ASan and UBSan (JUCE included, in a build
# directory of their own) and runs each for a bounded time: no crash, no leak, no undefined
# behaviour. GRAVLIN_FUZZ_SECONDS sets the time per target (default 30).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${GRAVLIN_BUILD_DIR:-build}/fuzz
seconds=${GRAVLIN_FUZZ_SECONDS:-30}
jobs=${GRAVLIN_JOBS:-$(nproc)}
targets=(fuzz_state fuzz_text fuzz_preset)

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link \
  -DGRAVLIN_SANITIZE=address,undefined -DGRAVLIN_FUZZ=ON -DGRAVLIN_BENCH=OFF
cmake --build "$build" -j"$jobs" --target "${targets[@]}"

for target in "${targets[@]}"; do
  seeds=tests/fuzz/corpus/${target#fuzz_}
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  echo "== $target: ${seconds} s"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$build/tests/fuzz/$target" -max_total_time="$seconds" -rss_limit_mb=4096 -timeout=10 \
      -artifact_prefix="$build/$target-" "$corpus" "$seeds"
done
