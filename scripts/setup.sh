#!/usr/bin/env bash
# Installs what building, running and testing Pictavine needs (Debian 12, as root or via sudo).
set -euo pipefail
PACKAGES=(
  g++ cmake ninja-build pkg-config
  libsdl2-dev libspng-dev zlib1g-dev libjpeg62-turbo-dev libgif-dev libfreetype-dev fonts-dejavu-core
  libx11-dev libxext-dev
  libgtest-dev libbenchmark-dev clang-format
  zenity xdg-utils
  xvfb xauth xdotool imagemagick x11-utils
  desktop-file-utils appstream
  # The fuzz targets: clang with libFuzzer and its sanitizer runtimes.
  clang libclang-rt-14-dev
  # The Windows build: the cross compiler, zlib for it, nasm for libjpeg-turbo's
  # SIMD, dpkg-dev to unpack Debian's sources, and Wine to test it.
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev nasm dpkg-dev wine wine64 unzip
)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
