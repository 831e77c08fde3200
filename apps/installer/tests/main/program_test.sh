#!/usr/bin/env bash
# velto-setup as a whole, on a private display (run under scripts/with-display):
# with the web view runtime in the registry it opens one undecorated,
# centred 640 x 400 window and ends with 0 when the window's close key is
# pressed; without the runtime it shows the notice box, no window, and ends
# with 0 once the box is dismissed; without a display it says why it could
# not open its window and ends with 0.
#   program_test.sh VELTO_SETUP ARTEFACT_DIR
set -euo pipefail
program=$1
artefacts=$2
mkdir -p "$artefacts"
TEST_NAME="program test"
source "$(dirname "$0")/../support/window.sh"
source "$(dirname "$0")/../../../../scripts/lib/page_screens.sh"
has_window() { [[ -n $(window_of) ]]; }

# The fallback must not reach past loopback: every request goes to a proxy
# address where nothing listens, so it fails at once.
export ALL_PROXY=http://127.0.0.1:9 HTTPS_PROXY=http://127.0.0.1:9 HTTP_PROXY=http://127.0.0.1:9
unset NO_PROXY no_proxy all_proxy https_proxy http_proxy REQUEST_METHOD

# The registry stand-in: the user hive names a runtime version, or nothing.
export XDG_CONFIG_HOME="$work/user" XDG_CONFIG_DIRS="$work/machine" XDG_DATA_HOME="$work/data"
mkdir -p "$XDG_CONFIG_HOME/velto-registry" "$XDG_CONFIG_DIRS"
hive="$XDG_CONFIG_HOME/velto-registry/HKCU.reg"
with_runtime() {
  printf '%s\r\n' 'Windows Registry Editor Version 5.00' '' \
    '[HKEY_CURRENT_USER\Software\Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}]' \
    '"pv"="120.0.2210.91"' >"$hive"
}
without_runtime() { printf '%s\r\n' 'Windows Registry Editor Version 5.00' >"$hive"; }

with_runtime

# With the runtime: the window.
start "$program"
wait_for has_window || { cat "$work/err" >&2; fail "no window"; }
window=$(window_of)
[[ $(wc -w <<<"$window") -eq 1 ]] || fail "more than one window: $window"
check_main_window "$window"
[[ -d "$XDG_DATA_HOME/chat.velto.setup" ]] || fail "no profile folder"
# The page draws its welcome keys after it has set up its close key.
wait_for screen_shown "$window" welcome || {
  keep_screen_picture "$window" welcome "$failure_dir"
  fail "the page did not show its welcome screen"
}
import -window "$window" "$artefacts/window.png"
# The page's close key sits at the right end of its bar.
xdotool mousemove --window "$window" 615 23 click 1
finish
[[ $code -eq 0 ]] || { cat "$work/err" >&2; fail "exit code $code after closing the window"; }

# Without the runtime: the notice box, then (with a failed fallback) perhaps
# a second one; each is dismissed with the keyboard.
without_runtime
start "$program"
boxes=0
while kill -0 "$pid" 2>/dev/null; do
  if box=$(xdotool search --onlyvisible --name '^Velto Setup$' 2>/dev/null | head -1) && [[ -n $box ]]; then
    eval "$(xdotool getwindowgeometry --shell "$box")"
    [[ "$WIDTH x $HEIGHT" != "640 x 400" ]] || fail "a setup window opened without the runtime"
    ((boxes == 0)) && import -window "$box" "$artefacts/notice.png"
    boxes=$((boxes + 1))
    xdotool windowfocus --sync "$box" key Return
    wait_for bash -c "! xdotool search --onlyvisible --name '^Velto Setup$' | grep -qx $box" || true
  fi
  sleep 0.1
done
finish
[[ $code -eq 0 ]] || fail "exit code $code without the runtime"
((boxes >= 1)) || fail "no notice box"

# Without a display the window failure goes to standard error.
with_runtime
code=0
env -u DISPLAY -u WAYLAND_DISPLAY "$program" >"$work/out" 2>"$work/err" || code=$?
[[ $code -eq 0 ]] || fail "exit code $code without a display"
grep -q "Velto Setup could not open its window: cannot open display" "$work/err" ||
  fail "no window failure message: $(cat "$work/err")"
echo "program test: passed"
