# Sourced by the install tests: the installed game on a private Xvfb display,
# driven as a player drives it.
#   start_display            a fresh Xvfb; sets DISPLAY (stopped at exit)
#   start_game TESSEL ERR    starts the game in the current folder, stderr to
#                            ERR, answers the start-up box with Return (Yes);
#                            sets GAME to its process id
#   wait_game_window         waits until a game window is up
#   quit_game                SIGTERM (as at log-out); returns the exit status

start_display() {
  local display_file
  display_file=$(mktemp)
  # Xvfb picks a free display and writes its number into the file.
  Xvfb -displayfd 4 -screen 0 800x600x24 -nolisten tcp 4>"$display_file" 2>/dev/null &
  XVFB=$!
  trap 'kill "$XVFB" 2>/dev/null' EXIT
  for _ in $(seq 200); do
    [[ -s "$display_file" ]] && break
    sleep 0.1
  done
  export DISPLAY=":$(head -n 1 "$display_file")"
  rm -f "$display_file"
  unset WAYLAND_DISPLAY
  [[ "$DISPLAY" != ":" ]]
}

start_game() {
  local before box
  # Every window matches the empty class pattern (names may not: the box's
  # title is Japanese).
  before=$(xdotool search --onlyvisible --class '' 2>/dev/null | sort)
  "$1" 2>"$2" &
  GAME=$!
  # The box is the one window that was not there before.
  for _ in $(seq 200); do
    box=$(comm -13 <(echo "$before") <(xdotool search --onlyvisible --class '' 2>/dev/null | sort) | head -n 1)
    [[ -n "$box" ]] && break
    kill -0 "$GAME" 2>/dev/null || return 1
    sleep 0.1
  done
  [[ -n "$box" ]] || return 1
  BOX=$box
  xdotool windowfocus --sync "$box" key Return
}

wait_game_window() {
  for _ in $(seq 40); do
    timeout 0.5 xdotool search --sync --onlyvisible --name '^Tessel -Prototype-$' >/dev/null 2>&1 && return 0
    # A Return that reached the box before it took input was lost: while
    # the box still stands, press it again.
    xdotool getwindowname "$BOX" >/dev/null 2>&1 && xdotool windowfocus --sync "$BOX" key Return 2>/dev/null
  done
  return 1
}

quit_game() {
  kill -TERM "$GAME" 2>/dev/null
  for _ in $(seq 100); do
    kill -0 "$GAME" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$GAME" 2>/dev/null
  wait "$GAME"
}
