#!/usr/bin/env bash
# Builds the web program (scripts/build_web.sh) and tests it:
#  1. the unit tests and scripted runs under node, through CTest, with the
#     Linux expectations;
#  2. every script of tests/scripts (the desktop variant) and tests/scripts/touch
#     (the touch variant on a 1024 x 600 display) run by the node program and
#     by the Linux program (build/pictavine, built when missing), each ending
#     with a shot of the frame and a dump of the state: the same exit code and
#     every file they leave byte-identical;
#  3. the node program's exit codes for a good, a failing and a malformed
#     script and a wrong option;
#  4. the page in headless Chromium (tests/web/page_test.mjs): the touch variant
#     on a phone's and a tablet's screen driven by touch, the desktop variant by
#     the mouse, and the page's figures.
# PICTAVINE_JOBS caps the parallel jobs (default: every processor).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/web_env.sh"
started=$(date +%s)
since() { echo "$(( $(date +%s) - started )) s"; }
jobs="${PICTAVINE_JOBS:-$(nproc)}"
bash "$root/scripts/build_web.sh"
echo "web: built in $(since)"

(cd "$root/build-web/single" && ctest --output-on-failure --parallel "$jobs" --timeout 600)
echo "web: unit tests and scripted runs passed under node at $(since)"

linux="$root/build/pictavine"
[ -x "$linux" ] || bash "$root/scripts/build.sh" "$root/build" -DCMAKE_BUILD_TYPE=Release
node_program=(node --no-experimental-fetch "$root/build-web/single/pictavine-node.js")
work="$(mktemp -d /tmp/pictavine-web-XXXXXX)"
trap 'rm -rf "$work"' EXIT

# One script by one program, in a folder of the same name for both, so that
# paths written into files are the same too; the folder is then kept under
# $work/SYSTEM/NAME.
run_one() {
  local system="$1" script="$2" name="$3"; shift 3
  local run="$work/run"
  rm -rf "$run" && mkdir -p "$run"
  { cat "$script"; printf '\nshot final-frame.png\ndump final-state.json\n'; } > "$run/$name.script"
  local rc=0
  (cd "$run" && "$@" --headless --workdir "$run" --script "$run/$name.script" > "$run/said.txt" 2>&1) || rc=$?
  echo "$rc" > "$run/exit-code.txt"
  mkdir -p "$work/$system"
  mv "$run" "$work/$system/$name"
}
compared=0
# Both programs run `script` as NAME with ARGS; they must leave the same files.
compare() {
  local script="$1" name="$2"; shift 2
  run_one linux "$script" "$name" "$linux" "$@"
  run_one node "$script" "$name" "${node_program[@]}" "$@"
  if [ "$(cat "$work/linux/$name/exit-code.txt")" != 0 ]; then
    echo "web: the Linux program failed $script:"; cat "$work/linux/$name/said.txt"; exit 1
  fi
  # The screen-drawing library's name is each system's own.
  sed -i -e '/"_dll":/d' "$work/linux/$name/final-state.json" "$work/node/$name/final-state.json"
  if ! diff -r "$work/linux/$name" "$work/node/$name" > "$work/differ.txt"; then
    echo "web: the node program's run of $script ($*) differs from the Linux program's:"
    head -n 20 "$work/differ.txt"; cat "$work/node/$name/said.txt"; exit 1
  fi
  compared=$((compared + 1))
}
for script in "$root"/tests/scripts/*.script "$root"/tests/scripts/touch/*.script; do
  name="$(basename "$(dirname "$script")")-$(basename "$script" .script)"
  args=()
  case "$script" in */touch/*) args=(--platform android --display 1024x600) ;; esac
  compare "$script" "$name" "${args[@]}"
done
# The window and the drawing surface the program makes for a display, as
# tests/app/drawing_surface_test.cpp checks them on Linux in its window.
surface="$work/surface.script"
printf 'frames 30\nprint window.width\nprint window.height\nprint surface.width\nprint surface.height\n' > "$surface"
for display in 1024x600 800x480 1280x601 2560x1600 1200x1920; do
  compare "$surface" "surface-touch-$display" --platform android --display "$display"
done
compare "$surface" "surface-desktop-800x480" --platform desktop --display 800x480
echo "web: $compared scripted runs left byte-identical files under node and Linux at $(since)"

# The exit codes scripted runs promise: 0 all held, 1 one failed, 2 malformed.
codes="$work/codes"
mkdir -p "$codes"
printf 'frames 30\nexpect room = alpharm1\n' > "$codes/ok.script"
printf 'frames 30\nexpect room = startroom\n' > "$codes/fails.script"
printf 'frames\n' > "$codes/bad.script"
expect_exit() {
  local want="$1"; shift
  local rc=0
  "${node_program[@]}" "$@" > /dev/null 2>&1 || rc=$?
  if [ "$rc" != "$want" ]; then echo "web: node program $* exited $rc, not $want"; exit 1; fi
}
expect_exit 0 --headless --workdir "$codes" --script "$codes/ok.script"
expect_exit 1 --headless --workdir "$codes" --script "$codes/fails.script"
expect_exit 2 --headless --workdir "$codes" --script "$codes/bad.script"
expect_exit 0 --headless --workdir "$codes" --platform android --display 800x480 --script "$codes/ok.script"
expect_exit 2 --bogus
expect_exit 0 --version
# The working folder as tests/app/program_test.cpp gives it to the Linux
# program: relative forms read the same files as the absolute one, and a
# folder that cannot be used is refused with a message and exit code 1.
folder="$codes/given"
mkdir -p "$folder/work"
echo 7 > "$folder/work/BnWA.txt"
printf 'frames 30\nexpect inc1 = 7\nexpect savebnwa = "%s/work/BnWA.txt"\n' "$folder" > "$folder/check.script"
for given in work ./work/ "$folder/work"; do
  rc=0
  (cd "$folder" && "${node_program[@]}" --headless --workdir "$given" --script "$folder/check.script" > "$codes/said.txt" 2>&1) || rc=$?
  if [ "$rc" != 0 ] || [ -e "$folder/work/work" ]; then
    echo "web: the node program with --workdir $given:"; cat "$codes/said.txt"; exit 1
  fi
done
echo x > "$codes/file"
for given in "$codes/file" "$codes/$(printf 'n%.0s' $(seq 300))"; do
  rc=0
  "${node_program[@]}" --headless --workdir "$given" > "$codes/said.txt" 2>&1 || rc=$?
  if [ "$rc" != 1 ] || ! grep -q "pictavine: cannot use the working folder" "$codes/said.txt" || grep -q terminate "$codes/said.txt"; then
    echo "web: the node program with the unusable --workdir $given exited $rc:"; cat "$codes/said.txt"; exit 1
  fi
done
echo "web: the node program's exit codes and working folders hold at $(since)"

# The compressed size of the programs' WebAssembly, as a server would send it.
for wasm in "$root"/build-web/site/*.wasm; do
  size=$(gzip -9 -c "$wasm" | wc -c)
  echo "web: $(basename "$wasm") is $size bytes, $(gzip -9 -c "$wasm" | wc -c | awk '{printf "%.2f", $1 / 1048576}') MB compressed"
  if [ "$size" -gt $((3 * 1048576)) ]; then echo "web: $(basename "$wasm") is over 3 MB compressed"; exit 1; fi
done

# The page in Debian's Chromium, through the DevTools protocol (puppeteer-core
# from the npm registry, at the version tests/web/package-lock.json names; it
# downloads no browser).
npm_dir="$root/build-web/npm"
if ! cmp -s "$root/tests/web/package-lock.json" "$npm_dir/package-lock.json" || [ ! -d "$npm_dir/node_modules" ]; then
  rm -rf "$npm_dir" && mkdir -p "$npm_dir"
  cp "$root/tests/web/package.json" "$root/tests/web/package-lock.json" "$npm_dir/"
  (cd "$npm_dir" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error > /dev/null)
fi
port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
bash "$root/scripts/serve_web.sh" "$port" > "$work/serve.log" 2>&1 &
server=$!
trap 'kill "$server" 2> /dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 50); do
  (exec 3<> "/dev/tcp/127.0.0.1/$port") 2> /dev/null && break
  sleep 0.1
done
shots="$root/build-web/page-test"
NODE_PATH="$npm_dir/node_modules" node "$root/tests/web/page_test.mjs" "http://127.0.0.1:$port/" "$linux" "$shots"
echo "web: the page passed in Chromium at $(since); screenshots and figures in $shots"
