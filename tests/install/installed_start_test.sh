#!/usr/bin/env bash
# The installed game, started as a player starts it: from an empty folder it
# plays in the per-user folder, from a folder with media.K-VA it plays there,
# a moved or games-layout install still finds its archive, and a start that
# cannot work exits 1 with one line on stderr.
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

# A second copy while the first runs: status 1.
(cd "$tmp/empty" && start_game "$tessel" "$tmp/first.err" && wait_game_window &&
  { FIRST=$GAME; start_game "$tessel" "$tmp/second.err"; wait "$GAME"; second=$?; GAME=$FIRST; quit_game; exit "$second"; }); status=$?
check "a second copy exits 1" [ "$status" -eq 1 ]
check "a second copy says the window is open" grep -q "already open" "$tmp/second.err"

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
rm -rf "$user"
(cd "$tmp/portable" && start_game "$tmp/games/usr/games/tessel" "$tmp/portable.err" && wait_game_window && quit_game); status=$?
check "portable mode quits with 0" [ "$status" -eq 0 ]
check "portable mode writes Data.dat in the current folder" is_record "$tmp/portable/Data.dat"
check "portable mode leaves the per-user folder alone" [ ! -e "$user" ]

# Nothing installed and nothing here: one line naming where it looked, status 1.
mkdir -p "$tmp/lonely/bin" && cp "$tmp/games/usr/games/tessel" "$tmp/lonely/bin/"
(cd "$tmp/empty" && "$tmp/lonely/bin/tessel" 2>"$tmp/nomedia.err"); status=$?
check "no media exits 1" [ "$status" -eq 1 ]
check "no media says where it looked, in one line" \
  bash -c '[ "$(wc -l <"$0")" -eq 1 ] && grep -qF "$1" "$0" && grep -qF "$2/share/tessel/media.K-VA" "$0"' \
  "$tmp/nomedia.err" "$tmp/empty" "$tmp/lonely"
check "no media makes no per-user folder" [ ! -e "$user" ]

[ "$failures" -eq 0 ]
