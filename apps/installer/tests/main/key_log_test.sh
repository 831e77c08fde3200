#!/usr/bin/env bash
# velto-setup with SSLKEYLOGFILE naming a FIFO that nobody reads: the path
# without the web view runtime (no display: its boxes go to standard error)
# builds its HTTP client, fails to reach the release server and ends with 0.
# Opening the FIFO for writing would wait for a reader for ever; the
# watchdog ends the program and fails the test instead.
#   key_log_test.sh VELTO_SETUP
set -euo pipefail
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "key log test: $*" >&2; exit 1; }

mkfifo "$work/keys"
# A registry without the runtime; every request goes to a proxy address
# where nothing listens.
mkdir -p "$work/user/velto-registry" "$work/machine"
printf 'Windows Registry Editor Version 5.00\r\n' >"$work/user/velto-registry/HKCU.reg"
export XDG_CONFIG_HOME="$work/user" XDG_CONFIG_DIRS="$work/machine" XDG_DATA_HOME="$work/data"
export ALL_PROXY=http://127.0.0.1:9 HTTPS_PROXY=http://127.0.0.1:9 HTTP_PROXY=http://127.0.0.1:9
unset NO_PROXY no_proxy all_proxy https_proxy http_proxy REQUEST_METHOD DISPLAY WAYLAND_DISPLAY

code=0
SSLKEYLOGFILE="$work/keys" timeout 60 "$program" >"$work/out" 2>"$work/err" || code=$?
[[ $code -ne 124 ]] || fail "the program waited for a reader of the key log FIFO"
[[ $code -eq 0 ]] || fail "exit code $code: $(cat "$work/err")"
grep -q "Check your internet connection" "$work/err" ||
  fail "the fallback did not end with its network failure: $(cat "$work/err")"
echo "key log test: passed"
