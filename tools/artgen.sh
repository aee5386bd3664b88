#!/usr/bin/env bash
# Regenerates the skin images in resources/ with the artwork generator (tools/artgen).
#   tools/artgen.sh [preview folder]
# With a folder, it also writes two check pictures there (preview_off.png, preview_lit.png:
# the panel with knobs and buttons in place); they are not part of the skin.
# GRAVLIN_ARTGEN_BUILD names the build directory to use (default build/artgen).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${GRAVLIN_ARTGEN_BUILD:-build/artgen}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DGRAVLIN_TESTS=OFF -DGRAVLIN_BENCH=OFF >/dev/null
fi
cmake --build "$build" --target gravlin_artgen -j"$(nproc)"
gen="$build/tools/artgen/gravlin_artgen"
if [ $# -ge 1 ]; then
  "$gen" resources/Inter.ttf resources --preview "$1"
else
  "$gen" resources/Inter.ttf resources
fi
echo "resources/: skin images regenerated; commit them with the generator's sources"
