#!/usr/bin/env bash
# Builds Pictavine with Emscripten (Debian 12's emscripten):
#   build_web.sh [extra cmake arguments]
# gives
#   build-web/single/pictavine-node.js  the program under node, for scripted runs:
#       node --no-experimental-fetch build-web/single/pictavine-node.js --headless --script FILE
#   build-web/site/                     the page: the program on one thread and
#       with a thread pool (for cross-origin isolated pages), its data, the web
#       app manifest with the icon, and the service worker that starts it offline.
# The libraries it needs are built once into build-web/deps from Debian's
# sources (scripts/web_deps.sh).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/web_env.sh"
out="$root/build-web"
jobs="${PICTAVINE_JOBS:-$(nproc)}"
bash "$root/scripts/web_deps.sh" "$out/deps"
export PICTAVINE_WEB_DEPS="$out/deps"
for variant in single threads; do
  threads=OFF
  [ "$variant" = threads ] && threads=ON
  emcmake cmake -S "$root" -B "$out/$variant" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DPICTAVINE_WEB_DEPS="$out/deps" -DPICTAVINE_WEB_THREADS="$threads" "$@" > /dev/null
  # The tests run under node from the one-thread build; the threaded build is the page's alone.
  targets=()
  [ "$variant" = threads ] && targets=(--target pictavine_page)
  cmake --build "$out/$variant" --parallel "$jobs" "${targets[@]}"
done

# The site: our page, both programs with their data, the icon and the service worker.
site="$out/site"
rm -rf "$site" && mkdir -p "$site"
cp "$root"/web/index.html "$root"/web/pictavine-page.js "$root"/web/pictavine.css "$root"/web/manifest.webmanifest "$site/"
cp "$out"/single/pictavine.{js,wasm,data} "$site/"
cp "$out"/threads/pictavine-mt.{js,wasm,data} "$out"/threads/pictavine-mt.worker.js "$site/"
icons="$out/single/icons"
mkdir -p "$icons"
node --no-experimental-fetch "$out/single/pictavine_make_icons.js" "$icons"
for size in 128 256 512; do cp "$icons/$size.png" "$site/icon-$size.png"; done
files=$(cd "$site" && ls | sort | sed 's/.*/"&"/' | paste -sd, -)
version=$(cd "$site" && cat $(ls | sort) | sha256sum | cut -c1-16)
sed -e "s/@VERSION@/$version/" -e "s|@FILES@|\"./\",$files|" "$root/web/service-worker.js" > "$site/service-worker.js"
echo "node program: $out/single/pictavine-node.js; site: $site (serve it with scripts/serve_web.sh)"
