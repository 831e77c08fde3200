#!/usr/bin/env bash
# The Windows program's path without the web view runtime, end to end under
# Wine (run under scripts/with-display from the repository root, after the
# default build): a build of velto-setup.exe against the stand-in release
# server on 127.0.0.1 with a key made here; the notice box read and dismissed
# with xdotool; the installer downloaded, checked, saved in the temporary
# folder and started without arguments; exit code 0 and no further box.
# The served installer is the Windows test program in its stand-in mode: it
# records its command line and ends.
set -euo pipefail
TEST_NAME="windows fallback end to end"
source apps/installer/tests/support/window.sh

build=build/windows-e2e
server_bin=build/default/tools/release-server/velto-release-server
[[ -x $server_bin ]] || fail "build the default preset first"

# A free port below the ephemeral range, so outgoing connections do not take it.
port_taken() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
port=$((20000 + RANDOM % 10000))
while port_taken "$port"; do port=$((20000 + RANDOM % 10000)); done

minisign -G -W -p "$work/release.pub" -s "$work/release.key" >/dev/null
log="$work/build.log"
if ! cmake --preset windows-e2e -DVELTO_RELEASE_SERVER_URL="http://127.0.0.1:$port" \
  -DVELTO_SIGNING_PUBLIC_KEY="$(base64 -w0 "$work/release.pub")" >"$log" 2>&1 ||
  ! cmake --build --preset windows-e2e -j "$(nproc)" --target velto-setup win32_platform_test \
    >"$log" 2>&1; then
  grep -Ev '^\[ *[0-9]+%\]' "$log" >&2
  fail "build failed"
fi
program="$build/apps/installer/src/main/velto-setup.exe"
installer="$build/apps/installer/tests/win32/win32_platform_test.exe"

minisign -S -s "$work/release.key" -m "$installer" -x "$work/installer.minisig" \
  -t "Velto stand-in installer" >/dev/null
"$server_bin" --installer "$installer" --signature "$work/installer.minisig" --version 1.0.0 \
  --port "$port" --port-file "$work/server.port" --log "$work/server.log" >/dev/null 2>&1 &
server_pid=$!
trap 'kill $server_pid 2>/dev/null || true; cleanup' EXIT
wait_for test -s "$work/server.port" || fail "the release server did not start"

export WINEPREFIX="$PWD/$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset ALL_PROXY HTTP_PROXY HTTPS_PROXY NO_PROXY all_proxy http_proxy https_proxy no_proxy
# A session of this prefix left from an earlier run would keep its old display.
wineserver -k 2>/dev/null || true
wine reg delete 'HKCU\Software\Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}' \
  /f >/dev/null 2>&1 || true
temp=$(wine cmd /c echo %TEMP% 2>/dev/null | tr -d '\r')
saved="$(winepath -u "$temp\\Velto_1.0.0_x64-setup.exe" 2>/dev/null)"
rm -f "$saved"

# The started installer inherits these and records its command line.
export VELTO_TEST_CHILD_EXIT=0 VELTO_TEST_CHILD_RECORD="$work/installer-command-line"
start wine "$program"
text=$(env -u VELTO_TEST_CHILD_EXIT VELTO_TEST_READ_BOX=1 wine "$installer" | tr -d '\r') ||
  fail "no notice box"
[[ $text == "Velto Setup needs a part of Windows that is missing here, so the standard Velto installer will open instead. It adds that part for you." ]] ||
  fail "the first box said: $text"
box=$(xdotool search --onlyvisible --name '^Velto Setup$' | head -1)
xdotool windowfocus --sync "$box" key Return

wait_for test -s "$VELTO_TEST_CHILD_RECORD" || fail "the installer was not started: $(cat "$work/err")"
finish
[[ $code -eq 0 ]] || fail "exit code $code"
[[ -z $(xdotool search --onlyvisible --name '^Velto Setup$' 2>/dev/null) ]] || fail "a further box"
recorded=$(cat "$VELTO_TEST_CHILD_RECORD")
[[ $recorded == "\"$temp\\Velto_1.0.0_x64-setup.exe\"" ]] || fail "the installer got: $recorded"
cmp -s "$saved" "$installer" || fail "the saved installer is not the served one"
grep -q 'GET' "$work/server.log" || fail "no download in the server log"
wineserver -k 2>/dev/null || true
echo "windows fallback end to end: passed"
