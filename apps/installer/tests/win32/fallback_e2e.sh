#!/usr/bin/env bash
# The Windows program's path without the web view runtime, end to end under
# Wine (run under scripts/with-display from the repository root, after the
# default build): a build of velto-setup.exe against the stand-in release
# server on 127.0.0.1 with a key made here; the notice box read and dismissed
# with xdotool; the installer downloaded, checked, saved in the temporary
# folder and started without arguments; exit code 0 and no further box.
# Then the same installer signed with another key: after the notice, the
# signature failure in a second box; exit code 0, nothing saved or started.
# The served installer is the Windows test program in its stand-in mode: it
# records its command line and ends.
set -euo pipefail
TEST_NAME="windows fallback end to end"
artefacts=build/e2e-artefacts/windows-fallback
mkdir -p "$artefacts"
source apps/installer/tests/support/window.sh
source apps/installer/tests/win32/e2e_release.sh
box_reader=$installer
source apps/installer/tests/win32/message_box.sh

program="$build/apps/installer/src/main/velto-setup.exe"
serve_test_installer velto-setup win32_platform_test

export WINEPREFIX="$PWD/$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset ALL_PROXY HTTP_PROXY HTTPS_PROXY NO_PROXY all_proxy http_proxy https_proxy no_proxy
# A session of this prefix left from an earlier run would keep its old display.
timeout -k 5 30 wineserver -k 2>/dev/null || true
# Fails where the key is gone already.
timeout -k 5 60 wine reg delete \
  'HKCU\Software\Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}' \
  /f >/dev/null 2>&1 || true
temp=$(limited 60 wine cmd /c echo %TEMP% | tr -d '\r')
saved="$(limited 60 winepath -u "$temp\\Velto_1.0.0_x64-setup.exe")"
rm -f "$saved"
notice="Velto Setup needs a part of Windows that is missing here, so the standard Velto installer will open instead. It adds that part for you."
downloads() { grep -c '^GET /download/' "$work/server.log" || true; }

# The started installer inherits these and records its command line.
export VELTO_TEST_CHILD_EXIT=0 VELTO_TEST_CHILD_RECORD="$work/installer-command-line"
start wine "$program"
text=$(next_box notice)
[[ $text == "$notice" ]] || fail "the first box said: $text"

wait_for test -s "$VELTO_TEST_CHILD_RECORD" || fail "the installer was not started: $(cat "$work/err")"
finish
[[ $code -eq 0 ]] || fail "exit code $code"
[[ -z $(box_on_display) ]] || fail "a further box"
recorded=$(cat "$VELTO_TEST_CHILD_RECORD")
[[ $recorded == "\"$temp\\Velto_1.0.0_x64-setup.exe\"" ]] || fail "the installer got: $recorded"
cmp -s "$saved" "$installer" || fail "the saved installer is not the served one"
[[ $(downloads) == 1 ]] || fail "no download in the server log"

# Signed with a key the program does not know: refused before anything is
# written.
ensure_key "$work/other-key"
serve_signed_by "$work/other-key"
rm -f "$saved" "$VELTO_TEST_CHILD_RECORD"
start wine "$program"
text=$(next_box notice-before-refusal)
[[ $text == "$notice" ]] || fail "the first box before the refusal said: $text"
text=$(next_box refusal)
[[ $text == "The download did not match Velto's signature, so it was not installed. Try again." ]] ||
  fail "the second box said: $text"
finish
[[ $code -eq 0 ]] || fail "exit code $code after the refusal"
[[ $(downloads) == 2 ]] || fail "the refused installer was not downloaded"
[[ ! -e $VELTO_TEST_CHILD_RECORD ]] || fail "the refused installer was started"
[[ ! -e $saved ]] || fail "the refused installer was saved"
[[ -z $(box_on_display) ]] || fail "a further box after the refusal"
timeout -k 5 30 wineserver -k 2>/dev/null || true
echo "windows fallback end to end: passed"
