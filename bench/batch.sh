#!/usr/bin/env bash
# Batch throughput: COUNT photos of 4000x3000 (JPEG), each scaled to the room
# (960x720), blurred at the middle strength (vBlur 550), with a frame PNG laid
# over it and saved as PNG. Pictavine's --each against ImageMagick doing the
# same merge at the same output size, N at once over the same cores, in one
# run; then Pictavine alone on 1, 2, 4 and 8 cores.
#
#   bench/batch.sh [BUILD_DIR] [COUNT]      (defaults: build, 100)
#
# ImageMagick runs one thread a process (MAGICK_THREAD_LIMIT=1) with one
# process per core, as --each runs one picture per core by default. Its blur
# sigma is ours at the output's size: ours is max(w, h) / vBlur on the photo,
# 4000 / 550 = 7.27, times the scale 0.24 = 1.75.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
count="${2:-100}"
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

echo "All $cores cores: pictavine --each, then ImageMagick ..."
all_ours="$(ours "$cores")"
all_theirs="$(theirs "$cores")"
size="$(python3 - "$work/out-ours-$cores/IMG_0000.png" << 'PY'
import struct, sys
d = open(sys.argv[1], "rb").read(24)
print("%dx%d" % struct.unpack(">II", d[16:24]))
PY
)"
peak="$(/usr/bin/time -f %M "$bin" --headless --script "$work/merge.script" --workdir "$work/one" \
  "$work/photos/IMG_0000.jpg" "$work/frame.png" 2>&1 > /dev/null | tail -1)"

declare -A rate
for n in 1 2 4 8; do
  ((n > cores)) && continue
  echo "pictavine on $n core(s) ..."
  rate[$n]="$(ours "$n")"
done
# A second comparison where the cores are not all taken (the machine may be shared).
few=$((cores < 8 ? cores : 8))
echo "ImageMagick on $few cores ..."
few_theirs="$(theirs "$few")"

echo
echo "Batch of $count photos 4000x3000 -> $size PNG, scale + blur 550 + frame"
printf '  %-34s %8s pictures/s\n' "pictavine --each, $cores cores" "$all_ours"
printf '  %-34s %8s pictures/s\n' "ImageMagick, $cores at once" "$all_theirs"
python3 -c "r = $all_ours / $all_theirs; print(f'  ratio {r:.2f} x ImageMagick (goal >= 3): ' + ('met' if r >= 3 else 'NOT met'))"
python3 -c "r = ${rate[$few]:-0} / $few_theirs; print(f'  on $few cores: {${rate[$few]:-0}:.2f} against {$few_theirs:.2f} pictures/s, ratio {r:.2f}')"
for n in 1 2 4 8; do
  [[ -n "${rate[$n]:-}" ]] || continue
  python3 -c "
n, r, r1 = $n, ${rate[$n]}, ${rate[1]}
e = r / (r1 * n)
print(f'  {n} core(s): {r:7.2f} pictures/s, {e:.2f} of linear' + ('' if n == 1 else (' (goal >= 0.8: ' + ('met' if e >= 0.8 else 'NOT met') + ')')))"
done
echo "  one run's peak resident memory: $((peak / 1024)) MB (N runs at once: N times that, plus the batch's own few MB)"
