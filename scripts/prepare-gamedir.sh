#!/usr/bin/env bash
# Prepares the game's working directory: the player's files (Data.dat,
# block.txt, ScreenShot/) stay as they are; the media come fresh from the build.
set -euo pipefail
build=${1:-build}
gamedir=${2:-gamedir}
mkdir -p "$gamedir/ScreenShot"
if [[ -f "$build/media.K-VA" ]]; then
  rm -rf "$gamedir/media"
  cp -f "$build/media.K-VA" "$gamedir/media.K-VA"
elif [[ -d "$build/media" ]]; then
  rm -f "$gamedir/media.K-VA"
  rm -rf "$gamedir/media"
  cp -r "$build/media" "$gamedir/media"
fi
