#!/usr/bin/env bash
# The real window's processor use under Xvfb: the CPU time (user + system, all
# threads) the program takes over 10 s while it stands idle, and over 10 s
# while the background is dragged about, as a share of one core.
#
#   bench/window_cpu.sh [PICTAVINE_BINARY]      (default: build/pictavine)
#
# Prints one JSON object: {"idle_pct": ..., "drag_pct": ...}. Needs Xvfb and xdotool.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bin="${1:-$root/build/pictavine}"
for tool in Xvfb xdotool; do
  command -v "$tool" > /dev/null || { echo "window_cpu.sh: needs $tool (Debian: xvfb, xdotool)" >&2; exit 1; }
done
[[ -x "$bin" ]] || { echo "window_cpu.sh: no program at $bin" >&2; exit 1; }

work="$(mktemp -d)"
xvfb_pid="" app_pid=""
cleanup() {
  [[ -n "$app_pid" ]] && kill "$app_pid" 2> /dev/null || true
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2> /dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display number and writes it to the pipe.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3> "$work/display" 2> /dev/null &
xvfb_pid=$!
read -r number < "$work/display"
export DISPLAY=":$number"

"$bin" --workdir "$work/pictures" > "$work/out.txt" 2>&1 &
app_pid=$!
# Wait for the window, then for the work room to settle.
for _ in $(seq 100); do
  xdotool search --name '^Pictavine$' > /dev/null 2>&1 && break
  sleep 0.1
done
window="$(xdotool search --name '^Pictavine$' | head -1)"
[[ -n "$window" ]] || { echo "window_cpu.sh: the window did not open" >&2; cat "$work/out.txt" >&2; exit 1; }
sleep 2

ticks=$(getconf CLK_TCK)
# utime + stime of every thread; the program's name in field 2 has no blanks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$app_pid/stat"; }
now_us() { echo "${EPOCHREALTIME/[.,]/}"; }
# share TICKS MICROSECONDS: per cent of one core.
share() { awk -v d="$1" -v t="$ticks" -v us="$2" 'BEGIN { printf "%.2f", 100 * d / t / (us / 1e6) }'; }
seconds=10

start=$(cpu_ticks) t0=$(now_us)
sleep "$seconds"
idle=$(share $(($(cpu_ticks) - start)) $(($(now_us) - t0)))

# A drag as a person makes one: press on the background, move about in
# circles at some 60 moves a second, release at the end.
eval "$(xdotool getwindowgeometry --shell "$window")"
cx=$((X + 300)) cy=$((Y + 300))
xdotool mousemove "$cx" "$cy"
sleep 0.2
xdotool mousedown 1
sleep 0.2
# The path is made beforehand, so that the loop costs the X server little.
awk -v x="$cx" -v y="$cy" 'BEGIN { for (k = 0; k < 2000; ++k) {
  a = k * 0.05; printf "mousemove %d %d sleep 0.016\n", x + 120 * cos(a) - 120, y + 80 * sin(a) } }' > "$work/path"
start=$(cpu_ticks) t0=$(now_us)
end=$((t0 + seconds * 1000000))
step=0
while (($(now_us) < end)); do
  # 30 moves per xdotool call: about half a second.
  sed -n "$((step + 1)),$((step + 30))p" "$work/path" | tr '\n' ' ' | xargs xdotool
  step=$((step + 30))
done
drag=$(share $(($(cpu_ticks) - start)) $(($(now_us) - t0)))
xdotool mouseup 1

echo "{\"idle_pct\": $idle, \"drag_pct\": $drag, \"drag_moves\": $step}"
