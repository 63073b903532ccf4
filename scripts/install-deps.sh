#!/usr/bin/env bash
# Installs the Debian packages the project needs, and only those that are missing.
# usage: install-deps.sh [--present-bench]
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  libsdl2-dev libpng-dev zlib1g-dev libogg-dev libvorbis-dev libmpg123-dev libmp3lame-dev
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
  unifont libgtest-dev libgmock-dev libbenchmark-dev
  lz4 zstd gzip sox xvfb xauth python3 gnuplot-nox liblz4-dev libzstd-dev libx11-dev libxfixes-dev
  openbox xdotool x11-apps
  ffmpeg
  desktop-file-utils appstream man-db debootstrap lintian
  gettext
)
# --present-bench: also what bench/present/fullscreen_cpu.py needs: another
# block-breaking game to compare with on the same display (the benchmark's
# alone, never the game's), xwininfo and ImageMagick for its screenshots.
if [[ "${1:-}" == --present-bench ]]; then
  packages+=(lbreakouthd x11-utils imagemagick)
fi
missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0
echo "Installing: ${missing[*]}"
sudo=""
[[ $(id -u) -eq 0 ]] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
