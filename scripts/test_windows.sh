#!/usr/bin/env bash
# Cross-builds the Windows program and tests it under Wine (64-bit, a prefix of
# its own in build-win/wine):
#  1. the unit tests and scripted runs, headless, through CTest with wine as
#     the emulator: the same expectations as on Linux;
#  2. the ZIP unpacked into a folder with spaces and accents: the program runs
#     its demo from there, and the picture equals the Linux program's pixel for
#     pixel (when build/pictavine exists);
#  3. the ZIP's program is a GUI-subsystem program without debug data, with the
#     licence notices of what is linked, and prints from a console;
#  4. the real window under Xvfb, its dialogs driven with xdotool
#     (scripts/wine_window_test.sh).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
started=$(date +%s)
since() { echo "$(( $(date +%s) - started )) s"; }
export WINEPREFIX="$root/build-win/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Wine reads Unix names and arguments in the locale's character set: UTF-8.
export LC_ALL=C.UTF-8
# The prefix's server serves every wine run below; it goes when we are done.
trap 'wineserver -k 2> /dev/null || true' EXIT
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  env -u DISPLAY wineboot -i > /dev/null 2>&1
fi
out="$root/build-win/release"
env -u DISPLAY bash "$root/scripts/build_windows.sh" "$out"
echo "windows: built in $(since)"

# A test whose Wine process fails to start (seen on a loaded machine: it ends in
# 0.01 s with no output) is run once more; a real failure fails both times.
(cd "$out" && env -u DISPLAY ctest --output-on-failure --parallel "$(nproc)" --timeout 600 --repeat until-pass:2)
echo "windows: unit tests and scripted runs passed under Wine at $(since)"

zipdir="$(mktemp -d /tmp/pictavine-zip-XXXXXX)"
trap 'rm -rf "$zipdir"; wineserver -k 2> /dev/null || true' EXIT
unpacked="$zipdir/Program Files é"
mkdir -p "$unpacked"
unzip -q "$out"/pictavine-*-windows-x86_64.zip -d "$unpacked"
exe="$(ls "$unpacked"/*/pictavine.exe)"
# A Windows program: the GUI subsystem (no console opens beside it from
# Explorer), binaries without debug data (it stays in the build folder), and
# the licence notices of everything linked into them.
objdump=x86_64-w64-mingw32-objdump
# (Read whole before grep: with pipefail, grep -q ending early would fail objdump.)
headers="$($objdump -p "$exe")"
grep -q 'Subsystem.*(Windows GUI)' <<< "$headers" || { echo "windows: pictavine.exe is no GUI program"; exit 1; }
for bin in "$exe" "$(dirname "$exe")/pictavine-screen.dll"; do
  sections="$($objdump -h "$bin")"
  if grep -q ' \.debug_' <<< "$sections"; then
    echo "windows: $(basename "$bin") in the ZIP holds debug data"
    exit 1
  fi
  [ -s "$out/$(basename "$bin").debug" ] || { echo "windows: no debug file beside $(basename "$bin")"; exit 1; }
done
for notice in libspng libjpeg-turbo giflib freetype zlib mingw-w64-runtime gcc-runtime; do
  [ -s "$(dirname "$exe")/licenses/$notice.txt" ] || { echo "windows: the ZIP has no licence notice for $notice"; exit 1; }
done
# Started from a console (cmd on a terminal of its own), it prints there and
# its exit code reaches the console; Wine's console draws blanks as cursor moves.
console() { script -qec "env -u DISPLAY wine cmd /c $(printf '%q' "$(winepath -w "$exe")") $*" /dev/null; }
shown="$(console --version | sed -e 's/\x1b\[1C/ /g' -e 's/\x1b\[[0-9;?]*[A-Za-z]//g' | tr -d '\r')"
[ "$shown" = "pictavine $(sed -n 's/^project(pictavine VERSION \([^ ]*\).*/\1/p' "$root/CMakeLists.txt")" ] ||
  { echo "windows: --version from a console printed: $shown"; exit 1; }
rc=0
console --no-such-option > /dev/null || rc=$?
[ "$rc" = 2 ] || { echo "windows: a wrong option from a console ended with $rc, not 2"; exit 1; }
echo "windows: a GUI program without debug data, with its notices; from a console it prints and exits as it should"

said="$(env -u DISPLAY wine "$exe" --headless --workdir "$(winepath -w "$zipdir/work ü")" | tr -d '\r')"
case "$said" in
  *"demo picture written"*) ;;
  *) echo "windows: the unpacked program did not run its demo: $said"; exit 1 ;;
esac
if [ -x "$root/build/pictavine" ]; then
  "$root/build/pictavine" --headless --workdir "$zipdir/linux" > /dev/null
  differ="$(compare -metric AE "$zipdir/work ü/demo.png" "$zipdir/linux/demo.png" null: 2>&1 || true)"
  if [ "$differ" != 0 ]; then
    echo "windows: the demo picture differs from the Linux program's in $differ pixels"
    exit 1
  fi
  echo "windows: the ZIP's program draws its demo exactly as the Linux program does"
fi

# A recording named outside the ANSI code page replays, with a picture from a
# folder named so on the command line: no name goes through a narrow code page.
mkdir -p "$zipdir/Bilder é"
cp "$root/assets/def_pic.png" "$zipdir/Bilder é/Foto é.png"
printf '# recorded\nframes 30\nexpect room = alpharm1\nexpect base_picture.sprite_width = %s\n' \
  "$(identify -format %w "$root/assets/def_pic.png")" > "$zipdir/rec é.script"
env -u DISPLAY wine "$exe" --headless --workdir "$(winepath -w "$zipdir/work ü")" \
  --script "$(winepath -w "$zipdir/rec é.script")" "$(winepath -w "$zipdir/Bilder é/Foto é.png")" ||
  { echo "windows: \"rec é.script\" with a picture from \"Bilder é\" did not replay"; exit 1; }
echo "windows: a recording and a picture named with accents replay"

# Names with accents on the command line: a picture in "Bilder é" opens, and a batch
# over two such pictures (its runs are copies started with wide command lines) saves
# both under their own names; a picture that is not one is reported, exit code 1.
bilder="$zipdir/Bilder é"
mkdir -p "$bilder"
cp "$root/assets/def_pic.png" "$bilder/José.png"
cp "$root/assets/def_pic.png" "$bilder/Größe.png"
echo "not a picture" > "$bilder/kaputt.png"
jose="$(winepath -w "$bilder/José.png")"
printf 'frames 30\nexpect pic2 = "%s"\n' "$jose" > "$bilder/check.script"
env -u DISPLAY wine "$exe" --headless --workdir "$(winepath -w "$zipdir/work ü")" \
  --script "$(winepath -w "$bilder/check.script")" "$jose" | tr -d '\r'
printf 'frames 30\nclick @choosesaves 16 16\nframes 5\nanswer save x.png\nclick @camera 40 16\nframes 3\n' \
  > "$bilder/save.script"
rc=0
env -u DISPLAY wine "$exe" --each "$jose" "$(winepath -w "$bilder/Größe.png")" "$(winepath -w "$bilder/kaputt.png")" \
  --script "$(winepath -w "$bilder/save.script")" --out "$(winepath -w "$bilder/out é")" 2> "$zipdir/batch.txt" || rc=$?
if [ "$rc" != 1 ] || [ ! -s "$bilder/out é/José.png" ] || [ ! -s "$bilder/out é/Größe.png" ] ||
  ! grep -q "failed .*kaputt.png" "$zipdir/batch.txt"; then
  echo "windows: the batch over names with accents went wrong (exit code $rc):"
  cat "$zipdir/batch.txt"
  exit 1
fi
echo "windows: pictures named with accents open from the command line, and a batch over them saves each"

# Wine's desktop process started above has no display; the window needs a new one.
wineserver -k 2> /dev/null || true
wineserver -w 2> /dev/null || true
bash "$root/scripts/wine_window_test.sh" "$out/pictavine.exe"
echo "windows: everything passed in $(since)"
