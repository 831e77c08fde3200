# Helpers for tests that drive a program's window on a display (source it
# from a script run under scripts/with-display). Set TEST_NAME and artefacts
# (the test's folder for pictures) first.
# Gives: $work (a temporary folder, removed at exit), $pid (the program
# started with `start`, ended at exit), $failure_dir, at_exit, fail,
# wait_for, limited, start, finish, window_of and check_main_window.

work=$(mktemp -d)
pid=

# A failed test keeps what shows why in $failure_dir, whichever step failed,
# checked or not: a picture of the display as the failure left it and, once
# the program has ended, the files at the top of $work (its output, logs).
# The folder is named for the time of the run, so a later run, failed or
# passed, leaves it; a passed test makes none.
failure_dir=$artefacts/failed/$(date -u +%Y-%m-%dT%H-%M-%S.%3NZ)
exit_commands=()
end_test() {
  local status=$? command
  set +e
  if ((status != 0)); then
    mkdir -p "$failure_dir"
    timeout -k 5 10 import -window root "$failure_dir/display.png" 2>/dev/null
  fi
  if [[ -n $pid ]]; then
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  fi
  for command in "${exit_commands[@]}"; do "$command"; done
  if ((status != 0)); then
    find "$work" -maxdepth 1 -type f -exec cp -t "$failure_dir" {} + 2>/dev/null
    echo "$TEST_NAME: what shows why is in $failure_dir/" >&2
  fi
  rm -rf "$work"
}
trap end_test EXIT

# at_exit FUNCTION: ends something else the test started (a server), after
# the program and before its logs are kept.
at_exit() { exit_commands+=("$1"); }

fail() {
  echo "$TEST_NAME: $*" >&2
  exit 1
}

# Waits up to 20 s for a command to succeed.
wait_for() {
  for _ in $(seq 200); do "$@" && return 0; sleep 0.1; done
  return 1
}

# limited SECONDS COMMAND...: runs a tool that must end (a Wine tool, an X
# tool) and prints its standard output. When it fails, or runs out of
# time and is killed, the test fails, quoting both its outputs (Wine's
# tools write their errors on standard output). They go through files, not
# pipes, which a Wine server the tool starts would hold open.
limited() {
  local seconds=$1 code=0 ended
  shift
  timeout -k 5 "$seconds" "$@" >"$work/tool.out" 2>"$work/tool.err" || code=$?
  if ((code != 0)); then
    ended="ended with $code"
    ((code != 124 && code != 137)) || ended="did not end within $seconds s"
    fail "$* $ended
standard output: $(cat "$work/tool.out")
standard error: $(cat "$work/tool.err")"
  fi
  cat "$work/tool.out"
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
