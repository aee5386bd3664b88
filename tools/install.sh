#!/usr/bin/env bash
# Installs the dependencies, builds Gravlin in release mode and installs the
# CLAP plug-in into ~/.clap, where CLAP hosts look for it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup-debian.sh

build=${GRAVLIN_BUILD_DIR:-build}/release
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j"$(nproc)"

plugin=$(find "$build" -name 'Gravlin.clap' -type f | head -n 1)
if [ -n "$plugin" ]; then
  mkdir -p "$HOME/.clap"
  install -m 0755 "$plugin" "$HOME/.clap/Gravlin.clap"
  echo "Installed $HOME/.clap/Gravlin.clap"
else
  echo "Gravlin.clap is not part of this build yet; built the engine only."
fi
