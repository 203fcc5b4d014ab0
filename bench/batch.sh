#!/usr/bin/env bash
# Batch throughput: COUNT photos of 4000x3000 (JPEG), each scaled to the room
# (960x720), blurred at the middle strength (vBlur 550), with a frame PNG laid
# over it and saved as PNG. Pictavine's --each against ImageMagick doing the
# same merge at the same output size, N at once over the same cores; then
# Pictavine alone on 1, 2, 4 and 8 cores. All in one run, ROUNDS times over
# with the runs alternated, so that what other work on the machine takes falls
# on every figure alike; each figure is the median of its rounds.
#
#   bench/batch.sh [BUILD_DIR] [COUNT] [ROUNDS]      (defaults: build, 100, 3)
#
# It runs on the processors it is given: `taskset -c 12-14 bash bench/batch.sh`
# measures on those three, "N cores" meaning the first N of them.
#
# ImageMagick runs one thread a process (MAGICK_THREAD_LIMIT=1) with one
# process per core, as --each runs one picture per core by default. Its blur
# sigma is ours at the output's size: ours is max(w, h) / vBlur on the photo,
# 4000 / 550 = 7.27, times the scale 0.24 = 1.75.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
count="${2:-100}"
rounds="${3:-3}"
convert=/usr/bin/convert
[[ -x "$convert" ]] || { echo "batch.sh: needs ImageMagick ($convert)" >&2; exit 1; }

bash "$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Release
bin="$build/pictavine"

parent=/tmp
[[ -d /dev/shm && -w /dev/shm ]] && parent=/dev/shm
work="$(mktemp -d -p "$parent" pictavine-batch-bench.XXXXXX)"
trap 'rm -rf "$work"' EXIT
# The processors this script may use, in order; a run on N cores takes the first N.
mapfile -t allowed < <(python3 -c 'import os; print("\n".join(map(str, sorted(os.sched_getaffinity(0)))))')
cores="${#allowed[@]}"
first() { local IFS=,; echo "${allowed[*]:0:$1}"; }

echo "Making $count photos of 4000x3000 and the frame ..."
# Four different photos (smooth colour plus grain, as a camera gives), copied to COUNT files.
for seed in 1 2 3 4; do
  "$convert" -size 1000x750 -seed "$seed" plasma:fractal -resize 4000x3000! -attenuate 0.4 +noise Gaussian \
    -quality 90 "$work/base$seed.jpg" &
done
wait
mkdir -p "$work/photos"
for ((k = 0; k < count; ++k)); do cp "$work/base$((k % 4 + 1)).jpg" "$work/photos/$(printf 'IMG_%04d' "$k").jpg"; done
"$convert" -size 960x720 xc:none -fill none -stroke '#6b3f1d' -strokewidth 48 -draw "rectangle 24,24 935,695" \
  -stroke '#e8d9b0' -strokewidth 6 -draw "rectangle 50,50 909,669" "$work/frame.png"

# The work: the photo to the room's height, the frame on the same centre, blur on at 550
# (set before blur goes on, so the photo is blurred once), both layers saved.
cat > "$work/merge.script" << 'EOF'
frames 30
set base_picture.xscale 0.24
set base_picture.yscale 0.24
set picture1.x 512
set picture1.y 376
set base_picture.vBlur 550
click @menuselect 150 16
frames 5
click @menuselect 60 16
frames 2
click @choosesaves 16 16
frames 5
answer save merged.png
click @camera 40 16
frames 3
EOF

seconds() { python3 -c 'import sys,time; print(f"{time.time():.3f}")'; }

# pictavine --each on the first N processors given; prints the pictures per second.
ours() {
  local n="$1" out="$work/out-ours-$1"
  rm -rf "$out"
  local t0 t1
  t0="$(seconds)"
  taskset -c "$(first "$n")" "$bin" --each "$work"/photos/*.jpg --script "$work/merge.script" --out "$out" \
    "$work/frame.png" 2> "$work/ours-$n.log" || { cat "$work/ours-$n.log" >&2; exit 1; }
  t1="$(seconds)"
  python3 -c "print(f'{$count / ($t1 - $t0):.2f}')"
}

# ImageMagick, N processes at once on the first N processors given.
theirs() {
  local n="$1" out="$work/out-im-$1"
  rm -rf "$out" && mkdir -p "$out"
  local t0 t1
  t0="$(seconds)"
  ls "$work"/photos/*.jpg | MAGICK_THREAD_LIMIT=1 taskset -c "$(first "$n")" xargs -P "$n" -I{} sh -c \
    '"$0" "$1" -resize 960x720 -blur 0x1.75 "$2" -composite "$3/$(basename "$1" .jpg).png"' \
    "$convert" {} "$work/frame.png" "$out"
  t1="$(seconds)"
  python3 -c "print(f'{$count / ($t1 - $t0):.2f}')"
}

# How busy the given processors are without us: the share of them that other
# work kept busy over two seconds, as a number of cores.
others() {
  python3 - "${allowed[@]}" << 'PY'
import sys, time
cpus = {"cpu" + c for c in sys.argv[1:]}
def busy():
    b = t = 0
    for line in open("/proc/stat"):
        f = line.split()
        if f[0] in cpus:
            v = list(map(int, f[1:]))
            b, t = b + sum(v) - v[3] - v[4], t + sum(v)
    return b, t
b0, t0 = busy(); time.sleep(2); b1, t1 = busy()
print(f"{(b1 - b0) / max(t1 - t0, 1) * len(cpus):.1f}")
PY
}

median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

# Ours on 1, 2, 4 and 8 cores (those fewer than given) and on all of them;
# ImageMagick on one core, on 8 (or all, when fewer) and on all.
few=$((cores < 8 ? cores : 8))
sizes=()
for n in 1 2 4 8; do ((n < cores)) && sizes+=("$n"); done
sizes+=("$cores")
theirs_sizes=(1)
((few > 1)) && theirs_sizes+=("$few")
((cores > few)) && theirs_sizes+=("$cores")
declare -A seen
loads=()
for ((round = 1; round <= rounds; ++round)); do
  loads+=("$(others)")
  echo "Round $round of $rounds (other work: ${loads[-1]} of the $cores cores busy) ..."
  # The largest runs first, as the figures that matter most.
  for ((k = ${#sizes[@]} - 1; k >= 0; --k)); do
    n="${sizes[k]}"
    seen[ours_$n]+=" $(ours "$n")"
    [[ " ${theirs_sizes[*]} " == *" $n "* ]] && seen[theirs_$n]+=" $(theirs "$n")"
  done
done
declare -A rate their
# shellcheck disable=SC2086
for n in "${sizes[@]}"; do rate[$n]="$(median ${seen[ours_$n]})"; done
# shellcheck disable=SC2086
for n in "${theirs_sizes[@]}"; do their[$n]="$(median ${seen[theirs_$n]})"; done
size="$(python3 - "$work/out-ours-$cores/IMG_0000.png" << 'PY'
import struct, sys
d = open(sys.argv[1], "rb").read(24)
print("%dx%d" % struct.unpack(">II", d[16:24]))
PY
)"
# A copy's peak over several photos in turn (what one of N copies takes), and one run alone.
peak_copy="$( (/usr/bin/time -f %M "$bin" --each "$work"/photos/IMG_000[0-7].jpg --script "$work/merge.script" \
  --out "$work/out-peak" --jobs 1 "$work/frame.png" 2>&1 > /dev/null) | tail -1)"
peak="$(/usr/bin/time -f %M "$bin" --headless --script "$work/merge.script" --workdir "$work/one" \
  "$work/photos/IMG_0000.jpg" "$work/frame.png" 2>&1 > /dev/null | tail -1)"

echo
echo "Batch of $count photos 4000x3000 -> $size PNG, scale + blur 550 + frame; median of $rounds rounds"
echo "  other work on the machine: $(printf '%s\n' "${loads[@]}" | sort -g | head -1) to $(printf '%s\n' "${loads[@]}" | sort -g | tail -1) of $cores cores busy before the rounds"
for n in "${theirs_sizes[@]}"; do
  python3 -c "
n, r, t = $n, ${rate[$n]}, ${their[$n]}
goal = ' (goal >= 3: ' + ('met' if r >= 3 * t else 'NOT met') + ')' if n == $cores else ''
print(f'  {n:2} core(s): pictavine --each {r:7.2f}, ImageMagick {t:7.2f} pictures/s: {r / t:.2f} x{goal}')
print('             rounds: ours${seen[ours_$n]}, ImageMagick${seen[theirs_$n]}')"
done
for n in "${sizes[@]}"; do
  python3 -c "
n, r, r1 = $n, ${rate[$n]}, ${rate[1]}
e = r / (r1 * n)
print(f'  {n:2} core(s): {r:7.2f} pictures/s, {e:.2f} of linear' + ('' if n == 1 else (' (goal >= 0.8: ' + ('met' if e >= 0.8 else 'NOT met') + ')')) + '  (rounds:${seen[ours_$n]})')"
done
echo "  peak resident memory: $((peak_copy / 1024)) MB for a copy running 8 photos in turn, $((peak / 1024)) MB for one run alone"
echo "  (N copies at once: N times the first, plus the batch's own few MB)"
