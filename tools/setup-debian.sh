#!/usr/bin/env bash
# Installs everything Gravlin needs to build, test and benchmark on Debian 12.
# Works as root or through sudo; returns quickly when everything is already installed.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  juce-modules-source
  libx11-dev libxext-dev libxcursor-dev libxinerama-dev libxrandr-dev libxrender-dev libxcomposite-dev
  # GUI tests: key presses and clicks as a user's (XTest)
  libxtst-dev
  libfreetype-dev libfontconfig1-dev libpng-dev libjpeg-dev zlib1g-dev
  # the text of a key press from its key symbol, in any locale
  libxkbcommon-dev
  libasound2-dev libcurl4-openssl-dev
  fonts-inter xvfb xauth binutils python3
  # GUI tests: the desktop settings program that JUCE would ask when an editor opens (it must not run)
  libglib2.0-bin
  clang-format
  # benchmark only: peer LV2 compressors measured beside the engine (gravlin_peers_bench)
  liblilv-dev lsp-plugins-lv2 calf-plugins
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  SUDO=()
else
  SUDO=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -qq
"${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
