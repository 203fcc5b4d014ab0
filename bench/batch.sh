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
cores="$(nproc)"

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

# pictavine --each on the first N processors; prints the pictures per second.
ours() {
  local n="$1" out="$work/out-ours-$1"
  rm -rf "$out"
  local t0 t1
  t0="$(seconds)"
  taskset -c "0-$((n - 1))" "$bin" --each "$work"/photos/*.jpg --script "$work/merge.script" --out "$out" \
    "$work/frame.png" 2> "$work/ours-$n.log" || { cat "$work/ours-$n.log" >&2; exit 1; }
  t1="$(seconds)"
  python3 -c "print(f'{$count / ($t1 - $t0):.2f}')"
}

# ImageMagick, N processes at once on the first N processors.
theirs() {
  local n="$1" out="$work/out-im-$1"
  rm -rf "$out" && mkdir -p "$out"
  local t0 t1
  t0="$(seconds)"
  ls "$work"/photos/*.jpg | MAGICK_THREAD_LIMIT=1 taskset -c "0-$((n - 1))" xargs -P "$n" -I{} sh -c \
    '"$0" "$1" -resize 960x720 -blur 0x1.75 "$2" -composite "$3/$(basename "$1" .jpg).png"' \
    "$convert" {} "$work/frame.png" "$out"
  t1="$(seconds)"
  python3 -c "print(f'{$count / ($t1 - $t0):.2f}')"
}

# How busy the machine is without us: the share of all its cores that other
# work kept busy over two seconds, as a number of cores.
others() {
  python3 - << 'PY'
import time
def busy():
    f = list(map(int, open("/proc/stat").readline().split()[1:]))
    return sum(f) - f[3] - f[4], sum(f)
b0, t0 = busy(); time.sleep(2); b1, t1 = busy()
import os
print(f"{(b1 - b0) / (t1 - t0) * os.cpu_count():.1f}")
PY
}

median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

few=$((cores < 8 ? cores : 8))
declare -A seen
loads=()
for ((round = 1; round <= rounds; ++round)); do
  loads+=("$(others)")
  echo "Round $round of $rounds (other work: ${loads[-1]} of $cores cores busy) ..."
  seen[all_ours]+=" $(ours "$cores")"
  seen[all_theirs]+=" $(theirs "$cores")"
  for n in 1 2 4 8; do
    ((n > cores)) && continue
    seen[ours_$n]+=" $(ours "$n")"
  done
  seen[few_theirs]+=" $(theirs "$few")"
done
# shellcheck disable=SC2086
{
  all_ours="$(median ${seen[all_ours]})"
  all_theirs="$(median ${seen[all_theirs]})"
  few_theirs="$(median ${seen[few_theirs]})"
}
declare -A rate
for n in 1 2 4 8; do
  # shellcheck disable=SC2086
  [[ -n "${seen[ours_$n]:-}" ]] && rate[$n]="$(median ${seen[ours_$n]})"
done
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
printf '  %-34s %8s pictures/s  (rounds:%s)\n' "pictavine --each, $cores cores" "$all_ours" "${seen[all_ours]}"
printf '  %-34s %8s pictures/s  (rounds:%s)\n' "ImageMagick, $cores at once" "$all_theirs" "${seen[all_theirs]}"
python3 -c "r = $all_ours / $all_theirs; print(f'  ratio {r:.2f} x ImageMagick (goal >= 3): ' + ('met' if r >= 3 else 'NOT met'))"
python3 -c "r = ${rate[$few]:-0} / $few_theirs; print(f'  on $few cores: {${rate[$few]:-0}:.2f} against {$few_theirs:.2f} pictures/s, ratio {r:.2f}')"
for n in 1 2 4 8; do
  [[ -n "${rate[$n]:-}" ]] || continue
  python3 -c "
n, r, r1 = $n, ${rate[$n]}, ${rate[1]}
e = r / (r1 * n)
print(f'  {n} core(s): {r:7.2f} pictures/s, {e:.2f} of linear' + ('' if n == 1 else (' (goal >= 0.8: ' + ('met' if e >= 0.8 else 'NOT met') + ')')) + '  (rounds:${seen[ours_$n]})')"
done
echo "  peak resident memory: $((peak_copy / 1024)) MB for a copy running 8 photos in turn, $((peak / 1024)) MB for one run alone"
echo "  (N copies at once: N times the first, plus the batch's own few MB)"
