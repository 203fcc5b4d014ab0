#!/usr/bin/env bash
# Cross-builds the Windows program and its ZIP (Debian 12, mingw-w64):
#   build_windows.sh [DIR] [extra cmake arguments]
# DIR defaults to build-win/release. The libraries it needs are built once
# into build-win/deps from Debian's sources (scripts/windows_deps.sh); the test
# list is read by running the tests under Wine, in the prefix build-win/wine.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="${1:-$root/build-win/release}"
[ $# -gt 0 ] && shift
deps="$root/build-win/deps"
bash "$root/scripts/windows_deps.sh" "$deps"
export PICTAVINE_WIN_DEPS="$deps"
export WINEPREFIX="${WINEPREFIX:-$root/build-win/wine}" WINEDEBUG="${WINEDEBUG:--all}" WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DPICTAVINE_WIN_DEPS="$deps" "$@" > /dev/null
cmake --build "$dir" --parallel "$(nproc)"
(cd "$dir" && cpack -G ZIP > /dev/null)
echo "Windows program: $dir/pictavine.exe; ZIP: $(ls "$dir"/pictavine-*-windows-x86_64.zip)"
