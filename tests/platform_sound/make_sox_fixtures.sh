#!/bin/sh
# Writes one WAV file of each encoding and layout that sox makes, and beside
# each, sox's own decode of it to 16-bit little-endian raw samples (no
# dither), for the decoder test to compare with: make_sox_fixtures.sh DIR
set -eu
dir=$1
mkdir -p "$dir"

# name rate channels sox-output-options...
make() {
    name=$1 rate=$2 channels=$3
    shift 3
    # A different tone in each channel (so a swapped or lost channel shows),
    # loud enough to use the top bits; each fits whole periods into 0.1 s.
    tones="" f=300
    i=0
    while [ $i -lt "$channels" ]; do
        tones="$tones sine $f"
        f=$((f + 170))
        i=$((i + 1))
    done
    sox -n -r "$rate" -c "$channels" "$@" "$dir/$name.wav" synth 0.1 $tones vol 0.97
    sox -D "$dir/$name.wav" -t raw -e signed-integer -b 16 -L "$dir/$name.raw"
}

make pcm8-mono 11025 1 -e unsigned-integer -b 8
make pcm16-stereo 44100 2 -b 16
make pcm24-stereo 48000 2 -b 24
make pcm24-plain-mono 22050 1 -t wavpcm -b 24
make pcm32-stereo 96000 2 -e signed-integer -b 32
make float32-stereo 44100 2 -e floating-point -b 32
make float64-mono 48000 1 -e floating-point -b 64
make alaw-mono 8000 1 -e a-law
make ulaw-stereo 8000 2 -e u-law
make ima-stereo 22050 2 -e ima-adpcm
make ms-mono 22050 1 -e ms-adpcm
make ima-6ch 8000 6 -e ima-adpcm
make ms-3ch 8000 3 -e ms-adpcm
make pcm16-5.1 44100 6 -b 16
make pcm16-7ch 44100 7 -b 16
make pcm24-7.1 48000 8 -b 24
make float32-quad 44100 4 -e floating-point -b 32
make ulaw-5ch 8000 5 -e u-law
make pcm16-1kHz 1000 1 -b 16
make pcm16-384kHz 384000 2 -b 16
# Every one of the 256 A-law and mu-law codes, in turn, for 0.1 s at 8 kHz.
codes() {
    i=0
    while [ $i -lt 800 ]; do
        printf "\\$(printf %03o $((i % 256)))"
        i=$((i + 1))
    done
}
for law in a-law u-law; do
    name=$(echo $law | tr -d -)-every-code
    codes | sox -t raw -r 8000 -c 1 -e $law -b 8 - "$dir/$name.wav"
    sox -D "$dir/$name.wav" -t raw -e signed-integer -b 16 -L "$dir/$name.raw"
done
touch "$dir/stamp"
