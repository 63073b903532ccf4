#!/usr/bin/env bash
# Plays the staff roll in the headless runner (typing STAFF in the title's F4
# console) with the movie re-encoded by ffmpeg in many ways, and holds each
# capture against ffmpeg's own decode of the same file: gaps, likeness, and
# (with a marker movie: a white picture and a click each second) the picture
# against the sound. One line per run in build/movie-sound/report.txt.
#
#   scripts/check-movie-sound.sh          every frame rate, sound codec, channel count and rate,
#                                         the picture sizes taken in turn
#   FULL=1 scripts/check-movie-sound.sh   every picture size with each of those too
set -uo pipefail
build=${BUILD:-build}
runner=$build/tools/tessel-headless/tessel-headless
check=$build/tests/platform_movie/movie_av_check
staff_roll="$build/media/Tessel StaffRoll.wmv"
for need in "$runner" "$check" "$staff_roll"; do
  [[ -e "$need" ]] || { echo "missing $need: run make first" >&2; exit 2; }
done
runner=$(realpath "$runner")
command -v ffmpeg > /dev/null || { echo "ffmpeg is missing: scripts/install-deps.sh installs it" >&2; exit 2; }

out=$build/movie-sound
rm -rf "$out"
mkdir -p "$out"
report=$out/report.txt
failures=0

# The staff roll starts in frame 551 (STAFF typed at 490, then the title's
# fade-out); the movie plays inside that one frame body.
printf '490 tap F4\n490 type STAFF\\n\n' > "$out/input.txt"

# play NAME MOVIE [markers]: runs the staff roll with MOVIE in its place.
play() {
  local name=$1 movie=$2 markers=${3:-}
  local dir=$out/$name
  mkdir -p "$dir"
  cp -rs "$(realpath "$build/media")" "$dir/media"
  rm -f "$dir/media/Tessel StaffRoll.wmv"
  cp "$movie" "$dir/media/Tessel StaffRoll.wmv"
  (cd "$dir" && "$runner" --seed 1 --frames 555 --script ../input.txt \
      --sound-log sounds.txt --audio-out capture.wav > runner.txt 2>&1)
  local result
  result=$("$check" check "$dir/media/Tessel StaffRoll.wmv" "$dir/capture.wav" "$dir/sounds.txt" $markers)
  [[ $? -eq 0 ]] || failures=$((failures + 1))
  printf '%-52s %s\n' "$name" "$result" | tee -a "$report"
  rm -rf "$dir/media"
}

play "ours" "$staff_roll"

sizes=(320x240 640x480 800x600)
turn=0
for fps in 12 25 30 50; do
  for codec in wmav1 wmav2; do
    for channels in 1 2; do
      for rate in 22050 44100; do
        if [[ -n "${FULL:-}" ]]; then chosen=("${sizes[@]}"); else chosen=("${sizes[turn % 3]}"); fi
        turn=$((turn + 1))
        for size in "${chosen[@]}"; do
          name="${fps}fps-$size-$codec-${channels}ch-$rate"
          args=("$fps" "$size" wmv2 "$codec" "$channels" "$rate")
          "$check" reencode "$staff_roll" "$out/movie.wmv" "${args[@]}" || { echo "$name: re-encode failed"; continue; }
          play "$name" "$out/movie.wmv"
          "$check" marker "$out/marker.wmv" 10 "${args[@]}" || { echo "$name: marker movie failed"; continue; }
          play "$name-markers" "$out/marker.wmv" markers
        done
      done
    done
  done
done
# Other video codecs the staff roll may come in.
for vcodec in wmv1 msmpeg4; do
  args=(25 640x480 "$vcodec" wmav2 2 44100)
  "$check" reencode "$staff_roll" "$out/movie.wmv" "${args[@]}" && play "25fps-640x480-$vcodec" "$out/movie.wmv"
  "$check" marker "$out/marker.wmv" 10 "${args[@]}" && play "25fps-640x480-$vcodec-markers" "$out/marker.wmv" markers
done
echo "$failures failed; report in $report"
[[ $failures -eq 0 ]]
