# Helpers for tests that drive a program's window on a display (source it
# from a script run under scripts/with-display). Set TEST_NAME and artefacts
# (the test's folder for pictures) first.
# Gives: $work (a temporary folder, removed at exit), $pid (the program
# started with `start`, ended at exit), $failure_dir, fail, wait_for, start,
# finish, window_of and check_main_window.

work=$(mktemp -d)
pid=
cleanup() {
  [[ -n $pid ]] && kill "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# What shows why the test failed: a picture of the display as the failure
# left it and the files at the top of $work (the program's output, logs).
failure_dir=$artefacts/failed
rm -rf "$failure_dir"
fail() {
  echo "$TEST_NAME: $*" >&2
  mkdir -p "$failure_dir"
  import -window root "$failure_dir/display.png" 2>/dev/null || true
  find "$work" -maxdepth 1 -type f -exec cp -t "$failure_dir" {} + 2>/dev/null || true
  echo "$TEST_NAME: what shows why is in $failure_dir/" >&2
  exit 1
}

# Waits up to 20 s for a command to succeed.
wait_for() {
  for _ in $(seq 200); do "$@" && return 0; sleep 0.1; done
  return 1
}

# Starts a program in the background, its output in $work/out and $work/err.
start() {
  "$@" >"$work/out" 2>"$work/err" &
  pid=$!
}

# Waits up to 20 s for the program to end and sets `code` to its exit code.
finish() {
  wait_for bash -c "! kill -0 $pid 2>/dev/null" || fail "the program did not end"
  set +e
  wait "$pid"
  code=$?
  set -e
  pid=
}

# The program's visible windows, one id a line.
window_of() { xdotool search --onlyvisible --pid "$pid" 2>/dev/null || true; }

# Fails unless $1 is the setup window: titled "Velto Setup", 640 x 400,
# centred on the 1280 x 800 display, without a frame.
check_main_window() {
  local WIDTH HEIGHT X Y SCREEN WINDOW
  [[ $(xdotool getwindowname "$1") == "Velto Setup" ]] || fail "wrong title"
  eval "$(xdotool getwindowgeometry --shell "$1")"
  [[ "$WIDTH x $HEIGHT at $X,$Y" == "640 x 400 at 320,200" ]] ||
    fail "window $WIDTH x $HEIGHT at $X,$Y"
  # No frame: the Motif hints ask for no decorations.
  xprop -id "$1" _MOTIF_WM_HINTS | grep -q '= 0x2, 0x0, 0x0' || fail "the window is decorated"
}
