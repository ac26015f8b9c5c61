#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running Quillo need.
# Safe to run again: it installs only what is missing.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config git ccache
  libsdl2-dev zlib1g-dev libpng-dev libjpeg62-turbo-dev libogg-dev libvorbis-dev
  libfreetype-dev libfontconfig-dev fonts-ipafont-gothic fonts-dejavu-core libhwy-dev libpixman-1-dev
  libavcodec-dev libavutil-dev  # MPEG Layer-3 and GSM in WAVE; the tests use its MP3 and GSM encoders
  libgtest-dev libgmock-dev libbenchmark-dev
  liblua5.4-dev  # only the script speed benchmark, which sets the scripts beside Lua
  vorbis-tools  # oggdec, the sound benchmark's peer decoder
  xvfb xdotool
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
