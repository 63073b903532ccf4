#!/bin/sh
# Frames per second of the headless runner while a match is being played:
# two runs that differ only in the number of match frames, so the logo,
# title and start-up cancel out.
# usage: runner_fps.sh BUILD_DIR [MATCH_FRAMES]
set -eu
build=${1:?build directory}
extra=${2:-20000}
runner="$build/tools/tessel-headless/tessel-headless"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
ln -s "$build/media" "$dir/media"
printf '490 tap SPACE\n621 tap A\n700 down X\n' > "$dir/input.txt"
cd "$dir"
run() {
    start=$(date +%s.%N)
    "$runner" --seed 1 --frames "$1" --script input.txt > /dev/null
    end=$(date +%s.%N)
    echo "$end - $start" | bc
}
short=$(run 700)
long=$(run $((700 + extra)))
echo "match frames: $extra in $(echo "$long - $short" | bc) s" \
     "= $(echo "$extra / ($long - $short)" | bc) frames per second"
