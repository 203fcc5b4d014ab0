#!/usr/bin/env bash
# Installs what building and running Pictavine needs, builds the program alone
# (no tests) and starts it. Arguments go to the program.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh" run
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPICTAVINE_TESTS=OFF > /dev/null
cmake --build "$root/build" --target pictavine --parallel "$(nproc)"
exec "$root/build/pictavine" "$@"
