#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (only the missing ones).
set -euo pipefail
pkgs=(
  build-essential cmake ninja-build pkg-config ccache git
  juce-modules-source juce-tools
  libflac-dev libvorbis-dev libogg-dev zlib1g-dev libcurl4-openssl-dev
  libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev
  libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev libgl-dev
  libboost-container-dev libboost-dev libzip-dev zipcmp zipmerge ziptool unzip zip
  fonts-inter
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xauth python3 python3-mido clang-19 libclang-rt-19-dev
  lame  # the tests encode their own MP3 fixtures (JUCE only decodes MP3)
  jackd2  # the standalone's JACK test runs a dummy JACK server
)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
