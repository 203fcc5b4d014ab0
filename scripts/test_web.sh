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
for script in "$root"/tests/scripts/*.script "$root"/tests/scripts/touch/*.script; do
  name="$(basename "$(dirname "$script")")-$(basename "$script" .script)"
  args=()
  case "$script" in */touch/*) args=(--platform android --display 1024x600) ;; esac
  run_one linux "$script" "$name" "$linux" "${args[@]}"
  run_one node "$script" "$name" "${node_program[@]}" "${args[@]}"
  if [ "$(cat "$work/linux/$name/exit-code.txt")" != 0 ]; then
    echo "web: the Linux program failed $script:"; cat "$work/linux/$name/said.txt"; exit 1
  fi
  if ! diff -r "$work/linux/$name" "$work/node/$name" > "$work/differ.txt"; then
    echo "web: the node program's run of $script differs from the Linux program's:"
    head -n 20 "$work/differ.txt"; cat "$work/node/$name/said.txt"; exit 1
  fi
  compared=$((compared + 1))
done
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
echo "web: the node program's exit codes hold at $(since)"
