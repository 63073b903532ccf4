#!/usr/bin/env bash
# Records the replay corpus anew: each NAME.txt here is a runner script whose
# second line says "# seed N frames M"; the runner plays it in a fresh folder
# with the generated media and the match it recorded last becomes NAME.trp.
# Run it on purpose only, when a change to the game is meant to change how
# recorded matches play (and the game's version has changed with it).
# usage: tests/replays/record.sh [BUILD_DIR] [NAME...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
shift || true
runner="$build/tools/tessel-headless/tessel-headless"
[[ -x "$runner" && -d "$build/media" ]] || { echo "record.sh: build the runner and the media first" >&2; exit 1; }
names=("$@")
if ((${#names[@]} == 0)); then
  for script in "$here"/*.txt; do names+=("$(basename "$script" .txt)"); done
fi
for name in "${names[@]}"; do
  script="$here/$name.txt"
  read -r _ _ seed _ frames < <(sed -n 2p "$script")
  dir=$(mktemp -d)
  ln -s "$build/media" "$dir/media"
  (cd "$dir" && "$runner" --seed "$seed" --frames "$frames" --script "$script" > /dev/null)
  cp "$dir/Replay/last.trp" "$here/$name.trp"
  (cd "$dir" && "$runner" --replay "$here/$name.trp" --verify) | sed "s|$here/||"
  rm -rf "$dir"
done
