#!/usr/bin/env bash
# Installs the Debian packages the game and its tests need. Safe to run again:
# apt-get runs only when something is missing. Works as root without a terminal.
# With --fuzz it adds what the fuzz targets need.
set -euo pipefail

packages=(
  cmake ninja-build pkg-config g++ ccache
  libgtest-dev libgmock-dev libbenchmark-dev
  libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri
  libsdl2-dev xvfb xauth x11-apps imagemagick xdotool
  libopenal-dev
  libfreetype-dev libfontconfig-dev fonts-liberation2 fonts-dejavu-core fonts-comic-neue
  libpng-dev zlib1g-dev libplist-dev libicu-dev
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev ffmpeg
  python3
)
# Fuzzing (scripts/fuzz.sh) also needs clang and its fuzzer runtime; the game
# and its tests do not.
if [ "${1:-}" = "--fuzz" ]; then
  packages+=(clang-14 libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo -n); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q </dev/null
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
