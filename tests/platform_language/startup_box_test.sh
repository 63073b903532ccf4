#!/usr/bin/env bash
# The start-up box in the player's language, on a private Xvfb: under an
# English locale its caption, question and buttons are English; under the C
# locale and with no locale they are the game's own Japanese. The box's
# picture is read from the X server and its ink measured.
# usage: startup_box_test.sh TESSEL MEDIA_ARCHIVE SOURCE_DIR
set -uo pipefail
tessel=$(realpath "$1")
archive=$(realpath "$2")
source_dir=$3
source "$source_dir/tests/install/game-under-xvfb.sh"
source "$source_dir/tests/install/checks.sh"
tmp=$(mktemp -d)
start_display || { echo "FAIL: no Xvfb display" >&2; exit 1; }
trap 'kill "$XVFB" 2>/dev/null; rm -rf "$tmp"' EXIT
export XDG_RUNTIME_DIR=$tmp/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
mkdir "$tmp/game" && cp "$archive" "$tmp/game/media.K-VA"

# show_box NAME VARIABLE...: starts the game with only these locale
# variables, keeps the box's caption in NAME.caption and its picture in
# NAME.xwd, then cancels the box (the game ends with status 0).
show_box() {
  local name=$1 before box game
  shift
  before=$(xdotool search --onlyvisible --class '' 2>/dev/null | sort)
  (cd "$tmp/game" && exec env -u LANGUAGE -u LC_ALL -u LC_MESSAGES -u LANG "$@" "$tessel" 2>"$tmp/$name.err") &
  game=$!
  for _ in $(seq 200); do
    box=$(comm -13 <(echo "$before") <(xdotool search --onlyvisible --class '' 2>/dev/null | sort) | head -n 1)
    [[ -n "$box" ]] && break
    sleep 0.1
  done
  [[ -n "$box" ]] || { kill "$game"; return 1; }
  sleep 0.5   # the box's first picture
  xdotool getwindowname "$box" >"$tmp/$name.caption"
  xwd -silent -id "$box" -out "$tmp/$name.xwd"
  xdotool windowfocus --sync "$box" key Escape
  wait "$game"
}

# The dark ink of the question's line and of the third button's label:
# "LEFT RIGHT" of each, in pixels of the box.
ink() {
  python3 - "$1" <<'EOF_PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
h = struct.unpack('>25I', data[:100])
header_size, width, height, byte_order, bpp, stride, ncolors = h[0], h[4], h[5], h[7], h[11], h[12], h[19]
red_mask, green_mask, blue_mask = h[14], h[15], h[16]
pixels = data[header_size + 12 * ncolors:]
def dark(x, y):
    at = y * stride + x * bpp // 8
    value = int.from_bytes(pixels[at:at + bpp // 8], 'little' if byte_order == 0 else 'big')
    channels = [(value & m) * 255 // m for m in (red_mask, green_mask, blue_mask)]
    return max(channels) < 80
def extent(x0, x1, y0, y1):
    xs = [x for x in range(x0, x1) for y in range(y0, y1) if dark(x, y)]
    return f"{min(xs)} {max(xs)}" if xs else "-1 -1"
print(extent(60, width, 26, 50), extent(280, 384, 82, 104))
EOF_PY
}

# The English question, as en.po gives it.
english_question=$(python3 - "$source_dir/po/en.po" <<'EOF_PY'
import re, sys
po = open(sys.argv[1], encoding='utf-8').read()
print(re.search(r'msgid "ウィンドウモードで起動しますか？"\nmsgstr "(.*)"', po).group(1))
EOF_PY
)

show_box english LANG=en_US.UTF-8; status=$?
check "the English box is cancelled with status 0" [ "$status" -eq 0 ]
check "the English box's caption is English" grep -qx "How to start" "$tmp/english.caption"
read -r q_left q_right c_left c_right <<<"$(ink "$tmp/english.xwd")"
n=${#english_question}
check "the English question ($n characters) fills $n half-width cells from x 68 (ink $q_left-$q_right)" \
  [ "$q_left" -ge 68 -a "$q_left" -lt 76 -a "$q_right" -ge $((68 + 8 * (n - 1))) -a "$q_right" -lt $((68 + 8 * n)) ]
check "the third button says Cancel in six cells (ink $c_left-$c_right)" [ $((c_right - c_left)) -ge 40 -a $((c_right - c_left)) -lt 48 ]

for locale in "" LANG=C; do
  name=own${locale:+-c}
  show_box "$name" $locale; status=$?
  check "${locale:-no locale}: the box is cancelled with status 0" [ "$status" -eq 0 ]
  check "${locale:-no locale}: the caption is the game's own" grep -qx "起動方法の選択" "$tmp/$name.caption"
  read -r q_left q_right c_left c_right <<<"$(ink "$tmp/$name.xwd")"
  check "${locale:-no locale}: the question fills 16 full-width cells (ink $q_left-$q_right)" \
    [ "$q_right" -ge $((68 + 16 * 15)) -a "$q_right" -lt $((68 + 16 * 16)) ]
  check "${locale:-no locale}: the third button says キャンセル in five full-width cells (ink $c_left-$c_right)" \
    [ $((c_right - c_left)) -ge 64 -a $((c_right - c_left)) -lt 80 ]
done

[ "$failures" -eq 0 ]
