#!/usr/bin/env bash
# Times Pictavine's filters, drawing, whole frames and PNG saving against
# their references in one run -- libvips single-threaded on
# the very same pixels, memcpy, libspng's defaults, the 60 fps frame budget --
# and prints a table of ratios with their targets.
#
#   bench/compare.sh [BUILD_DIR]     (default: build-bench)
#
# A vips time is the wall time of one `vips` command, best of a few runs,
# minus the start-up of a `vips` command that does nothing (measured here too):
# what is left is the operation plus reading and writing the .v files.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-bench}"
command -v vips > /dev/null || { echo "compare.sh: needs vips (Debian: libvips-tools)" >&2; exit 1; }

bash "$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DPICTAVINE_BENCH=ON
bin="$build/bench/pictavine_bench"

# Work in memory when we can, so that vips's file writes cost what a page copy costs.
parent=/tmp
[[ -d /dev/shm && -w /dev/shm ]] && parent=/dev/shm
work="$(mktemp -d -p "$parent" pictavine-bench.XXXXXX)"
trap 'rm -rf "$work"' EXIT

echo "Preparing inputs in $work ..."
W=4000 H=3000
"$bin" --write-photo="$work/photo.raw"
"$bin" --write-quad-map="$work/map.raw"
"$bin" --write-frame-quad-map="$work/framemap.raw"
vips rawload "$work/photo.raw" "$work/raw.v" $W $H 4
vips copy "$work/raw.v" "$work/in.v" --interpretation srgb
vips rawload "$work/map.raw" "$work/map.v" $W $H 2 --format float
vips rawload "$work/framemap.raw" "$work/framemap.v" 1024 720 2 --format float
vips crop "$work/in.v" "$work/frame.v" 0 0 1024 720
rm -f "$work/photo.raw" "$work/map.raw" "$work/framemap.raw" "$work/raw.v"

echo "Running pictavine_bench (single thread unless named) ..."
"$bin" --benchmark_out="$work/ours.json" --benchmark_out_format=json --benchmark_color=false

export VIPS_CONCURRENCY=1
now_ms() { echo "${EPOCHREALTIME/[.,]/}"; }  # microseconds since the epoch
# best_of N CMD...: the fastest wall time of N runs, in microseconds.
best_of() {
  local n="$1" best="" t0 t1 i
  shift
  for ((i = 0; i < n; ++i)); do
    t0=$(now_ms); "$@" > /dev/null; t1=$(now_ms)
    if [[ -z "$best" || $((t1 - t0)) -lt $best ]]; then best=$((t1 - t0)); fi
  done
  echo "$best"
}

echo "Running vips ..."
startup=$(best_of 5 vips black "$work/tiny.v" 1 1)
times="$work/vips.txt"
: > "$times"
record() {  # record KEY N CMD...: net milliseconds of the command under KEY
  local key="$1" n="$2"
  shift 2
  local us
  us=$(best_of "$n" "$@")
  echo "$key $(((us - startup) / 1000)).$(printf '%03d' $(((us - startup) % 1000)))" >> "$times"
}
in="$work/in.v" out="$work/out.v"
echo "startup $((startup / 1000)).$(printf '%03d' $((startup % 1000)))" >> "$times"
record copy 3 vips copy "$in" "$out"
record bw 3 vips colourspace "$in" "$out" b-w
# Hue through HSV: three commands, each with its own reads and writes.
record hsv_in 3 vips sRGB2HSV "$in" "$work/hsv.v"
record hsv_turn 3 vips linear "$work/hsv.v" "$work/hsv2.v" "1 1 1 1" "85 0 0 0" --uchar
record hsv_out 3 vips HSV2sRGB "$work/hsv2.v" "$out"
for s in 2 4 8; do record "gauss$s" 3 vips gaussblur "$in" "$out" $s; done
record gauss40 1 vips gaussblur "$in" "$out" 40  # some 10 s: once
record affine 3 vips affine "$in" "$out" "0.779423 -0.45 0.45 0.779423" --interpolate bilinear
record mapim 3 vips mapim "$in" "$out" "$work/map.v" --interpolate bilinear
record mapim_frame 5 vips mapim "$work/frame.v" "$out" "$work/framemap.v" --interpolate bilinear
record pngsave 3 vips pngsave "$work/frame.v" "$work/frame.png"

python3 - "$work/ours.json" "$times" << 'PY'
import json, sys

ours, counters = {}, {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("run_type", "iteration") == "iteration":
        scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
        ours[b["name"]] = b["real_time"] * scale
        counters[b["name"]] = b
ref = dict((k, float(v)) for k, v in (line.split() for line in open(sys.argv[2])))
ref["hsv"] = ref["hsv_in"] + ref["hsv_turn"] + ref["hsv_out"]
memcpy = ours.get("memcpy")
budget = 1000 / 60
spng = ours.get("spng_default/1024x720")
spng_rgb = ours.get("spng_default_rgb/1024x720")
spng_ui = ours.get("spng_default/ui_1024x720")

blur = lambda v, t=1: f"blur/value:{v}/threads:{t}"
frame = lambda d, t: f"frame/dragged:{d}/threads:{t}"
rows = [  # operation, our benchmark, reference label, reference ms, target ratio
    ("memcpy 48 MB", "memcpy", "vips copy (.v to .v)", ref["copy"], None),
    ("greyscale", "greyscale", "memcpy, same run", memcpy, 3),
    ("greyscale", "greyscale", "vips colourspace b-w", ref["bw"], None),
    ("hue shift 1/3", "hue_shift/third", "memcpy, same run", memcpy, 3),
    ("hue shift 1/3", "hue_shift/third", "vips sRGB2HSV+linear+HSV2sRGB", ref["hsv"], None),
]
for value, sigma in ((1000, 4), (500, 8), (100, 40)):
    rows.append((f"blur {value} (sigma {sigma})", blur(value), "vips gaussblur sigma 2", ref["gauss2"], 1.5))
    rows.append((f"blur {value} (sigma {sigma})", blur(value), f"vips gaussblur sigma {sigma}", ref[f"gauss{sigma}"],
                 0.25 if sigma == 40 else None))
rows += [
    ("blur 100, all threads", blur(100, 0), "vips gaussblur sigma 40", ref["gauss40"], None),
    ("draw rotate 30 scale 0.9", "draw_image/rotate30_scale0.9", "vips affine bilinear", ref["affine"], 0.5),
    ("four-corner draw 4000x3000", "draw_quad/perspective", "vips mapim bilinear", ref["mapim"], 0.5),
    ("four-corner draw 1024x720", "draw_quad/perspective_1024x720", "vips mapim bilinear 1024x720",
     ref["mapim_frame"], 0.5),
    ("frame, unchanged", frame(0, 1), "60 fps budget 16.7 ms", budget, 0.1),
    ("frame, dragged", frame(1, 1), "60 fps budget 16.7 ms", budget, 0.5),
    ("frame, dragged, all cores", frame(1, 0), "60 fps budget 16.7 ms", budget, 0.1),
    ("sketch commit 1920x1080", "sketch_commit_1920x1080/threads:1", "60 fps budget 16.7 ms", budget, None),
    ("sketch commit, all cores", "sketch_commit_1920x1080/threads:0", "60 fps budget 16.7 ms", budget, 2),
    ("PNG 1024x720", "encode_png/1024x720", "libspng default (RGBA)", spng, 0.25),
    ("PNG 1024x720", "encode_png/1024x720", "libspng default (RGB)", spng_rgb, None),
    ("PNG 1024x720", "encode_png/1024x720", "vips pngsave", ref["pngsave"], None),
    ("PNG 1024x720, all cores", "encode_png/1024x720_all_threads", "libspng default (RGBA)", spng, None),
    ("PNG UI 1024x720", "encode_png/ui_1024x720", "libspng default (RGBA)", spng_ui, 0.25),
    ("PNG UI 1024x720, all cores", "encode_png/ui_1024x720_all_threads", "libspng default (RGBA)", spng_ui, None),
]

print(f"\nvips start-up {ref['startup']:.1f} ms, subtracted from every vips time\n")
head = ("operation", "ours ms", "reference", "ref ms", "ratio", "target")
fmt = "| {:<27} | {:>9} | {:<30} | {:>9} | {:>6} | {:<12} |"
print(fmt.format(*head))
print(fmt.format(*("-" * n for n in (27, 9, 30, 9, 6, 12))))
missed = 0


def row(op, ours_val, label, ref_val, target, unit="{:.3f}"):
    global missed
    ratio = ours_val / ref_val
    mark = "-"
    if target is not None:
        ok = ratio <= target
        missed += not ok
        mark = f"<= {target:g} " + ("ok" if ok else "MISSED")
    print(fmt.format(op, unit.format(ours_val), label, unit.format(ref_val), f"{ratio:.3f}", mark))


for op, key, label, ref_ms, target in rows:
    ms = ours.get(key)
    if ms is None or ref_ms is None:
        print(fmt.format(op, "not measured", label, "-" if ref_ms is None else f"{ref_ms:.1f}", "-", "-"))
        continue
    row(op, ms, label, ref_ms, target)
png, ref_png = counters.get("encode_png/1024x720"), counters.get("spng_default/1024x720")
if png and ref_png:
    row("PNG 1024x720 file bytes", png["bytes"], "libspng default (RGBA) bytes", ref_png["bytes"], 1.3, "{:.0f}")
if png and counters.get("spng_default_rgb/1024x720"):
    row("PNG 1024x720 file bytes", png["bytes"], "libspng default (RGB) bytes",
        counters["spng_default_rgb/1024x720"]["bytes"], None, "{:.0f}")
png_ui, ref_ui = counters.get("encode_png/ui_1024x720"), counters.get("spng_default/ui_1024x720")
if png_ui and ref_ui:
    row("PNG UI 1024x720 file bytes", png_ui["bytes"], "libspng default (RGBA) bytes", ref_ui["bytes"], 1.3, "{:.0f}")
print(f"\n{missed} target(s) missed")
PY
