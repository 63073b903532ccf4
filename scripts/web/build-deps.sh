#!/usr/bin/env bash
# Builds the browser build's third-party libraries (SDL2, zlib, libpng, libogg,
# libvorbis, libmpg123 and a small FFmpeg) for wasm32-emscripten from Debian's
# source packages, and installs them into a cache outside the tree:
#
#   ${XDG_CACHE_HOME:-$HOME/.cache}/tessel/web-deps/<key>/{include,lib}
#
# <key> changes with emscripten's version, the pinned source versions and the
# contents of scripts/web/, so a changed config is built anew beside the old
# one. A cache folder with its stamp file is complete and used as it is; a
# build happens in a temporary folder that is renamed into place only at the
# end, so an interrupted build never leaves a folder that looks complete.
#
# Usage: scripts/web/build-deps.sh [--force] [--print-prefix]
#   --force         build again even if the cache folder is complete
#   --print-prefix  print the cache folder for this key and stop (nothing is
#                   installed or built; the folder may not exist yet)
# Environment: TESSEL_WEB_JOBS (parallel compiles, default 2).
set -euo pipefail

web_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
config_dir=$web_dir/config
cache_root=${XDG_CACHE_HOME:-$HOME/.cache}/tessel/web-deps
jobs=${TESSEL_WEB_JOBS:-2}

# Debian source packages, pinned to versions that bookworm's mirror serves in
# full (some newer security uploads are missing there).
pins=(
  libsdl2=2.26.5+dfsg-1
  zlib=1:1.2.13.dfsg-1
  libpng1.6=1.6.39-2+deb12u5
  libogg=1.3.5-3
  libvorbis=1.3.7-1
  mpg123=1.31.2-1+deb12u1
  ffmpeg=7:5.1.9-0+deb12u1
)

die() { echo "build-deps: $*" >&2; exit 1; }
say() { echo "build-deps: $*" >&2; }

force=0
print_prefix=0
for arg in "$@"; do
  case "$arg" in
    --force) force=1 ;;
    --print-prefix) print_prefix=1 ;;
    -h|--help) sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "$0"; exit 0 ;;
    *) die "unknown option '$arg' (see --help)" ;;
  esac
done

sudo=""
[[ $(id -u) -eq 0 ]] || sudo="sudo"

emscripten_version() {
  dpkg-query -W -f='${Version}' emscripten 2>/dev/null || true
}

# The key: emscripten's version, every pin and every file under scripts/web/.
cache_key() {
  local em=$1 digest
  digest=$({
    printf '%s\n' "emscripten=$em" "${pins[@]}"
    (cd "$web_dir" && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum)
  } | sha256sum | cut -c1-16)
  echo "em${em%%~*}-$digest"
}

if [[ $print_prefix -eq 1 ]]; then
  em=$(emscripten_version)
  [[ -n "$em" ]] || die "emscripten is not installed; run scripts/web/build-deps.sh first"
  echo "$cache_root/$(cache_key "$em")"
  exit 0
fi

"$web_dir/install-packages.sh"

em=$(emscripten_version)
key=$(cache_key "$em")
prefix=$cache_root/$key
stamp=$prefix/.complete

if [[ $force -eq 0 && -f "$stamp" ]]; then
  echo "$prefix"
  exit 0
fi

mkdir -p "$cache_root"
exec 9>"$cache_root/.lock"
flock -n 9 || { say "another build holds $cache_root/.lock; waiting"; flock 9; }
if [[ $force -eq 0 && -f "$stamp" ]]; then
  echo "$prefix"
  exit 0
fi

# Holding the lock, any build folder left is from a build that was killed.
rm -rf "$cache_root"/.build-*

started=$(date +%s)
work=$(mktemp -d "$cache_root/.build-$key.XXXXXX")
added_source_list=""
remove_added_source_list() {
  if [[ -n "$added_source_list" ]]; then
    $sudo rm -f "$added_source_list"
    added_source_list=""
  fi
}
cleanup() {
  rm -rf "$work"
  remove_added_source_list
}
trap cleanup EXIT
# A signal becomes an exit, so the cleanup runs then too.
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# ---- sources ---------------------------------------------------------------

sources=$cache_root/sources
mkdir -p "$sources"

# The .dsc file of a pin: package_version-without-epoch.dsc.
dsc_of() {
  local name=${1%%=*} version=${1#*=}
  echo "$sources/${name}_${version#*:}.dsc"
}

# Lists the files a .dsc names, with their SHA-256, as "sum  file".
dsc_files() {
  awk '/^Checksums-Sha256:/ {on=1; next} /^[^ ]/ {on=0} on && NF==3 {print $1 "  " $3}' "$1"
}

# True when the .dsc and every file it names are present and intact. A
# signature (.asc) may be missing: mpg123's is not on the mirror, and apt has
# already checked the .dsc against the signed index.
have_source() {
  local dsc sum file
  dsc=$(dsc_of "$1")
  [[ -f "$dsc" ]] || return 1
  while read -r sum file; do
    [[ "$file" == *.asc ]] && continue
    [[ -f "$sources/$file" ]] || return 1
    [[ "$(sha256sum "$sources/$file" | cut -d' ' -f1)" == "$sum" ]] || return 1
  done < <(dsc_files "$dsc")
}

# apt-get source needs a deb-src entry. Where none exists, add one for the
# mirror the system already uses, for the time of this build.
ensure_deb_src() {
  if grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    return
  fi
  local list
  if [[ -f /etc/apt/sources.list.d/debian.sources ]]; then
    list=/etc/apt/sources.list.d/tessel-web-deps-src.sources
    sed -e 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | $sudo tee "$list" >/dev/null
  elif [[ -f /etc/apt/sources.list ]]; then
    list=/etc/apt/sources.list.d/tessel-web-deps-src.list
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list | $sudo tee "$list" >/dev/null
  else
    die "no apt source found to derive a deb-src entry from"
  fi
  added_source_list=$list
  say "added a temporary deb-src entry ($list)"
}

fetch_sources() {
  local pin missing=() updated=0 log=$work/apt-source.log
  for pin in "${pins[@]}"; do
    have_source "$pin" || missing+=("$pin")
  done
  [[ ${#missing[@]} -eq 0 ]] && return
  ensure_deb_src
  for pin in "${missing[@]}"; do
    say "fetching source $pin"
    # A signature file missing on the mirror makes apt-get fail after the
    # files that matter have arrived, so have_source decides, not its status.
    (cd "$sources" && apt-get source --download-only -qq "$pin") >"$log" 2>&1 || true
    if ! have_source "$pin" && [[ $updated -eq 0 ]]; then
      say "updating apt's lists"
      $sudo apt-get update -qq
      updated=1
      (cd "$sources" && apt-get source --download-only -qq "$pin") >"$log" 2>&1 || true
    fi
    if ! have_source "$pin"; then
      cat "$log" >&2
      die "could not fetch the source package $pin"
    fi
  done
  remove_added_source_list
}

# Unpacks a pin into $work/src/<package> and applies Debian's patches in the
# order of debian/patches/series, as dpkg-source would (no fuzz).
unpack() {
  local pin=$1 name=${1%%=*} dsc sum file dir orig="" debian=""
  dsc=$(dsc_of "$pin")
  while read -r sum file; do
    case "$file" in
      *.orig.tar.*.asc) ;;
      *.orig.tar.*) orig=$file ;;
      *.debian.tar.*) debian=$file ;;
    esac
  done < <(dsc_files "$dsc")
  [[ -n "$orig" && -n "$debian" ]] || die "unexpected file set in $dsc"
  dir=$work/src/$name
  mkdir -p "$dir"
  tar -xf "$sources/$orig" -C "$dir" --strip-components=1 --no-same-owner
  tar -xf "$sources/$debian" -C "$dir" --no-same-owner
  if [[ -f "$dir/debian/patches/series" ]]; then
    local patch_name _
    while read -r patch_name _; do
      [[ -z "$patch_name" || "$patch_name" == \#* ]] && continue
      patch -d "$dir" -p1 -s -t -N -E -F 0 --no-backup-if-mismatch -i "debian/patches/$patch_name" \
        || die "$name: Debian patch $patch_name does not apply"
    done < "$dir/debian/patches/series"
  fi
}

# ---- compiling -------------------------------------------------------------

export NODE_PATH=/usr/share/nodejs

# emcc compiles a C file by running its clang with `emcc --cflags`; running that
# command directly gives the same object without a Python start per file.
probe=$work/probe.c
echo 'int tessel_probe;' > "$probe"
clang_path=$(emcc -v -c "$probe" -o "$work/probe.o" 2>&1 | sed -n 's/^ *"\([^"]*clang[^"]*\)" -target wasm32.*/\1/p' | head -n 1)
[[ -x "$clang_path" ]] || die "could not find the clang that emcc runs"
wasm_cc="$clang_path $(emcc --cflags)"
opt_flags="-O2"

# build_lib <source dir> <sources.txt> <lib.a> <extra flags...>
build_lib() {
  local src=$1 list=$2 lib=$3
  shift 3
  say "building $(basename "$lib")"
  nice -n 10 make --no-print-directory -j"$jobs" -f "$web_dir/lib.mk" \
    SRC="$src" LIST="$list" OBJ="$work/obj/$(basename "$lib" .a)" LIB="$lib" \
    CC="$wasm_cc" CFLAGS="$opt_flags $*" >&2
}

stage=$work/prefix
mkdir -p "$stage/include" "$stage/lib"

fetch_sources
for pin in "${pins[@]}"; do
  unpack "$pin"
done

# zlib: zconf.h marked as configure marks it, so users see the same z_off_t.
src=$work/src/zlib
sed -i -e '/^#ifdef HAVE_UNISTD_H.* may be/s/def HAVE_UNISTD_H\(.*\) may be/ 1\1 was/' \
       -e '/^#ifdef HAVE_STDARG_H.* may be/s/def HAVE_STDARG_H\(.*\) may be/ 1\1 was/' "$src/zconf.h"
cp "$src/zlib.h" "$src/zconf.h" "$stage/include/"
build_lib "$src" "$config_dir/zlib/sources.txt" "$stage/lib/libz.a" -DHAVE_UNISTD_H -DHAVE_STDARG_H

# libpng: its shipped default configuration; no processor-specific code.
src=$work/src/libpng1.6
cp "$src/scripts/pnglibconf.h.prebuilt" "$src/pnglibconf.h"
mkdir -p "$stage/include/libpng16"
cp "$src/png.h" "$src/pngconf.h" "$src/pnglibconf.h" "$stage/include/libpng16/"
cp "$src/png.h" "$src/pngconf.h" "$src/pnglibconf.h" "$stage/include/"
build_lib "$src" "$config_dir/libpng/sources.txt" "$stage/lib/libpng16.a" -I"$stage/include" \
  -DPNG_ARM_NEON_OPT=0 -DPNG_MIPS_MSA_OPT=0 -DPNG_MIPS_MMI_OPT=0 -DPNG_POWERPC_VSX_OPT=0 -DPNG_INTEL_SSE_OPT=0
ln -s libpng16.a "$stage/lib/libpng.a"

# libogg
src=$work/src/libogg
cp "$config_dir/ogg/config_types.h" "$src/include/ogg/"
mkdir -p "$stage/include/ogg"
cp "$src/include/ogg/ogg.h" "$src/include/ogg/os_types.h" "$src/include/ogg/config_types.h" "$stage/include/ogg/"
build_lib "$src" "$config_dir/ogg/sources.txt" "$stage/lib/libogg.a" -I"$src/include"

# libvorbis and libvorbisfile
src=$work/src/libvorbis
mkdir -p "$stage/include/vorbis"
cp "$src/include/vorbis/codec.h" "$src/include/vorbis/vorbisfile.h" "$stage/include/vorbis/"
build_lib "$src" "$config_dir/vorbis/sources.txt" "$stage/lib/libvorbis.a" -I"$src/include" -I"$src/lib" -I"$stage/include"
build_lib "$src" "$config_dir/vorbis/vorbisfile-sources.txt" "$stage/lib/libvorbisfile.a" -I"$src/include" -I"$src/lib" -I"$stage/include"

# libmpg123: config.h from the repository, mpg123.h filled in as configure
# would for a largefile-insensitive system.
src=$work/src/mpg123
cp "$config_dir/mpg123/config.h" "$src/src/config.h"
api_version=$(sed -n 's/^API_VERSION=\([0-9]*\)$/\1/p' "$src/configure.ac")
package_version=$(sed -n 's/^AC_INIT(\[mpg123\], \[\([^]]*\)\].*/\1/p' "$src/configure.ac")
[[ -n "$api_version" && -n "$package_version" ]] || die "mpg123: version not found in configure.ac"
sed -e "s/@PACKAGE_VERSION@/$package_version/" -e "s/@API_VERSION@/$api_version/" \
    -e 's/@INCLUDE_STDLIB_H@/#include <stdlib.h>/' -e 's/@INCLUDE_SYS_TYPE_H@/#include <sys\/types.h>/' \
    -e 's/@BUILD_NO_LARGENAME@/1/' "$src/src/libmpg123/mpg123.h.in" > "$src/src/libmpg123/mpg123.h"
cp "$src/src/libmpg123/mpg123.h" "$src/src/libmpg123/fmt123.h" "$stage/include/"
build_lib "$src" "$config_dir/mpg123/sources.txt" "$stage/lib/libmpg123.a" \
  -I"$src/src" -I"$src/src/compat" -I"$src/src/libmpg123"

# SDL2: its headers with our SDL_config_emscripten.h in place of its own, so the
# library and its users see the same configuration.
src=$work/src/libsdl2
mkdir -p "$stage/include/SDL2"
cp "$src"/include/*.h "$stage/include/SDL2/"
cp "$config_dir/sdl2/SDL_config_emscripten.h" "$stage/include/SDL2/"
build_lib "$src" "$config_dir/sdl2/sources.txt" "$stage/lib/libSDL2.a" -I"$stage/include/SDL2"

# FFmpeg: configuration headers, component lists and compiler flags from the
# repository (scripts/web/config/ffmpeg/, made once by gen-ffmpeg-config.sh);
# FFmpeg's configure is never run here.
src=$work/src/ffmpeg
ffcfg=$config_dir/ffmpeg
(cd "$ffcfg/tree" && find . -type f -print0 | xargs -0 -I{} cp --parents {} "$src/")
# Its option tables give INT64_MAX as a double bound, which clang reports.
ff_flags="$(sed -e 's/#.*//' "$ffcfg/cflags.txt" | tr '\n' ' ') -Wno-implicit-const-int-float-conversion"
for lib in avutil swresample swscale avcodec avformat; do
  # shellcheck disable=SC2086
  build_lib "$src" "$ffcfg/lib$lib.txt" "$stage/lib/lib$lib.a" -I"$src" $ff_flags -DBUILDING_$lib
done
while read -r header; do
  [[ -z "$header" || "$header" == \#* ]] && continue
  mkdir -p "$stage/include/$(dirname "$header")"
  cp "$src/$header" "$stage/include/$header"
done < "$ffcfg/headers.txt"

# ---- smoke check -------------------------------------------------------------

# Links a program against every library in the order a program links them, and
# runs it under node on small fixtures (scripts/web/check/smoke.c).
link_libs=(-lavformat -lavcodec -lswscale -lswresample -lavutil -lvorbisfile -lvorbis -logg -lpng16 -lz -lmpg123 -lSDL2)
say "smoke check"
mkdir -p "$work/smoke"
nice -n 10 emcc $opt_flags "$web_dir/check/smoke.c" -o "$work/smoke/smoke.js" \
  -I"$stage/include" -I"$stage/include/SDL2" -L"$stage/lib" "${link_libs[@]}" \
  "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=['\$autoResumeAudioContext','\$dynCall']" \
  -sENVIRONMENT=node -sWASM_ASYNC_COMPILATION=0 -sEXIT_RUNTIME=1 --pre-js "$web_dir/check/node-pre.js" \
  --embed-file "$web_dir/check/movie.wmv@/check/movie.wmv" \
  --embed-file "$web_dir/check/tone.ogg@/check/tone.ogg" \
  --embed-file "$web_dir/check/tone.mp3@/check/tone.mp3" >&2 \
  || die "the smoke check does not link"
node "$work/smoke/smoke.js" >&2 || die "the smoke check failed under node"

# ---- into place ------------------------------------------------------------

{
  echo "# Built by scripts/web/build-deps.sh"
  echo "emscripten=$em"
  printf '%s\n' "${pins[@]}"
  echo "compile: $wasm_cc $opt_flags"
  echo "link: ${link_libs[*]}"
} > "$stage/versions.txt"
date -u +%Y-%m-%dT%H:%M:%SZ > "$stage/.complete"

rm -rf "$prefix"
mv -T "$stage" "$prefix"
say "built in $(( $(date +%s) - started )) s"
echo "$prefix"
