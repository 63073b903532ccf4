#!/usr/bin/env bash
# Builds the browser build into WEB_BUILD (default build-web/): the page, the
# game's tessel.js and tessel.wasm, the runner for node (tools/tessel-headless/)
# and the media archive. The font generator and the media come from the native
# build NATIVE_BUILD (default build/), the libraries from the cache of
# scripts/web/build-deps.sh.
#
# Usage: scripts/web/build-web.sh [NATIVE_BUILD [WEB_BUILD]]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
native=${1:-build}
web=${2:-build-web}
jobs=${TESSEL_WEB_JOBS:-2}

scripts/install-deps.sh
if [[ ! -f $native/build.ninja ]]; then
  cmake -S . -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
nice -n 10 cmake --build "$native" -j"$jobs" --target tessel_fontgen media_archive tessel-headless

scripts/web/build-deps.sh
deps=$(scripts/web/build-deps.sh --print-prefix)

# Debian's emscripten finds its JavaScript modules (acorn) only through NODE_PATH.
export NODE_PATH=/usr/share/nodejs
configure=(-S . -B "$web" -G Ninja -DCMAKE_BUILD_TYPE=Release
  -DTESSEL_WEB_DEPS="$deps" -DTESSEL_HOST_BUILD="$(cd "$native" && pwd)"
  -DBUILD_TESTING=OFF -DTESSEL_BENCH=OFF -DTESSEL_MEDIA=OFF)
if [[ ! -f $web/build.ninja ]] || ! grep -qxF "TESSEL_WEB_DEPS:PATH=$deps" "$web/CMakeCache.txt"; then
  emcmake cmake "${configure[@]}"
fi
nice -n 10 cmake --build "$web" -j"$jobs"
echo "web: $web/index.html"
