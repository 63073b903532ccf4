#!/usr/bin/env bash
# Regenerates scripts/web/config/ffmpeg/ from an unpacked FFmpeg source tree
# (Debian's ffmpeg source, with its patches). For maintainers only, when the
# pinned FFmpeg or its feature set changes: build-deps.sh never runs FFmpeg's
# configure, it compiles the lists this script writes.
#
# Usage: scripts/web/gen-ffmpeg-config.sh <ffmpeg source dir>
#
# configure runs once, cross-compiling for wasm32 with the clang that emcc
# runs (compile checks see emscripten's own headers) and emcc as the linker
# (function checks link against emscripten's libc); this takes some minutes.
# Then `make -n` names the objects each library needs.
set -euo pipefail
[[ $# -eq 1 && -f "$1/configure" ]] || { echo "usage: $0 <ffmpeg source dir>" >&2; exit 1; }

web_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
out=$web_dir/config/ffmpeg
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cp -a "$1/." "$tmp/src"
cd "$tmp/src"

export NODE_PATH=/usr/share/nodejs
echo 'int tessel_probe;' > "$tmp/probe.c"
clang_path=$(emcc -v -c "$tmp/probe.c" -o "$tmp/probe.o" 2>&1 | sed -n 's/^ *"\([^"]*clang[^"]*\)" -target wasm32.*/\1/p' | head -n 1)

# The feature set: the ASF demuxer, the WMV2 video and WMA v1/v2 audio
# decoders and what they select, swscale and swresample; no programs, devices,
# filters, network, threads, assembly or outside libraries.
features=(
  --disable-everything --disable-autodetect
  --disable-programs --disable-doc --disable-network
  --disable-avdevice --disable-avfilter --disable-postproc
  --disable-pthreads --disable-w32threads --disable-os2threads
  --disable-asm --disable-inline-asm --disable-runtime-cpudetect
  --disable-debug --disable-pic
  --enable-decoder=wmv2,wmav2,wmav1 --enable-demuxer=asf
  --enable-swscale --enable-swresample
)
nice -n 10 ./configure --enable-cross-compile --target-os=none --arch=wasm32 \
  --cc="$clang_path $(emcc --cflags)" --ld=emcc --ar=emar --ranlib=emranlib --nm=emnm \
  "${features[@]}" > "$tmp/configure.log"

rm -rf "$out"
mkdir -p "$out/tree/libavutil" "$out/tree/libavcodec" "$out/tree/libavformat"

# config.h with the configure line and compiler named without local paths.
sed -e "s|^#define FFMPEG_CONFIGURATION .*|#define FFMPEG_CONFIGURATION \"--enable-cross-compile --target-os=none --arch=wasm32 ${features[*]}\"|" \
    -e 's|^#define CC_IDENT .*|#define CC_IDENT "emscripten clang"|' \
    -e 's|^#define FFMPEG_DATADIR .*|#define FFMPEG_DATADIR "/usr/share/ffmpeg"|' \
    -e 's|^#define AVCONV_DATADIR .*|#define AVCONV_DATADIR "/usr/share/ffmpeg"|' \
    config.h > "$out/tree/config.h"
cp config_components.h "$out/tree/"
make -s libavutil/avconfig.h libavutil/ffversion.h >/dev/null
cp libavutil/avconfig.h libavutil/ffversion.h "$out/tree/libavutil/"
cp libavcodec/codec_list.c libavcodec/parser_list.c libavcodec/bsf_list.c "$out/tree/libavcodec/"
cp libavformat/demuxer_list.c libavformat/muxer_list.c libavformat/protocol_list.c "$out/tree/libavformat/"

# Compiler flags: configure's preprocessor flags and its -Wno-* and maths
# flags; the optimisation level is build-deps.sh's.
{
  echo "# FFmpeg's compiler flags for the emscripten build (from its configure)."
  echo "-DHAVE_AV_CONFIG_H"
  sed -n 's/^CPPFLAGS=//p' ffbuild/config.mak | tr ' ' '\n' | sed '/^$/d'
  sed -n 's/^CFLAGS=//p' ffbuild/config.mak | tr ' ' '\n' | grep -E '^(-std=|-Wno-|-fno-math-errno|-fno-signed-zeros|-fomit-frame-pointer)'
} > "$out/cflags.txt"

# Source lists: every object `make` would build for each library.
for lib in avutil swresample swscale avcodec avformat; do
  {
    echo "# lib$lib's sources for the emscripten build (from FFmpeg's make)."
    make -n -B "lib$lib/lib$lib.a" 2>/dev/null \
      | sed -n 's/.* -c -o \(lib'"$lib"'\/[^ ]*\)\.o \(lib'"$lib"'\/[^ ]*\.c\)$/\2/p' | LC_ALL=C sort -u
  } > "$out/lib$lib.txt"
done

# Public headers, as `make install-headers` installs them.
make -s install-headers DESTDIR="$tmp/headers" prefix=/p >/dev/null
{
  echo "# FFmpeg's public headers (from make install-headers)."
  (cd "$tmp/headers/p/include" && find . -type f -name '*.h' | sed 's|^\./||' | LC_ALL=C sort)
} > "$out/headers.txt"

echo "wrote $out"
