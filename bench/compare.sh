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
# rounds of one process, so both see the same machine; the verdict goes by
# the median of the rounds' ratios. Frames are timed one by one and judged by
# their median and their 95th percentile. At the end, the table of frame
# times against the window's and the pictures' size that the README shows.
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

echo "The first frame in a window under Xvfb: 9 starts ..."
if command -v Xvfb > /dev/null; then
  mkfifo "$work/display"
  # -br: a black root, so no pattern shows through the window before the program draws.
  Xvfb -displayfd 3 -br -screen 0 1280x1024x24 -nolisten tcp 3> "$work/display" 2> /dev/null &
  xvfb_pid=$!
  read -r number < "$work/display"
  DISPLAY=":$number" "$build/bench/pictavine_first_frame" 9 "$build/pictavine" --workdir "$work/first" \
    > "$work/first_frame.json" || echo '{}' > "$work/first_frame.json"
  kill "$xvfb_pid" 2> /dev/null || true
else
  echo "  (needs Xvfb: not measured)"
  echo '{}' > "$work/first_frame.json"
fi

echo "Running pictavine_bench (single thread unless named) ..."
"$bin" --benchmark_out="$work/ours.json" --benchmark_out_format=json --benchmark_color=false

python3 - "$work/ours.json" "$work/memory.json" "$work/window.json" "$work/history.json" "$work/no_history.json" \
  "$work/first_frame.json" << 'PY'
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
first_frame = json.load(open(sys.argv[6]))
budget = 1000 / 60


def pair(name, ours_key="ours_median", ref_key="ref_median"):  # ours, ref, median ratio of the rounds
    b = runs.get(name)
    return b and (b[ours_key], b[ref_key], b["ratio_median"])


def sized(name):  # file sizes of a paired PNG benchmark, as ours, ref, ratio
    b = runs.get(name)
    return b and (b["ours_bytes"], b["ref_bytes"], b["ours_bytes"] / b["ref_bytes"])


def frame(name):  # median and 95th percentile frame, against the budget
    b = runs.get(name)
    return b and (b["median_ms"], b["p95_ms"])


def against(value, ref):  # one value against a fixed reference
    return value is not None and (value, ref, value / ref)


blur = lambda value, sigma: f"pair/blur/value:{value}/vips_sigma:{sigma}"
fr = lambda threads, window, picture=4000: f"frame/motion:1/threads:{threads}/window:{window}/picture:{picture}"
plain = lambda name: runs.get(name) and runs[name]["ms"]
worst = lambda name: runs.get(name) and runs[name]["worst_ms"]
wait = lambda name: runs.get(name) and runs[name]["next_frame_wait_ms"]
both_frames = lambda name: runs.get(name) and runs[name]["ms"] + runs[name]["next_frame_wait_ms"]

PAIR, FRAME, VALUE = "pair", "frame", "value"
rows = [  # operation, kind, measurement, reference label, target ratio
    ("dragged frame 1024x720, 1 core", FRAME, frame(fr(1, 720)), "budget 16.7 ms", 1 / 8),
    ("dragged frame 1024x720, all", FRAME, frame(fr(0, 720)), "budget 16.7 ms", 1 / 20),
    ("dragged frame 1920x1080, 1 core", FRAME, frame(fr(1, 1080)), "budget 16.7 ms", 1 / 4),
    ("dragged frame 1920x1080, all", FRAME, frame(fr(0, 1080)), "budget 16.7 ms", 1 / 16),
    ("dragged frame 3840x2160, 1 core", FRAME, frame(fr(1, 2160)), "budget 16.7 ms", None),
    ("dragged frame 3840x2160, all", FRAME, frame(fr(0, 2160)), "budget 16.7 ms", 1 / 4),
    ("blur 100, 1 thread", PAIR, pair(blur(100, 2)), "vips gaussblur sigma 2", 0.4),
    ("blur 500, 1 thread", PAIR, pair(blur(500, 2)), "vips gaussblur sigma 2", 0.4),
    ("blur 1000, 1 thread", PAIR, pair(blur(1000, 2)), "vips gaussblur sigma 2", 0.4),
    ("blur 500 (sigma 8), 1 thread", PAIR, pair(blur(500, 8)), "vips gaussblur sigma 8", 1 / 8),
    ("blur 1000 (sigma 4), 1 thread", PAIR, pair(blur(1000, 4)), "vips gaussblur sigma 4", None),
    ("blur 100 (sigma 40), 1 thread", PAIR, pair(blur(100, 40)), "vips gaussblur sigma 40 (1 round)", None),
    ("hue shift 4000x3000", PAIR, pair("pair/hue_vs_memcpy"), "memcpy 48 MB, same rounds", 1.2),
    ("colorizer, half transparent", PAIR, pair("pair/colorize_translucent_vs_memcpy"),
     "memcpy 48 MB, same rounds", 2),
    ("first frame in a window, median", VALUE, against(first_frame.get("first_frame_ms"), 100),
     "100 ms, 9 starts under Xvfb", 1),
    # The commit's frame, and what the frame taking the outcome still waits for the files.
    ("sketch commit 1920x1080, 1 core", VALUE, against(both_frames("sketch_commit_1920x1080/threads:1"), budget),
     "budget 16.7 ms, both frames", 3),
    ("sketch commit 1920x1080, all", VALUE, against(plain("sketch_commit_1920x1080/threads:0"), budget),
     "budget 16.7 ms", 1),
    ("  the frame taking its files waits", VALUE, against(wait("sketch_commit_1920x1080/threads:0"), budget),
     "budget 16.7 ms", 0.5),
    ("PNG 1024x720 size", VALUE, sized("pair/png_vs_spng/threads:0/spng_level:-1"),
     "libspng default, bytes", 1.05),
    ("PNG 1024x720, all cores", PAIR, pair("pair/png_vs_spng/threads:0/spng_level:-1"),
     "libspng default", 1 / 5),
    ("PNG 1024x720, 1 core, level 1", PAIR, pair("pair/png_vs_spng/threads:1/spng_level:1"),
     "libspng zlib level 1 (matched)", None),
    ("PNG 1024x720 size, level 1", VALUE, sized("pair/png_vs_spng/threads:1/spng_level:1"),
     "libspng zlib level 1, bytes", None),
    ("blur key held, worst frame", VALUE, against(worst("blur_key/threads:1"), budget), "budget 16.7 ms", 1),
    ("window idle, % of a core", VALUE, against(window.get("idle_pct"), 100), "one core, 10 s", 0.02),
    ("window dragging, % of a core", VALUE, against(window.get("drag_pct"), 100), "one core, 10 s", 0.25),
    ("import PNG 4000x3000", PAIR, pair("pair/import_png"), "libspng decode to RGBA", 1.1),
    ("import JPEG 4000x3000", PAIR, pair("pair/import_jpeg"), "libjpeg-turbo decode to RGBA", 1.2),
    ("MB, two photos, one turned", VALUE, against(memory.get("loaded_mb"), 110), "110 MB", 1),
    ("MB, the same blurred", VALUE, against(memory.get("blurred_mb"), 170), "170 MB", 1),
    ("MB, 200 steps, history kept", VALUE,
     no_history.get("resident_mb") and against(history.get("resident_mb"), no_history["resident_mb"]),
     "the same, no history", 2.5),
    ("last work's record, on a step", VALUE, against(plain("lastwork/on_the_frame"), budget), "budget 16.7 ms",
     0.03),
    ("last work's record, its text", VALUE, against(plain("lastwork/record_text"), budget), "budget 16.7 ms",
     0.03),
    ("last work's record written", VALUE, against(plain("lastwork/atomic_write"), budget), "budget 16.7 ms",
     None),
]

print("\nPairs: our median round / the reference's, and the median of the rounds' ratios.")
print("Frames: the median / the 95th percentile frame; both must meet the target.\n")
fmt = "| {:<32} | {:>17} | {:<33} | {:>17} | {:>6} | {:<15} |"
print(fmt.format("operation", "ours", "reference", "ref", "ratio", "target"))
print(fmt.format(*("-" * n for n in (32, 17, 33, 17, 6, 15))))
missed = 0


def show(v):
    if v >= 1e4:
        return f"{v:.0f}"
    return f"{v:.3f}" if v < 100 else f"{v:.1f}"


for op, kind, m, label, target in rows:
    if not m:
        mark = "-" if target is None else f"<= {target:.3g} MISSED"
        missed += target is not None
        print(fmt.format(op, "not measured", label, "-", "-", mark))
        continue
    if kind == FRAME:
        ours, ref, ratio = f"{show(m[0])} / {show(m[1])}", show(budget), max(m) / budget
    else:
        ours, ref, ratio = show(m[0]), show(m[1]), m[2]
    mark = "-"
    if target is not None:
        ok = ratio <= target
        missed += not ok
        mark = f"<= {target:.3g} " + ("ok" if ok else "MISSED")
    print(fmt.format(op, ours, label, ref, f"{ratio:.3f}", mark))
print(f"\n{missed} target(s) missed")

# The README's table: the dragged frame (median / 95th percentile, ms).
print("\nDragged frame, ms (median / 95th percentile), from this run:\n")
print("| window (frame drawn) | 1 core | all cores |")
print("|---|---|---|")
for w, label in ((720, "1024 x 720 (1024 x 720)"), (1080, "1920 x 1080 (1536 x 1080)"),
                 (2160, "3840 x 2160 (3072 x 2160)")):
    cells = [frame(fr(t, w)) for t in (1, 0)]
    print(f"| {label} | " + " | ".join(f"{c[0]:.2f} / {c[1]:.2f}" if c else "-" for c in cells) + " |")
print("\n| pictures (1024 x 720 window) | 1 core | all cores |")
print("|---|---|---|")
for pw in (1000, 2000, 4000, 8000):
    cells = [frame(fr(t, 720, pw)) for t in (1, 0)]
    print(f"| {pw} x {pw * 3 // 4} | " + " | ".join(f"{c[0]:.2f} / {c[1]:.2f}" if c else "-" for c in cells) + " |")
PY
