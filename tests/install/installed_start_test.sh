#!/usr/bin/env bash
# The installed game, started as a player starts it: from an empty folder, from
# / or from a folder with a media folder of its own it plays in the per-user
# folder, from a folder holding the game (media.K-VA or its loose media) it
# plays there, a moved or games-layout install still finds its archive, and a
# start that cannot work exits 1 with one line on stderr and, as stderr is no
# terminal here, the same line in a message box.
# usage: installed_start_test.sh BUILD_DIR
set -uo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game-under-xvfb.sh"
tmp=$(mktemp -d)
trap 'kill "${XVFB:-}" 2>/dev/null; rm -rf "$tmp"' EXIT
source "$here/checks.sh"
# Only the kit's one line about a missing sound device may stand on stderr.
quiet() { ! grep -v '^no sound device (.*); running silent$' "$1"; }
is_record() { [[ -f "$1" && $(stat -c %s "$1") -eq 39220 ]]; }
# The box of a start that failed (process $1): waits for it, dismisses it with
# Return. Fails when the process ends without one.
dismiss_failure_box() {
  local box= window
  for _ in $(seq 150); do
    # SDL names its box in UTF-8 only, which `search --name` does not match.
    for window in $(xdotool search --onlyvisible --class '' 2>/dev/null); do
      [[ "$(xdotool getwindowname "$window" 2>/dev/null)" == "Tessel cannot start" ]] && box=$window
    done
    [[ -n "$box" ]] && break
    kill -0 "$1" 2>/dev/null || return 1
    # The start-up box of start_game may have lost its Return.
    [[ -n "${BOX:-}" ]] && xdotool getwindowname "$BOX" >/dev/null 2>&1 &&
      xdotool windowfocus --sync "$BOX" key Return 2>/dev/null
    sleep 0.2
  done
  [[ -n "$box" ]] || return 1
  # A Return that reaches the box before it takes input is lost: press it
  # again while the box stands.
  for _ in $(seq 50); do
    xdotool windowfocus --sync "$box" key Return 2>/dev/null
    sleep 0.2
    xdotool getwindowname "$box" >/dev/null 2>&1 || return 0
  done
  return 1
}

DESTDIR=$tmp/stage cmake --install "$build" --prefix /usr --component game >/dev/null || exit 1
tessel=$tmp/stage/usr/bin/tessel
archive=$tmp/stage/usr/share/tessel/media.K-VA
mkdir -p "$tmp/home" "$tmp/empty" "$tmp/portable"
export HOME=$tmp/home
unset XDG_DATA_HOME
# One copy per window title is enforced with a lock under XDG_RUNTIME_DIR:
# a private one keeps games that other tests run out of this one's way.
export XDG_RUNTIME_DIR=$tmp/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

# The command line, without a window.
check "--version prints the project version" [ "$("$tessel" --version)" = "tessel $(sed -n 's/^#define TESSEL_VERSION "\(.*\)"/\1/p' "$build/version/tessel_version.h")" ]
check "--help exits 0 and names the folders" bash -c '"$0" --help | grep -q "local/share/tessel"' "$tessel"
for wrong in --frobnicate -x play "--help extra"; do
  # shellcheck disable=SC2086
  (cd "$tmp/empty" && "$tessel" $wrong >/dev/null 2>"$tmp/usage.err"); status=$?
  check "'$wrong' is a usage error" [ "$status" -eq 2 ]
  check "'$wrong' says so on stderr" grep -q "usage: tessel" "$tmp/usage.err"
done

check "-h is --help" [ "$("$tessel" -h)" = "$("$tessel" --help)" ]

# No display: status 1, one line, nothing written.
(cd "$tmp/portable" && cp "$archive" . && env -u DISPLAY -u WAYLAND_DISPLAY "$tessel" 2>"$tmp/nodisplay.err"); status=$?
check "no display exits 1" [ "$status" -eq 1 ]
check "no display says why in one line" [ "$(wc -l <"$tmp/nodisplay.err")" -eq 1 ]
check "no display writes no Data.dat" [ ! -e "$tmp/portable/Data.dat" ]
# The failed start speaks the player's language, from the catalogs installed
# beside the program (a stand-in Japanese catalog shows which one was read).
printf 'msgid ""\nmsgstr "Content-Type: text/plain; charset=UTF-8\\n"\n\nmsgid "cannot start: %%s"\nmsgstr "installed catalog: %%s"\n' >"$tmp/ja.po"
msgfmt -o "$tmp/stage/usr/share/locale/ja/LC_MESSAGES/tessel.mo" "$tmp/ja.po"
(cd "$tmp/portable" && env -u DISPLAY -u WAYLAND_DISPLAY -u LANGUAGE -u LC_ALL -u LC_MESSAGES LANG=ja_JP.UTF-8 "$tessel" 2>"$tmp/ja.err")
check "a failed start under a Japanese locale reads the installed catalog" grep -q "^tessel: installed catalog: " "$tmp/ja.err"
(cd "$tmp/portable" && env -u DISPLAY -u WAYLAND_DISPLAY -u LANGUAGE -u LC_ALL -u LC_MESSAGES LANG=C "$tessel" 2>"$tmp/c.err")
check "a failed start under the C locale says it in English" grep -q "^tessel: cannot start: no display" "$tmp/c.err"

start_display || { echo "FAIL: no Xvfb display" >&2; exit 1; }

# Installed mode, from an empty folder. Docks match the window to the
# desktop entry by its class.
wm_class=$(sed -n 's/^StartupWMClass=//p' "$tmp/stage/usr/share/applications/org.tesselgame.tessel.desktop")
(cd "$tmp/empty" && start_game "$tessel" "$tmp/installed.err" && wait_game_window && sleep 1 &&
  { xdotool search --onlyvisible --class "^$wm_class\$" >"$tmp/class.windows"; quit_game; }); status=$?
user=$HOME/.local/share/tessel
check "installed mode quits with 0" [ "$status" -eq 0 ]
check "installed mode writes Data.dat in the per-user folder" is_record "$user/Data.dat"
check "the per-user folder has its ScreenShot folder" [ -d "$user/ScreenShot" ]
check "the per-user folder links the installed archive" [ "$(readlink "$user/media.K-VA")" = "$archive" ]
check "the starting folder stays empty" [ -z "$(ls -A "$tmp/empty")" ]
check "installed mode starts quietly" quiet "$tmp/installed.err"
check "installed mode writes no settings.ini before a setting changes" [ ! -e "$HOME/.config/tessel" ]
check "the game window's class is the desktop entry's StartupWMClass ($wm_class)" \
  bash -c '[ -n "$0" ] && [ -s "$1" ]' "$wm_class" "$tmp/class.windows"

# A second copy while the first runs: status 1, after its box was dismissed.
(cd "$tmp/empty" && start_game "$tessel" "$tmp/first.err" && wait_game_window &&
  { FIRST=$GAME; start_game "$tessel" "$tmp/second.err"; dismiss_failure_box "$GAME" || echo "no box" >"$tmp/second.box"
    wait "$GAME"; second=$?; GAME=$FIRST; quit_game; exit "$second"; }); status=$?
check "a second copy exits 1" [ "$status" -eq 1 ]
check "a second copy says the window is open" grep -q "already open" "$tmp/second.err"
check "a second copy says it in one line" [ "$(wc -l <"$tmp/second.err")" -eq 1 ]
check "a second copy shows a box" [ ! -e "$tmp/second.box" ]
# Another display is another desktop: a copy there starts.
first_display=$DISPLAY
(cd "$tmp/empty" && start_game "$tessel" "$tmp/first.err" && wait_game_window &&
  { FIRST=$GAME; start_display && start_game "$tessel" "$tmp/other-display.err" && wait_game_window; other=$?
    quit_game; export DISPLAY=$first_display; GAME=$FIRST; quit_game; exit "$other"; }); status=$?
check "a copy on another display starts" [ "$status" -eq 0 ]

# A moved install, then Debian's games layout: the link follows, the
# player's record stays.
printf 'keep' >"$user/ScreenShot/mine.bmp"
mkdir -p "$tmp/moved" && mv "$tmp/stage/usr" "$tmp/moved/usr"
(cd "$tmp/empty" && start_game "$tmp/moved/usr/bin/tessel" "$tmp/moved.err" && wait_game_window && quit_game); status=$?
check "a moved install starts" [ "$status" -eq 0 ]
check "the link follows the moved archive" [ "$(readlink "$user/media.K-VA")" = "$tmp/moved/usr/share/tessel/media.K-VA" ]
mkdir -p "$tmp/games/usr/share/games"
mv "$tmp/moved/usr/bin" "$tmp/games/usr/games" && mv "$tmp/moved/usr/share/tessel" "$tmp/games/usr/share/games/tessel"
(cd "$tmp/empty" && start_game "$tmp/games/usr/games/tessel" "$tmp/games.err" && wait_game_window && quit_game); status=$?
check "the games layout starts" [ "$status" -eq 0 ]
check "the link follows into the games layout" [ "$(readlink "$user/media.K-VA")" = "$tmp/games/usr/share/games/tessel/media.K-VA" ]
check "the player's files stay" [ "$(cat "$user/ScreenShot/mine.bmp")" = keep ]
check "the player's record stays" is_record "$user/Data.dat"

# XDG_DATA_HOME moves the per-user folder.
(cd "$tmp/empty" && XDG_DATA_HOME=$tmp/xdg start_game "$tmp/games/usr/games/tessel" "$tmp/xdg.err" && wait_game_window && quit_game); status=$?
check "XDG_DATA_HOME: quits with 0" [ "$status" -eq 0 ]
check "XDG_DATA_HOME: Data.dat in \$XDG_DATA_HOME/tessel" is_record "$tmp/xdg/tessel/Data.dat"

# Portable mode: media.K-VA in the current folder.
game=$tmp/games/usr/games/tessel
rm -rf "$user"
(cd "$tmp/portable" && start_game "$game" "$tmp/portable.err" && wait_game_window && quit_game); status=$?
check "portable mode quits with 0" [ "$status" -eq 0 ]
check "portable mode writes Data.dat in the current folder" is_record "$tmp/portable/Data.dat"
check "portable mode leaves the per-user folder alone" [ ! -e "$user" ]

# Portable mode with the game's loose media, as `make run` and modders have them.
mkdir -p "$tmp/loose" && cp -r "$build/media" "$tmp/loose/media"
(cd "$tmp/loose" && start_game "$game" "$tmp/loose.err" && wait_game_window && quit_game); status=$?
check "loose media: quits with 0" [ "$status" -eq 0 ]
check "loose media: plays in the current folder" is_record "$tmp/loose/Data.dat"
check "loose media: leaves the per-user folder alone" [ ! -e "$user" ]

# A folder with a media folder that is not the game's is no portable game:
# / (Debian always has /media) and a project with its pictures.
for root_file in /Data.dat /block.txt /kit_log.txt; do [ -e "$root_file" ] && echo "note: $root_file was there before"; done
root_before=$(ls -A / | sort)
(cd / && start_game "$game" "$tmp/root.err" && wait_game_window && quit_game); status=$?
check "started in /: quits with 0" [ "$status" -eq 0 ]
check "started in /: plays in the per-user folder" is_record "$user/Data.dat"
check "started in /: writes nothing into /" [ "$(ls -A / | sort)" = "$root_before" ]
check "started in /: starts quietly" quiet "$tmp/root.err"
mkdir -p "$tmp/project/media" && printf 'jpeg' >"$tmp/project/media/holiday.jpg"
(cd "$tmp/project" && start_game "$game" "$tmp/project.err" && wait_game_window && quit_game); status=$?
check "a project's media folder: quits with 0" [ "$status" -eq 0 ]
check "a project's media folder: nothing written there" [ "$(ls -A "$tmp/project")" = media ]

# A damaged media.K-VA (first byte flipped) is no portable game either; the
# game says which archive did not mount, and why.
mkdir -p "$tmp/damaged" && cp "$tmp/portable/media.K-VA" "$tmp/damaged/media.K-VA"
first_byte=$(od -An -tu1 -N1 "$tmp/damaged/media.K-VA")
# shellcheck disable=SC2059
printf "$(printf '\\%03o' $((first_byte ^ 255)))" | dd of="$tmp/damaged/media.K-VA" bs=1 count=1 conv=notrunc 2>/dev/null
(cd "$tmp/damaged" && start_game "$game" "$tmp/damaged.err" && wait_game_window && quit_game); status=$?
check "a damaged archive here: quits with 0" [ "$status" -eq 0 ]
check "a damaged archive here: nothing written there" [ "$(ls -A "$tmp/damaged")" = media.K-VA ]
check "a damaged archive here: named on stderr, with why" \
  grep -qF "$tmp/damaged/media.K-VA did not mount: no archive header" "$tmp/damaged.err"
check "a damaged archive here: named in the log" grep -qF "$tmp/damaged/media.K-VA did not mount" "$user/kit_log.txt"

# Whatever stands at ScreenShot costs only the screenshots.
rm -rf "$user/ScreenShot" "$user/kit_log.txt"
printf 'mine' >"$user/ScreenShot"
(cd "$tmp/empty" && start_game "$game" "$tmp/shots.err" && wait_game_window && quit_game); status=$?
check "ScreenShot as a file: quits with 0" [ "$status" -eq 0 ]
check "ScreenShot as a file: stays as it was" [ "$(cat "$user/ScreenShot")" = mine ]
check "ScreenShot as a file: named on stderr" grep -q "ScreenShot" "$tmp/shots.err"
check "ScreenShot as a file: named in the log" grep -q "ScreenShot" "$user/kit_log.txt"
rm -f "$user/ScreenShot" "$user/kit_log.txt"

# Nothing installed and nothing here: one line naming where it looked, status 1,
# after the same line was shown in a box.
rm -rf "$user"
mkdir -p "$tmp/lonely/bin" && cp "$tmp/games/usr/games/tessel" "$tmp/lonely/bin/"
(cd "$tmp/empty" && { BOX=; "$tmp/lonely/bin/tessel" 2>"$tmp/nomedia.err" & pid=$!
  dismiss_failure_box "$pid" || echo "no box" >"$tmp/nomedia.box"; wait "$pid"; }); status=$?
check "no media exits 1" [ "$status" -eq 1 ]
check "no media shows a box" [ ! -e "$tmp/nomedia.box" ]
check "no media says where it looked, in one line" \
  bash -c '[ "$(wc -l <"$0")" -eq 1 ] && grep -qF "$1" "$0" && grep -qF "$2/share/tessel/media.K-VA" "$0"' \
  "$tmp/nomedia.err" "$tmp/empty" "$tmp/lonely"
check "no media makes no per-user folder" [ ! -e "$user" ]

[ "$failures" -eq 0 ]
