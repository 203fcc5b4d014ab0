#!/usr/bin/env bash
# Draws the README's screenshot with the program itself: runs
# packaging/screenshot.script headless and writes packaging/screenshot.png.
#   screenshot.sh [BUILD_DIR]   (default: build, built when missing)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
[ -x "$build/pictavine" ] || bash "$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Release
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
cp "$root/packaging/screenshot.script" "$tmp/"
"$build/pictavine" --headless --workdir "$tmp/work" --script "$tmp/screenshot.script"
# Replaced whole: a run that fails leaves the old picture.
cp "$tmp/screenshot.png" "$root/packaging/screenshot.png.part"
mv "$root/packaging/screenshot.png.part" "$root/packaging/screenshot.png"
echo "packaging/screenshot.png: drawn"
