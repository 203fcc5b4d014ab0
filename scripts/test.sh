#!/usr/bin/env bash
# Installs what is missing (everything the tests need), then builds and runs
# the whole test suite twice:
# in a normal build (GCC) and in an address + undefined-behaviour sanitizer
# build (clang, with the fuzz targets).
# The normal build is also packaged, installed and checked (package_check.sh);
# then the fuzz targets run a few seconds each, the Windows program is
# cross-built and tested under Wine, and the web program is built and tested
# under node and in Chromium.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh" test
jobs="$(nproc)"
bash "$root/scripts/check_format.sh"
bash "$root/scripts/build.sh" "$root/build" -DCMAKE_BUILD_TYPE=Release -DPICTAVINE_TESTS=ON
(cd "$root/build" && ctest --output-on-failure --parallel "$jobs")
bash "$root/scripts/package_check.sh" "$root/build"
# The sanitizer build is clang's: it compiles these sources with address and
# undefined-behaviour checks about three times faster than GCC, and the same
# folder holds the fuzz targets (instrumented for libFuzzer as well).
CC=clang CXX=clang++ bash "$root/scripts/build.sh" "$root/build-asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPICTAVINE_SANITIZE=ON -DPICTAVINE_FUZZ=ON -DPICTAVINE_TESTS=ON
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd "$root/build-asan" && ctest --output-on-failure --parallel "$jobs" --label-exclude fuzz)
# The fuzz targets, each for a short while from its seeds (clang's libFuzzer).
(cd "$root/build-asan" && ctest -L fuzz --output-on-failure --parallel "$jobs")
bash "$root/scripts/test_windows.sh"
bash "$root/scripts/test_web.sh"
