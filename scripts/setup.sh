#!/usr/bin/env bash
# Installs what Pictavine needs, by purpose (Debian 12, as root or via sudo):
#   setup.sh run    building and running the program (the default; scripts/run.sh)
#   setup.sh test   all of that and everything the whole test suite needs (scripts/test.sh)
#   setup.sh GROUP  one group below, by name
# Only packages not installed yet are fetched.
set -euo pipefail

# ---- Package groups: one group a line ----
build=(g++ cmake ninja-build pkg-config)
libraries=(libsdl2-dev libspng-dev zlib1g-dev libjpeg62-turbo-dev libgif-dev libfreetype-dev libx11-dev libxext-dev)
runtime=(fonts-dejavu-core zenity xdg-utils)
unit_tests=(libgtest-dev clang-format)
window_tests=(xvfb xauth xdotool imagemagick x11-utils)
package_check=(dpkg-dev desktop-file-utils appstream lintian man-db)
# The Windows build: the cross compiler, zlib for it, nasm for libjpeg-turbo's
# SIMD, dpkg-dev to unpack Debian's sources, and Wine to test it.
windows=(g++-mingw-w64-x86-64-posix libz-mingw-w64-dev nasm dpkg-dev wine wine64 unzip)
bench=(libbenchmark-dev)
# The fuzz targets: clang with libFuzzer and its sanitizer runtimes.
fuzz=(clang libclang-rt-14-dev)
# The web build: Emscripten, and Chromium to test the page in.
web=(emscripten chromium)

# ---- Purposes: the groups each one needs ----
run=(build libraries runtime)
test=(build libraries runtime unit_tests window_tests package_check windows bench fuzz web)

all_groups=(build libraries runtime unit_tests window_tests package_check windows bench fuzz web)

groups=()
for purpose in "${@:-run}"; do
  case "$purpose" in
    run | test)
      declare -n list="$purpose"
      groups+=("${list[@]}")
      unset -n list
      ;;
    *)
      [[ " ${all_groups[*]} " == *" $purpose "* ]] || { echo "setup.sh: no purpose or group '$purpose'" >&2; exit 2; }
      groups+=("$purpose")
      ;;
  esac
done
packages=()
for g in "${groups[@]}"; do
  declare -n list="$g"
  packages+=("${list[@]}")
  unset -n list
done

missing=()
for p in $(printf '%s\n' "${packages[@]}" | sort -u); do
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
