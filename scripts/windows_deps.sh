#!/usr/bin/env bash
# Cross-builds for Windows, static, the picture and font libraries that the
# Linux build links: Debian's own source packages of exactly the versions
# installed here, Debian's patches applied, so that both programs decode and
# draw alike. zlib comes ready-made from libz-mingw-w64-dev.
#
#   windows_deps.sh PREFIX
#
# installs lib/ and include/ into PREFIX and keeps the sources beside it
# (PREFIX.src). A PREFIX built for the same versions and compiler is kept.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
prefix="$(mkdir -p "$1" && cd "$1" && pwd)"
src="$prefix.src"
mingw=x86_64-w64-mingw32
sysroot="/usr/$mingw"
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
jobs="$(nproc)"

# The source package and version behind each library the Linux build links.
source_of() { dpkg-query -W -f='${source:Package}=${source:Version}' "$1"; }
packages=(
  "$(source_of libspng-dev)"
  "$(source_of libjpeg62-turbo-dev)"
  "$(source_of libgif-dev)"
  "$(source_of libfreetype-dev)"
)
stamp="${packages[*]} $($mingw-gcc-posix -dumpfullversion) $(sha256sum "$0" "$toolchain" | cut -c1-16 | tr '\n' ' ')"
if [ -f "$prefix/.built" ] && [ "$(cat "$prefix/.built")" = "$stamp" ]; then
  exit 0
fi
rm -rf "$prefix" "$src"
mkdir -p "$prefix/lib" "$prefix/include" "$src/apt/lists/partial" "$src/apt/cache/archives/partial" "$src/apt/parts"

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
# Debian builds these libraries at -O2; so do we.
cmake_lib() {
  local dir="$1"; shift
  cmake -S "$dir" -B "$dir/build-win" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR="$prefix/lib" -Wno-dev \
    "$@" > "$dir/configure.log" 2>&1 ||
    { cat "$dir/configure.log" >&2; exit 1; }
  cmake --build "$dir/build-win" --parallel "$jobs" > "$dir/build.log" || { tail -n 40 "$dir/build.log" >&2; exit 1; }
  cmake --install "$dir/build-win" > /dev/null
}

# libspng's build stops without its shared library; the DLL is dropped after.
zlib=(-DZLIB_LIBRARY="$sysroot/lib/libz.a" -DZLIB_INCLUDE_DIR="$sysroot/include")
cmake_lib "$(unpacked libspng)" "${zlib[@]}" -DSPNG_SHARED=ON -DSPNG_STATIC=ON -DBUILD_EXAMPLES=OFF
rm -f "$prefix"/bin/*.dll "$prefix"/lib/*.dll "$prefix"/lib/libspng.dll.a

# The SIMD routines need nasm; REQUIRE_SIMD makes their absence an error, not a warning.
cmake_lib "$(unpacked libjpeg-turbo)" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF \
  -DWITH_SIMD=ON -DREQUIRE_SIMD=ON

cmake_lib "$(unpacked freetype)" "${zlib[@]}" -DBUILD_SHARED_LIBS=OFF -DFT_REQUIRE_ZLIB=ON -DFT_DISABLE_HARFBUZZ=ON \
  -DFT_DISABLE_PNG=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_BROTLI=ON

gif="$(unpacked giflib)"
make -C "$gif" -j"$jobs" libgif.a CC="$mingw-gcc-posix" AR="$mingw-ar" OFLAGS="-O2" > "$gif/build.log" ||
  { tail -n 40 "$gif/build.log" >&2; exit 1; }
cp "$gif/libgif.a" "$prefix/lib/"
cp "$gif/gif_lib.h" "$prefix/include/"

rm -rf "$prefix/bin" "$prefix/share" "$prefix/lib/cmake" "$prefix/lib/pkgconfig"

# ---- Licence notices ------------------------------------------------------------
# Written from the very source trees built above: each library's own licence
# files and Debian's copyright file for the package, into PREFIX/licenses for the ZIP.
mkdir -p "$prefix/licenses"
notice() {
  local name="$1" dir="$2"; shift 2
  for f in "$@"; do
    [ -f "$dir/$f" ] || { echo "no $f in $dir" >&2; exit 1; }
    printf '==== %s: %s ====\n\n' "$(basename "$dir")" "$f"
    cat "$dir/$f"
    printf '\n'
  done > "$prefix/licenses/$name.txt"
}
notice libspng "$(unpacked libspng)" LICENSE debian/copyright
notice libjpeg-turbo "$(unpacked libjpeg-turbo)" LICENSE.md README.ijg debian/copyright
notice giflib "$gif" COPYING debian/copyright
notice freetype "$(unpacked freetype)" LICENSE.TXT docs/FTL.TXT debian/copyright
echo "$stamp" > "$prefix/.built"
echo "Windows libraries built: ${packages[*]}"
