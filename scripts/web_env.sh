# Sourced by the web scripts: what Debian's Emscripten needs to run.
#  - its JavaScript optimiser runs under node and needs Debian's acorn module;
#  - its tools are Python scripts written for Debian's own python3, which must
#    come first on the PATH (another python3 breaks its last link steps).
export NODE_PATH=/usr/share/nodejs
export PATH="/usr/bin:$PATH"
if ! command -v em++ > /dev/null || ! command -v node > /dev/null; then
  echo "the web build needs Debian's emscripten and nodejs (scripts/setup.sh installs them)" >&2
  exit 1
fi
