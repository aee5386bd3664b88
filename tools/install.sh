#!/usr/bin/env bash
# Installs the dependencies, builds the Gravlin plug-in in release mode (the plug-in alone:
# tests and benchmarks are built by tools/test.sh) and installs it into ~/.clap, where CLAP
# hosts look for it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup-debian.sh

build=${GRAVLIN_BUILD_DIR:-build}/release
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j"$(nproc)" --target gravlin_plugin

plugin=$(find "$build" -name 'Gravlin.clap' -type f | head -n 1)
if [ -z "$plugin" ]; then
  echo "The build made no Gravlin.clap; nothing was installed." >&2
  exit 1
fi
mkdir -p "$HOME/.clap"
install -m 0755 "$plugin" "$HOME/.clap/Gravlin.clap"
echo "Installed $HOME/.clap/Gravlin.clap"
