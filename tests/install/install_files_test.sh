#!/usr/bin/env bash
# The files an install writes, checked with the validators distributions
# use, and an uninstall that removes exactly those files.
# usage: install_files_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$1
source_dir=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
source "$(dirname "$0")/checks.sh"
silent() { local out; out=$("$@" 2>&1) && [ -z "$out" ] || { printf '%s\n' "$out" >&2; return 1; }; }

# The game and the tools, the two packages' components.
for component in game tools; do
  DESTDIR=$tmp/stage cmake --install "$build" --prefix /usr/local --component $component >/dev/null || exit 1
done
root=$tmp/stage/usr/local
id=org.tesselgame.tessel
version=$(sed -n 's/^#define TESSEL_VERSION "\(.*\)"/\1/p' "$build/version/tessel_version.h")

expected=$(sort <<EOF_LIST
bin/kva
bin/tessel
share/applications/$id.desktop
share/doc/tessel/changelog.gz
share/doc/tessel/copyright
share/doc/tessel-tools/changelog.gz
share/doc/tessel-tools/copyright
share/icons/hicolor/128x128/apps/$id.png
share/icons/hicolor/16x16/apps/$id.png
share/icons/hicolor/256x256/apps/$id.png
share/icons/hicolor/32x32/apps/$id.png
share/icons/hicolor/48x48/apps/$id.png
share/icons/hicolor/64x64/apps/$id.png
share/locale/en/LC_MESSAGES/tessel.mo
share/locale/ja/LC_MESSAGES/tessel.mo
share/man/man1/kva.1.gz
share/man/man6/tessel.6.gz
share/metainfo/$id.metainfo.xml
share/tessel/media.K-VA
EOF_LIST
)
check "the installed files" diff <(echo "$expected") <(cd "$root" && find . \( -type f -o -type l \) -printf '%P\n' | sort)
check "the archive is the built one" cmp -s "$root/share/tessel/media.K-VA" "$build/media.K-VA"

check "desktop-file-validate says nothing" silent desktop-file-validate "$root/share/applications/$id.desktop"
check "the desktop entry starts tessel with its icon" \
  bash -c 'grep -qx "Exec=tessel" "$0" && grep -qx "Icon=$1" "$0"' "$root/share/applications/$id.desktop" "$id"
appstream=$(appstreamcli validate --no-net "$root/share/metainfo/$id.metainfo.xml" 2>&1); status=$?
check "appstreamcli validates the metadata" [ "$status" -eq 0 ]
check "appstreamcli reports no error or warning" bash -c '! grep -E "^[EW]:" <<<"$0"' "$appstream"
check "the metadata's release is the version" grep -q "<release version=\"$version\"" "$root/share/metainfo/$id.metainfo.xml"
for page in man6/tessel.6.gz man1/kva.1.gz; do
  check "man --warnings on $page says nothing" \
    silent bash -c 'LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$0" 2>&1 >/dev/null' "$root/share/man/$page"
  check "$page carries the version" bash -c 'zcat "$0" | head -n 1 | grep -qF "Tessel $1"' "$root/share/man/$page" "$version"
done
for program in "$root/bin/tessel" "$root/bin/kva" "$build/tools/tessel-headless/tessel-headless"; do
  check "$(basename "$program") --version prints $version" [ "$("$program" --version)" = "$(basename "$program") $version" ]
  # Help is no error: usage on standard output, status 0.
  check "$(basename "$program") --help exits 0 with its usage" bash -c 'out=$("$0" --help 2>/dev/null) && grep -q "^usage: " <<<"$out"' "$program"
done
# Each icon is a PNG of its folder's size.
for size in 16 32 48 64 128 256; do
  check "the ${size}-px icon is ${size} x ${size}" python3 - "$root/share/icons/hicolor/${size}x${size}/apps/$id.png" "$size" <<'EOF_PY'
import struct, sys
data = open(sys.argv[1], 'rb').read(24)
size = int(sys.argv[2])
sys.exit(0 if data[:8] == b'\x89PNG\r\n\x1a\n' and struct.unpack('>II', data[16:24]) == (size, size) else 1)
EOF_PY
done

# Uninstall: the installed files go, another program's file in a shared
# folder stays, and so does the shared folder.
printf 'other' >"$root/share/icons/hicolor/48x48/apps/other.png"
for component in game tools; do
  DESTDIR=$tmp/stage cmake -DMANIFEST="$build/install_manifest_$component.txt" -P "$source_dir/dist/uninstall.cmake" >/dev/null
done
check "uninstall leaves only the other program's file" \
  [ "$(cd "$root" && find . \( -type f -o -type l \) -printf '%P\n')" = "share/icons/hicolor/48x48/apps/other.png" ]
check "uninstall removes the game's own folders" \
  bash -c '[ ! -e "$0/share/tessel" ] && [ ! -e "$0/share/doc/tessel" ] && [ ! -e "$0/share/doc/tessel-tools" ]' "$root"

[ "$failures" -eq 0 ]
