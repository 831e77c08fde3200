#!/usr/bin/env bash
# The shell's window on a display: one undecorated 640 x 400 window, centred,
# titled "Velto Setup", whose test page passes its checks (commands, events,
# policy, font, grant); the drag region moves it, other presses do not; its
# close key ends the program with 0. Run under scripts/with-display:
#   window_test.sh HOST ARTEFACT_DIR
set -euo pipefail
host=$1
artefacts=$2
mkdir -p "$artefacts"
work=$(mktemp -d)
pid=
cleanup() {
  [[ -n $pid ]] && kill "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "window test: $*" >&2; exit 1; }

# Waits up to 20 s for a command to succeed.
wait_for() {
  for _ in $(seq 200); do "$@" && return 0; sleep 0.1; done
  return 1
}

export XDG_DATA_HOME="$work/data"
"$host" >"$work/out" 2>"$work/err" &
pid=$!

wait_for grep -q "checks passed" "$work/out" || { cat "$work/err" >&2; fail "the page's checks did not pass"; }
[[ -d "$XDG_DATA_HOME/chat.velto.setup" ]] || fail "no profile folder chat.velto.setup"

windows=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null || true)
[[ $(wc -w <<<"$windows") -eq 1 ]] || fail "expected one window, found: $windows"
window=$windows
[[ $(xdotool getwindowname "$window") == "Velto Setup" ]] || fail "wrong title"

geometry() { xdotool getwindowgeometry --shell "$window"; }
eval "$(geometry)"
[[ "$WIDTH x $HEIGHT" == "640 x 400" ]] || fail "size $WIDTH x $HEIGHT"
[[ "$X,$Y" == "320,200" ]] || fail "not centred on 1280 x 800: at $X,$Y"
# No frame: the Motif hints ask for no decorations.
xprop -id "$window" _MOTIF_WM_HINTS | grep -q '= 0x2, 0x0, 0x0' || fail "the window is decorated"

import -window "$window" "$artefacts/window.png"

# A press outside the drag region leaves the window where it is.
press_and_move() {
  xdotool mousemove --window "$window" "$1" "$2" mousedown 1
  xdotool mousemove_relative --sync 40 30
  xdotool mouseup 1
}
press_and_move 200 200
sleep 0.3
eval "$(geometry)"
[[ "$X,$Y" == "320,200" ]] || fail "a press on the page moved the window to $X,$Y"
# A press on the drag region moves it with the pointer.
press_and_move 200 23
wait_for bash -c "xdotool getwindowgeometry --shell $window | grep -qx 'X=360'" ||
  fail "the drag region did not move the window"

# The page's close key ends the program with 0.
eval "$(geometry)"
xdotool mousemove --window "$window" 594 23 click 1
wait_for bash -c "! kill -0 $pid 2>/dev/null" || fail "the close key did not end the program"
set +e
wait "$pid"
code=$?
set -e
pid=
[[ $code -eq 0 ]] || fail "exit code $code after closing"
echo "window test: passed"
