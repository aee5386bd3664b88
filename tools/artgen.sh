#!/usr/bin/env bash
# Regenerates the skin images in resources/ with tools/artgen (gravlin_artgen).
#   tools/artgen.sh [preview folder]   also writes two check pictures there (not shipped)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${GRAVLIN_BUILD_DIR:-build}/artgen
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DGRAVLIN_TESTS=OFF -DGRAVLIN_BENCH=OFF >/dev/null
cmake --build "$build" --target gravlin_artgen -j"$(nproc)"
if [ $# -ge 1 ]; then
  "$build/tools/artgen/gravlin_artgen" resources/Inter.ttf resources --preview "$1"
else
  "$build/tools/artgen/gravlin_artgen" resources/Inter.ttf resources
fi
echo "resources/: skin images regenerated"
