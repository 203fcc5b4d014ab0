#!/usr/bin/env bash
# Builds with Emscripten, static, the picture and font libraries that the
# Linux build links: Debian's own source packages of exactly the versions
# installed here, Debian's patches applied, so that the browser's program
# decodes, draws and compresses as the Linux one does. zlib is built too:
# PNG files are byte-identical only when the same deflate writes them.
#
#   web_deps.sh PREFIX
#
# installs PREFIX/lib and PREFIX/include and keeps the sources beside it
# (PREFIX.src). A PREFIX built for the same versions and compiler is kept.
# The libraries are built once, with the atomics and bulk-memory features a
# program with a thread pool needs: the program on one thread links them too
# (they share no memory there), so both programs decode alike and the build
# costs one pass.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/web_env.sh"
prefix="$(mkdir -p "$1" && cd "$1" && pwd)"
src="$prefix.src"
toolchain=/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake
jobs="$(nproc)"

# The source package and version behind each library the Linux build links.
source_of() { dpkg-query -W -f='${source:Package}=${source:Version}' "$1"; }
packages=(
  "$(source_of zlib1g-dev)"
  "$(source_of libspng-dev)"
  "$(source_of libjpeg62-turbo-dev)"
  "$(source_of libgif-dev)"
  "$(source_of libfreetype-dev)"
)
stamp="${packages[*]} $(em++ --version | head -n 1) $(sha256sum "$0" | cut -c1-16)"
if [ -f "$prefix/.built" ] && [ "$(cat "$prefix/.built")" = "$stamp" ]; then
  exit 0
fi
rm -rf "$prefix" "$src"
mkdir -p "$prefix" "$src/apt/lists/partial" "$src/apt/cache/archives/partial" "$src/apt/parts"

# ---- Fetching -----------------------------------------------------------------
# A private apt state that knows the deb-src twins of the system's own entries:
# the system's package lists stay untouched. apt checks each .dsc against the
# signed archive index and dpkg-source each tarball against its .dsc.
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  sed -e 's/^Types:.*/Types: deb-src/' "$f" > "$src/apt/parts/$(basename "$f")"
done
if [ -f /etc/apt/sources.list ]; then
  sed -n -e 's/^deb \(.*\)/deb-src \1/p' /etc/apt/sources.list > "$src/apt/parts/sources.list"
fi
apt_opts=(
  -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$src/apt/parts"
  -o Dir::State::Lists="$src/apt/lists" -o Dir::Cache="$src/apt/cache"
  -o Debug::NoLocking=1 -o APT::Sandbox::User="$(id -un)"
)
apt-get "${apt_opts[@]}" update -qq
(cd "$src" && apt-get "${apt_opts[@]}" source -qq "${packages[@]}" > fetch.log 2>&1) || {
  cat "$src/fetch.log" >&2
  exit 1
}
unpacked() { find "$src" -maxdepth 1 -type d -name "$1-*" | head -n 1; }

# ---- Building -----------------------------------------------------------------
# Debian builds these libraries at -O2; so do we, with WebAssembly SIMD, which
# every browser the page is for runs.
build_libraries() {
  # Emscripten's own choice of emulator takes a flag this node refuses, and
  # the size checks that run a test program would read its exit code.
  local flags="$1"
  local out="$prefix"
  mkdir -p "$out/lib" "$out/include"

  cmake_lib() {
    local dir="$1"; shift
    local build="$dir/build-wasm"
    emcmake cmake -S "$dir" -B "$build" -G Ninja \
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_C_FLAGS="$flags" \
      -DCMAKE_INSTALL_PREFIX="$out" -DCMAKE_INSTALL_LIBDIR="$out/lib" -Wno-dev \
      -DCMAKE_CROSSCOMPILING_EMULATOR="node;--no-experimental-fetch" "$@" > "$build.configure.log" 2>&1 ||
      { cat "$build.configure.log" >&2; exit 1; }
    cmake --build "$build" --parallel "$jobs" > "$build.log" 2>&1 || { tail -n 40 "$build.log" >&2; exit 1; }
    cmake --install "$build" > /dev/null
  }

  # zlib's own configure script builds the static library alone.
  local z
  z="$(unpacked zlib)"
  rm -rf "$z.wasm" && cp -r "$z" "$z.wasm"
  (cd "$z.wasm" && CFLAGS="-O2 $flags" emconfigure ./configure --static --prefix="$out" > configure.log 2>&1 &&
    emmake make -j"$jobs" libz.a > build.log 2>&1) || { tail -n 40 "$z.wasm/build.log" >&2; exit 1; }
  cp "$z.wasm/libz.a" "$out/lib/"
  cp "$z.wasm/zlib.h" "$z.wasm/zconf.h" "$out/include/"

  # libspng's build stops without its shared library, which is dropped after.
  local zlib=(-DZLIB_LIBRARY="$out/lib/libz.a" -DZLIB_INCLUDE_DIR="$out/include")
  cmake_lib "$(unpacked libspng)" "${zlib[@]}" -DSPNG_SHARED=ON -DSPNG_STATIC=ON -DBUILD_EXAMPLES=OFF
  rm -f "$out"/lib/libspng.so* "$out"/lib/libspng.a

  # libjpeg-turbo's SIMD code is x86 and Arm assembly; its C code decodes to the same pixels.
  cmake_lib "$(unpacked libjpeg-turbo)" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF

  cmake_lib "$(unpacked freetype)" "${zlib[@]}" -DBUILD_SHARED_LIBS=OFF -DFT_REQUIRE_ZLIB=ON -DFT_DISABLE_HARFBUZZ=ON \
    -DFT_DISABLE_PNG=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_BROTLI=ON

  local gif
  gif="$(unpacked giflib)"
  rm -rf "$gif.wasm" && cp -r "$gif" "$gif.wasm"
  make -C "$gif.wasm" -j"$jobs" libgif.a CC=emcc AR=emar OFLAGS="-O2 $flags" > "$gif.wasm/build.log" 2>&1 ||
    { tail -n 40 "$gif.wasm/build.log" >&2; exit 1; }
  cp "$gif.wasm/libgif.a" "$out/lib/"
  cp "$gif.wasm/gif_lib.h" "$out/include/"

  rm -rf "$out/bin" "$out/share" "$out/lib/cmake" "$out/lib/pkgconfig"
}

build_libraries "-msimd128 -pthread"

echo "$stamp" > "$prefix/.built"
echo "Web libraries built: ${packages[*]}"
