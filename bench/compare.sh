#!/usr/bin/env bash
# Times Pictavine's filters, drawing, whole frames, the window, imports, memory
# and PNG saving against their references in one run, and prints a table of
# ratios with their targets and verdicts.
#
#   bench/compare.sh [BUILD_DIR]     (default: build-bench)
#
# References: libvips through its C library in this same process (one thread,
# operation cache off, memory to memory), libspng and libjpeg-turbo, memcpy,
# the 60 fps frame budget, one core. Ours and a reference run in alternate
# rounds; both the fastest and the median round are printed, and the verdict
# goes by the fastest rounds (the least disturbed by whatever else the machine
# does). Frames give their median and their worst frame.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-bench}"

# libvips's headers are for the benchmarks only; the program never needs them.
if ! pkg-config --exists vips 2> /dev/null; then
  echo "compare.sh: installing libvips-dev for the benchmarks' reference" >&2
  SUDO=""
  [[ "$(id -u)" -ne 0 ]] && SUDO="sudo"
  $SUDO apt-get install -y -qq --no-install-recommends libvips-dev > /dev/null
fi

bash "$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DPICTAVINE_BENCH=ON
bin="$build/bench/pictavine_bench"

parent=/tmp
[[ -d /dev/shm && -w /dev/shm ]] && parent=/dev/shm
work="$(mktemp -d -p "$parent" pictavine-bench.XXXXXX)"
trap 'rm -rf "$work"' EXIT

echo "Memory: two 4000x3000 layers imported, then both blurred ..."
"$build/bench/pictavine_memory" --write-files "$work"
"$build/bench/pictavine_memory" "$work" > "$work/memory.json"
echo "Memory of the history: the two layers, 50 steps of each of four kinds, with and without history ..."
"$build/bench/pictavine_memory" --history "$work" > "$work/history.json" || echo '{}' > "$work/history.json"
"$build/bench/pictavine_memory" --no-history "$work" > "$work/no_history.json" || echo '{}' > "$work/no_history.json"

echo "The window under Xvfb: 10 s idle, 10 s dragging ..."
if command -v Xvfb > /dev/null && command -v xdotool > /dev/null; then
  bash "$root/bench/window_cpu.sh" "$build/pictavine" > "$work/window.json" || echo '{}' > "$work/window.json"
else
  echo "  (needs Xvfb and xdotool: not measured)"
  echo '{}' > "$work/window.json"
fi

echo "Running pictavine_bench (single thread unless named) ..."
"$bin" --benchmark_out="$work/ours.json" --benchmark_out_format=json --benchmark_color=false

python3 - "$work/ours.json" "$work/memory.json" "$work/window.json" "$work/history.json" "$work/no_history.json" << 'PY'
import json, sys

runs = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("run_type", "iteration") == "iteration":
        scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
        b["ms"] = b["real_time"] * scale
        # Fixed rounds and manual timing add to the names; the rows leave them out.
        name = b["name"].replace("/manual_time", "")
        name = "/".join(p for p in name.split("/") if not p.startswith("iterations:"))
        runs[name] = b
memory = json.load(open(sys.argv[2]))
window = json.load(open(sys.argv[3]))
history = json.load(open(sys.argv[4]))
no_history = json.load(open(sys.argv[5]))
budget = 1000 / 60


def pair(name):  # (ours min, ours median, ref min, ref median) of a paired benchmark
    b = runs.get(name)
    return b and (b["ours_min"], b["ours_median"], b["ref_min"], b["ref_median"])


def ours_of(name):  # (min, median) of our side of a pair
    p = pair(name)
    return p and p[:2]


def ref_of(name):
    p = pair(name)
    return p and p[2:]


def frame(name):  # (median, worst) of a frame benchmark
    b = runs.get(name)
    return b and (b["median_ms"], b["worst_ms"])


def plain(name, key="ms"):  # one value, as (value, value)
    b = runs.get(name)
    return b and key in b and (b[key], b[key])


memcpy = ours_of("pair/memcpy_vs_vips_copy")
blur = lambda value, sigma: f"pair/blur/value:{value}/vips_sigma:{sigma}"
fr = lambda motion, threads, height: f"frame/motion:{motion}/threads:{threads}/height:{height}"
fixed = lambda v: v is not None and (v, v)
budget_ref = (budget, budget)
core = (100.0, 100.0)  # one core, in per cent
rows = [  # operation, ours (min, median), reference label, reference (min, median), target ratio
    ("memcpy 48 MB", memcpy, "vips copy", ref_of("pair/memcpy_vs_vips_copy"), None),
    ("greyscale", ours_of("pair/greyscale"), "memcpy, same run", memcpy, 3),
    ("greyscale", ours_of("pair/greyscale"), "vips colourspace b-w", ref_of("pair/greyscale"), None),
    ("hue shift 1/3", ours_of("pair/hue_shift"), "memcpy, same run", memcpy, 3),
    ("hue shift 1/3", ours_of("pair/hue_shift"), "vips sRGB2HSV+linear+HSV2sRGB", ref_of("pair/hue_shift"), None),
    ("blur 1000 (sigma 4)", ours_of(blur(1000, 2)), "vips gaussblur sigma 2", ref_of(blur(1000, 2)), 1.5),
    ("blur 1000 (sigma 4)", ours_of(blur(1000, 4)), "vips gaussblur sigma 4", ref_of(blur(1000, 4)), None),
    ("blur 500 (sigma 8)", ours_of(blur(500, 8)), "vips gaussblur sigma 8", ref_of(blur(500, 8)), 0.25),
    ("blur 100 (sigma 40)", ours_of(blur(100, 2)), "vips gaussblur sigma 2", ref_of(blur(100, 2)), 1.5),
    ("blur 100 (sigma 40)", ours_of(blur(100, 40)), "vips gaussblur sigma 40 (1 round)", ref_of(blur(100, 40)),
     None),
    ("blur 100, all threads", plain("blur/value:100/threads:0"), "vips gaussblur sigma 40 (1 round)",
     ref_of(blur(100, 40)), None),
    ("draw rotate 30 scale 0.9", ours_of("pair/rotate30_scale0.9"), "vips affine bilinear",
     ref_of("pair/rotate30_scale0.9"), 0.5),
    ("four-corner draw 4000x3000", ours_of("pair/perspective"), "vips mapim bilinear", ref_of("pair/perspective"),
     0.5),
    ("four-corner draw 1024x720", ours_of("pair/perspective_1024x720"), "vips mapim bilinear 1024x720",
     ref_of("pair/perspective_1024x720"), 0.5),
    ("frame, still, reused", frame(fr(0, 1, 720)), "60 fps budget 16.7 ms", budget_ref, 0.1),
    ("frame, still, redrawn", frame(fr(2, 1, 720)), "60 fps budget 16.7 ms", budget_ref, 0.25),
    ("frame, dragged", frame(fr(1, 1, 720)), "60 fps budget 16.7 ms", budget_ref, 0.25),
    ("frame, dragged, all cores", frame(fr(1, 0, 720)), "60 fps budget 16.7 ms", budget_ref, 0.1),
    ("frame 1920x1080, dragged", frame(fr(1, 1, 1080)), "60 fps budget 16.7 ms", budget_ref, 0.5),
    ("frame 1920x1080, all cores", frame(fr(1, 0, 1080)), "60 fps budget 16.7 ms", budget_ref, 0.1),
    ("blur key held (worst frame)", frame("blur_key/threads:1"), "60 fps budget 16.7 ms",
     budget_ref, 1.0),
    ("blur key, all cores (worst)", frame("blur_key/threads:0"), "60 fps budget 16.7 ms",
     budget_ref, 0.5),
    ("window idle, % of a core", fixed(window.get("idle_pct")), "one core, 10 s under Xvfb", core, 0.02),
    ("window dragging, % of a core", fixed(window.get("drag_pct")), "one core, 10 s under Xvfb", core, 0.25),
    ("import PNG 4000x3000", ours_of("pair/import_png"), "libspng decode to RGBA", ref_of("pair/import_png"), 1.1),
    ("import JPEG 4000x3000", ours_of("pair/import_jpeg"), "libjpeg-turbo decode to RGBA",
     ref_of("pair/import_jpeg"), 1.2),
    ("MB, two layers loaded", fixed(memory.get("loaded_mb")), "target 110 MB", (110, 110), 1.0),
    ("MB, both strongly blurred", fixed(memory.get("blurred_mb")), "target 170 MB", (170, 170), 1.0),
    ("MB, 200 steps, history kept", fixed(history.get("resident_mb")), "the same, no history",
     fixed(no_history.get("resident_mb")), 2.5),
    ("MB, peak resident", fixed(memory.get("peak_mb")), "MB at start", fixed(memory.get("started_mb")), None),
    ("PNG 1024x720", plain("encode_png/1024x720"), "libspng default (RGBA)", plain("spng_default/1024x720"), 0.25),
    ("PNG 1024x720", plain("encode_png/1024x720"), "libspng default (RGB)", plain("spng_default_rgb/1024x720"),
     None),
    ("PNG 1024x720", ours_of("pair/png_vs_vips_pngsave"), "vips pngsave", ref_of("pair/png_vs_vips_pngsave"), None),
    ("PNG 1024x720, all cores", plain("encode_png/1024x720_all_threads"), "libspng default (RGBA)",
     plain("spng_default/1024x720"), None),
    ("PNG UI 1024x720", plain("encode_png/ui_1024x720"), "libspng default (RGBA)",
     plain("spng_default/ui_1024x720"), 0.25),
    ("PNG UI 1024x720, all cores", plain("encode_png/ui_1024x720_all_threads"), "libspng default (RGBA)",
     plain("spng_default/ui_1024x720"), None),
    ("PNG 1024x720 file bytes", plain("encode_png/1024x720", "bytes"), "libspng default (RGBA) bytes",
     plain("spng_default/1024x720", "bytes"), 1.3),
    ("PNG 1024x720 file bytes", plain("encode_png/1024x720", "bytes"), "libspng default (RGB) bytes",
     plain("spng_default_rgb/1024x720", "bytes"), None),
    ("PNG UI 1024x720 file bytes", plain("encode_png/ui_1024x720", "bytes"), "libspng default (RGBA) bytes",
     plain("spng_default/ui_1024x720", "bytes"), 1.3),
    ("colourise 4000x3000", plain("colorize/4000x3000"), "memcpy, same run", memcpy, 2),
    ("colourise, translucent", plain("colorize/4000x3000_translucent"), "memcpy, same run", memcpy, None),
    ("frame, colorizer unchanged", plain("colorizer_frame/unchanged"), "60 fps budget 16.7 ms", budget_ref, 0.1),
    ("frame, colorizer step 1920", plain("colorizer_frame/step_1920x1080"), "60 fps budget 16.7 ms", budget_ref,
     0.5),
    ("colorizer save 1920x1080", plain("colorizer_save/1920x1080"), "libspng default (RGBA) 1920",
     plain("spng_default/1920x1080"), 0.25),
    ("sketch commit 1920x1080", plain("sketch_commit_1920x1080/threads:1"), "60 fps budget 16.7 ms", budget_ref,
     None),
    ("sketch commit, all cores", plain("sketch_commit_1920x1080/threads:0"), "60 fps budget 16.7 ms", budget_ref, 2),
    ("last work's record, on a step", plain("lastwork/on_the_frame"), "60 fps budget 16.7 ms", budget_ref, 0.03),
    ("last work's record, its text", plain("lastwork/record_text"), "60 fps budget 16.7 ms", budget_ref, 0.03),
    ("last work's record written", plain("lastwork/atomic_write"), "60 fps budget 16.7 ms", budget_ref, None),
]

print("\nours and ref: fastest / median round (frames: median / worst frame); ratio of the fastest rounds,")
print("of the medians for frames (the worst frame where a row says so), of the values for the rest\n")
head = ("operation", "ours", "reference", "ref", "ratio", "target")
fmt = "| {:<29} | {:>17} | {:<33} | {:>17} | {:>6} | {:<12} |"
print(fmt.format(*head))
print(fmt.format(*("-" * n for n in (29, 17, 33, 17, 6, 12))))
missed = 0


def show(v):
    if v >= 1e4:
        return f"{v:.0f}"
    return f"{v:.3f}" if v < 100 else f"{v:.1f}"


for op, ours, label, ref, target in rows:
    if not ours or not ref:
        print(fmt.format(op, "not measured", label, "-", "-", "-"))
        continue
    same = ours[0] == ours[1] and ref[0] == ref[1]
    ours_s = show(ours[0]) if same else f"{show(ours[0])} / {show(ours[1])}"
    ref_s = show(ref[0]) if ref[0] == ref[1] else f"{show(ref[0])} / {show(ref[1])}"
    worst = "worst" in op
    is_frame = label.startswith("60 fps")
    ratio = (ours[1] if worst else ours[0]) / ref[0] if is_frame else ours[0] / ref[0]
    mark = "-"
    if target is not None:
        ok = ratio <= target
        missed += not ok
        mark = f"<= {target:g} " + ("ok" if ok else "MISSED")
    print(fmt.format(op, ours_s, label, ref_s, f"{ratio:.3f}", mark))
print(f"\n{missed} target(s) missed")
PY
