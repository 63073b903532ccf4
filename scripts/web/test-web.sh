#!/usr/bin/env bash
# `make test-web`: the runner built for the browser's engine against the
# native runner (same bytes), then the page in Debian's chromium, served
# from a sub-path of a local server on 127.0.0.1. Screenshots and figures go
# to WEB_BUILD/test/.
#
# Usage: scripts/web/test-web.sh [NATIVE_BUILD [WEB_BUILD]]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
native=$(cd "${1:-build}" && pwd)
web=$(cd "${2:-build-web}" && pwd)
out=$web/test
mkdir -p "$out"
node_modules=$(scripts/web/install-test-tools.sh)
failed=0

echo "== the runner under node against the native runner"
python3 web/test/compare_runners.py "$native/tools/tessel-headless/tessel-headless" \
  "$web/tools/tessel-headless/tessel-headless.js" "$native/media.K-VA" "$out" || failed=1

echo "== the native runner's title frame"
title_frame=470
scratch=$(mktemp -d)
server_pid=""
cleanup() {
  [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT
cp "$native/media.K-VA" "$scratch/"
(cd "$scratch" && "$native/tools/tessel-headless/tessel-headless" --answer yes --seed 1 --frames "$title_frame" \
  --dump dump --dump-at "$title_frame" >/dev/null)
native_title=$scratch/dump/$(printf 'frame-%06d.png' "$title_frame")

echo "== the page in chromium"
# The page is served from a folder below the server's root, so that any
# absolute URL in it would miss.
mkdir -p "$scratch/root/games"
ln -s "$web" "$scratch/root/games/tessel"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server --bind 127.0.0.1 --directory "$scratch/root" "$port" >"$out/server-log.txt" 2>&1 &
server_pid=$!
python3 - "$port" <<'PY'
import sys, time, urllib.request
for _ in range(100):
    try:
        urllib.request.urlopen(f"http://127.0.0.1:{sys.argv[1]}/", timeout=1)
        break
    except OSError:
        time.sleep(0.1)
PY
NODE_PATH=$node_modules node web/test/test_page.mjs "http://127.0.0.1:$port/games/tessel/" "$out" \
  "$native_title" "$title_frame" || failed=1

echo "== page size"
python3 - "$web" "$out" <<'PY'
import gzip, json, os, sys
web, out = sys.argv[1:3]
files = ["index.html", "page.js", "page.css", "tessel.js", "tessel.wasm"]
raw = sum(os.path.getsize(os.path.join(web, f)) for f in files)
packed = sum(len(gzip.compress(open(os.path.join(web, f), "rb").read(), 9)) for f in files)
media = os.path.getsize(os.path.join(web, "media.K-VA"))
json.dump({"page_bytes": raw, "page_gzip_bytes": packed, "media_bytes": media}, open(os.path.join(out, "size-figures.json"), "w"))
print(f"page without media: {raw} bytes, {packed} gzip -9 (goal under 3 MB); media.K-VA {media} bytes")
PY

# The figures, together, where the benchmark report picks them up.
mkdir -p "$native/bench"
python3 - "$out" "$native/bench/web-figures.json" <<'PY'
import json, os, sys
out, target = sys.argv[1:3]
merged = {}
for name in ("runner-figures.json", "size-figures.json", "page-figures.json"):
    path = os.path.join(out, name)
    if os.path.exists(path):
        data = json.load(open(path))
        merged.update(data.get("figures", data) if name == "page-figures.json" else data)
json.dump(merged, open(target, "w"), indent=1)
print(f"figures: {target}")
PY
exit $failed
