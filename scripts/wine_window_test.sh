#!/usr/bin/env bash
# The Windows program in its real window, under Wine and Xvfb: a picture is
# loaded through the open dialog (a camera's CAM.JPG too), dragged, blurred and
# saved through the save dialog under a name typed without an ending, both
# dialogs driven with xdotool as a person would; the saved PNG
# must equal the window's screenshot of the same rectangle. Then the
# screen-drawing library: its test on this display, and a line drawn with it
# over another window (xmessage), then cleared.
#
#   wine_window_test.sh PICTAVINE.EXE
#
# Needs WINEPREFIX set to a prepared prefix. Exits 0 when every check held.
set -euo pipefail
exe="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
work="$(mktemp -d /tmp/pictavine-wine-XXXXXX)"
xvfb_pid="" prog_pid="" msg_pid="" line_pid="" keymap_pid=""
cleanup() {
  [ -n "$prog_pid" ] && kill "$prog_pid" 2> /dev/null || true
  [ -n "$line_pid" ] && kill "$line_pid" 2> /dev/null || true
  [ -n "$msg_pid" ] && kill "$msg_pid" 2> /dev/null || true
  [ -n "$keymap_pid" ] && kill "$keymap_pid" 2> /dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2> /dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "wine window test: FAILED: $*"; exit 1; }
step() { echo "wine window test: $*"; }

# Names with spaces and accents, as users have them.
folder="$work/my pictures é"
mkdir -p "$folder" "$work/workdir"
photo="$folder/photo é.png"
camera="$folder/CAM.JPG"  # a camera's name: the dialog's filter lists it, the load takes it
saved="$folder/saved work é.png"
convert -size 300x200 gradient:'#2080ff-#ff8020' \( -size 300x200 pattern:checkerboard -negate \) \
  -compose multiply -composite -depth 8 PNG24:"$photo"
convert -size 200x200 gradient:'#30c050-#f0f0a0' -quality 95 JPG:"$camera"

# A display of our own, on a number Xvfb picks.
exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp > /dev/null 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n 1 "$work/display")"
# The names' accented letter gets a key of its own before Wine reads the
# keyboard. Otherwise xdotool types it through a key it maps for a moment, and
# Wine, turning the key into a letter later (on a loaded machine, after the map
# was undone), loses it: the dialog then looks for a folder that is not there.
# The server keeps a map only while the client that made it is connected.
python3 -c '
import ctypes, sys, time
x11 = ctypes.CDLL("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XChangeKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
display = x11.XOpenDisplay(None)
if not display: sys.exit(1)
eacute = (ctypes.c_ulong * 2)(0xE9, 0xC9)  # eacute, Eacute on keycode 93, which has none
x11.XChangeKeyboardMapping(display, 93, 2, eacute, 1)
x11.XSync(display, 0)
print("mapped", flush=True)
while True:  # holds the map; once the server has gone, Xlib ends the process
    time.sleep(1)
    x11.XSync(display, 0)
' > "$work/keymap.log" 2>&1 &
keymap_pid=$!
for _ in $(seq 50); do grep -q mapped "$work/keymap.log" 2> /dev/null && break; sleep 0.1; done
grep -q mapped "$work/keymap.log" || fail "could not give the accented letter a key: $(cat "$work/keymap.log")"

pause() { sleep "$1"; }
wine "$exe" --workdir "$(winepath -w "$work/workdir")" > "$work/program.log" 2>&1 &
prog_pid=$!
wid="$(timeout 30 xdotool search --sync --onlyvisible --name '^Pictavine$' | head -n 1)" ||
  fail "no window appeared"
eval "$(xdotool getwindowgeometry --shell "$wid")"
wx=$X wy=$Y
step "the window is up at ($wx, $wy), ${WIDTH}x${HEIGHT}"
[ "$WIDTH" = 1024 ] && [ "$HEIGHT" = 720 ] || fail "the window is ${WIDTH}x${HEIGHT}, not the room's 1024x720"
pause 1.5  # the start room's 25 frames

click() {
  xdotool mousemove --window "$wid" "$1" "$2" sleep 0.1 mousedown 1 sleep 0.12 mouseup 1
  pause 0.3
}
# Types a path into the dialog titled $1 and accepts it; waits for it to close.
answer_dialog() {
  local title="$1" path="$2" dialog
  dialog="$(timeout 20 xdotool search --sync --onlyvisible --name "^$title\$" | head -n 1)" || {
    import -window root "$work/../pictavine-wine-failed.png" 2> /dev/null || true
    fail "no $title dialog appeared; windows: $(for w in $(xdotool search --onlyvisible --name .); do
      printf '"%s" ' "$(xdotool getwindowname "$w")"; done)"
  }
  pause 0.5
  xdotool windowactivate --sync "$dialog" 2> /dev/null || xdotool windowfocus --sync "$dialog"
  xdotool type --delay 30 "$(winepath -w "$path")"
  pause 0.2
  xdotool key Return
  closed() {
    for _ in $(seq "$1"); do
      xdotool search --onlyvisible --name "^$title\$" > /dev/null 2>&1 || return 0
      pause 0.1
    done
    return 1
  }
  closed 100 && return 0
  # A dialog still there gets the Return once more, in case a loaded Wine lost it.
  if xdotool search --onlyvisible --name "^$title\$" > /dev/null 2>&1; then
    timeout 10 xdotool windowactivate --sync "$dialog" 2> /dev/null ||
      timeout 10 xdotool windowfocus --sync "$dialog" 2> /dev/null || true
    step "the $title dialog is still open after 10 s: Return again"
    xdotool key Return
    closed 200 && return 0
  fi
  import -window root "$work/../pictavine-wine-failed.png" 2> /dev/null || true
  fail "the $title dialog did not close (the screen: /tmp/pictavine-wine-failed.png)"
}

click 48 16  # load the foreground
click 72 48  # the single-picture button opens the open dialog
answer_dialog Open "$camera"
step "loaded $(basename "$camera") through the open dialog"
pause 0.5
click 16 16  # load the background
click 72 48
answer_dialog Open "$photo"
step "loaded $(basename "$photo") through the open dialog"
pause 0.5
# Drag the background by (40, 30) over about a second.
xdotool mousemove --window "$wid" 400 300 sleep 0.2 mousedown 1 sleep 0.2 \
  mousemove --window "$wid" 420 315 sleep 0.2 mousemove --window "$wid" 440 330 sleep 0.3 mouseup 1
pause 0.3
click 334 16  # the menu's right arrow: Blur
click 244 16  # the middle box: blur on
xdotool keydown Up sleep 1 keyup Up
pause 0.3
step "dragged and blurred"
click 160 16  # the save button: both layers
click 40 49   # the save bar opens the save dialog
answer_dialog Save "${saved%.png}"  # typed without an ending: saved as .png
# The file appears whole (it is renamed into place); a loaded machine may take a while.
for _ in $(seq 200); do [ -f "$saved" ] && break; pause 0.1; done
pause 1
import -window root -depth 8 "$work/screen.png"
xdotool key --window "$wid" BackSpace
for _ in $(seq 50); do kill -0 "$prog_pid" 2> /dev/null || break; pause 0.1; done
kill -0 "$prog_pid" 2> /dev/null && fail "the program did not end on Backspace"
wait "$prog_pid" || fail "the program exited with $?"
prog_pid=""

[ -f "$saved" ] || { cat "$work/program.log"; fail "nothing was saved"; }
# Both layers: the dragged background (402, 306)-(701, 505) and the foreground (540, 320)-(739, 519).
size="$(identify -format '%wx%h' "$saved")"
[ "$size" = 338x214 ] || fail "the saved picture is $size, not 338x214"
convert "$work/screen.png" -crop "338x214+$((wx + 402))+$((wy + 306))" +repage "$work/shown.png"
differ="$(compare -metric AE "$saved" "$work/shown.png" null: 2>&1 || true)"
[ "$differ" = 0 ] || fail "$differ pixels of the saved picture differ from the window"
step "saved $(basename "$saved") through the save dialog; it equals the window's pixels exactly"

# The screen-drawing library's every operation once, read back from this screen.
bin="$(dirname "$exe")"
wine "$bin/pictavine_tests.exe" --gtest_filter='ScreenLibrary.*' > "$work/screenlib.log" 2>&1 || {
  tr -d '\r' < "$work/screenlib.log"
  fail "the screen-drawing library's test failed"
}
grep -q '\[       OK \] ScreenLibrary' "$work/screenlib.log" || fail "the screen-drawing library's test did not run"
step "pictavine-screen.dll: every operation once, read back from the screen"

# A line over another window, and the very screen there was once it is cleared.
pixel() { convert "$1" -format "%[hex:p{$2,$3}]" info:; }
xmessage -geometry 400x200+100+100 -bg '#3060c0' -fg '#3060c0' "another window" > /dev/null 2>&1 &
msg_pid=$!
timeout 10 xdotool search --sync --onlyvisible --class '^Xmessage$' > /dev/null || fail "xmessage did not appear"
pause 0.5
import -window root -depth 8 "$work/window.png"
[ "$(pixel "$work/window.png" 300 200)" = 3060C0 ] || fail "xmessage is not at (300, 200)"
coproc LINE { wine "$bin/screen_line.exe" 120 200 480 200 9 0x0000FF 2>&1; }
line_pid=$LINE_PID
# Wine's own notices may come first (a loaded Wine starting afresh has said
# "it looks like wine32 is missing"): the line that counts is the program's.
said="" before=""
while read -t 30 -r said <&"${LINE[0]}"; do
  case "$said" in drawn*) break ;; esac
  before="$before $said"
  said=""
done
[ -n "$said" ] || fail "screen_line.exe did not say it drew the line; it said:$before"
import -window root -depth 8 "$work/line.png"
# The line 9 pixels wide, rows 196 to 204, red all along over the window.
band="$(convert "$work/line.png" -crop 361x9+120+196 +repage -unique-colors -format '%[hex:p{0,0}] %w' info:)"
[ "$band" = "FF0000 1" ] || fail "the line over xmessage is not all red (its colours: $band)"
[ "$(pixel "$work/line.png" 300 190)" = 3060C0 ] && [ "$(pixel "$work/line.png" 300 250)" = 3060C0 ] ||
  fail "the window around the line changed"
drawn="$(compare -metric AE "$work/window.png" "$work/line.png" null: 2>&1 || true)"
echo >&"${LINE[1]}"
read -t 30 -r said <&"${LINE[0]}" || fail "screen_line.exe did not clear"
[ "${said%$'\r'}" = cleared ] || fail "screen_line.exe: $said"
import -window root -depth 8 "$work/cleared.png"
left="$(compare -metric AE "$work/window.png" "$work/cleared.png" null: 2>&1 || true)"
[ "$left" = 0 ] || fail "$left pixels differ from the screen before the line, once cleared"
echo >&"${LINE[1]}"
wait "$line_pid" || fail "screen_line.exe exited with $?"
line_pid=""
step "a line drawn with pictavine-screen.dll showed over xmessage ($drawn pixels) and was cleared to the very screen"
echo "wine window test: passed"
