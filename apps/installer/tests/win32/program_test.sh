#!/usr/bin/env bash
# velto-setup.exe under Wine on a private display (run under
# scripts/with-display): with a web view runtime in the registry whose files
# are missing it cannot open its window and says so in one box; without the
# runtime it shows the notice first. Every box is read by the helper, then dismissed with xdotool;
# the program ends with 0 either way. Two starts draw two different stack
# cookies.
#   program_test.sh VELTO_SETUP_EXE HELPER_EXE ARTEFACT_DIR
# WINEPREFIX and the other Wine settings come from the environment.
set -euo pipefail
program=$1
helper=$2
artefacts=$3
mkdir -p "$artefacts"
TEST_NAME="windows program test"
source "$(dirname "$0")/../support/window.sh"
box_reader=$helper
source "$(dirname "$0")/message_box.sh"

# The fallback must not reach past loopback: every request goes to a proxy
# address where nothing listens, so it fails at once.
export ALL_PROXY=http://127.0.0.1:9 HTTPS_PROXY=http://127.0.0.1:9 HTTP_PROXY=http://127.0.0.1:9
unset NO_PROXY no_proxy all_proxy https_proxy http_proxy REQUEST_METHOD

# A session of this prefix left from an earlier run would keep its old display.
timeout -k 5 30 wineserver -k 2>/dev/null || true
runtime_key='HKCU\Software\Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}'
with_runtime() { limited 60 wine reg add "$runtime_key" /v pv /t REG_SZ /d 120.0.2210.91 /f >/dev/null; }
# Fails where the key is gone already.
without_runtime() { timeout -k 5 60 wine reg delete "$runtime_key" /f >/dev/null 2>&1 || true; }

# With the runtime: one box with the window failure, no window, exit 0.
with_runtime
start wine "$program"
text=$(next_box window-failure)
# The registry names a runtime whose files are not there.
[[ $text == "Velto Setup could not open its window: "*"(os error 2)" ]] ||
  fail "window failure box said: $text"
finish
[[ $code -eq 0 ]] || fail "exit code $code with the runtime"

# Without the runtime: the notice first, then the fallback's failure (its
# requests go nowhere); exit 0.
without_runtime
start wine "$program"
text=$(next_box notice)
notice="Velto Setup needs a part of Windows that is missing here, so the standard Velto installer will open instead. It adds that part for you."
[[ $text == "$notice" ]] || fail "the first box said: $text"
text=$(next_box fallback-failure)
[[ $text == "Check your internet connection and try again." ]] || fail "the second box said: $text"
finish
[[ $code -eq 0 ]] || fail "exit code $code without the runtime"

# The stack cookie the web view loader checks, at its address in the map the
# link wrote beside the program: the file holds Microsoft's fixed value, and
# each start (which reaches the loader before its box) draws its own, with
# the top 16 bits zero.
read -r image_base cookie < <(awk '$2 == "__image_base__" { base = $1 }
  $2 == "__security_cookie" { print base, $1 }' "${program%.exe}.map")
[[ -n $cookie ]] || fail "the map does not give the cookie's address"
offset=$(printf '%x' $((cookie - image_base)))
with_runtime
read_cookie() {
  VELTO_TEST_READ_COOKIE=$offset limited 60 wine "$helper" "Z:$program" | tr -d '\r'
}
first=$(read_cookie) || fail "the first start's cookie could not be read"
second=$(read_cookie) || fail "the second start's cookie could not be read"
read -r fixed first <<<"$first"
read -r _ second <<<"$second"
[[ $fixed == 00002b992ddfa232 ]] || fail "the file holds $fixed where the cookie should be"
for drawn in "$first" "$second"; do
  [[ $drawn =~ ^0000[0-9a-f]{12}$ && $drawn != "$fixed" && $drawn != 0000000000000000 ]] ||
    fail "a start drew the cookie $drawn"
done
[[ $first != "$second" ]] || fail "two starts drew the same cookie $first"
timeout -k 5 30 wineserver -k 2>/dev/null || true
echo "windows program test: passed"
