#!/usr/bin/env bash
# Serves the site (scripts/build_web.sh builds it) on the loopback address:
#   serve_web.sh [PORT] [DIR]      (default 8080 and build-web/site)
# with the headers that make the page cross-origin isolated, which the
# program's thread pool needs (without them the page runs on one thread):
#   Cross-Origin-Opener-Policy: same-origin
#   Cross-Origin-Embedder-Policy: require-corp
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
port="${1:-8080}"
dir="${2:-$root/build-web/site}"
[ -f "$dir/index.html" ] || { echo "no site in $dir: run scripts/build_web.sh" >&2; exit 1; }
echo "Pictavine at http://127.0.0.1:$port/"
exec /usr/bin/python3 - "$port" "$dir" <<'PY'
import functools, http.server, sys

class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript",
                      ".webmanifest": "application/manifest+json"}

    def end_headers(self):
        self.send_header("Cross-Origin-Opener-Policy", "same-origin")
        self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def log_message(self, *args):
        pass

port, folder = int(sys.argv[1]), sys.argv[2]
server = http.server.ThreadingHTTPServer(("127.0.0.1", port), functools.partial(Handler, directory=folder))
server.serve_forever()
PY
