#!/usr/bin/env bash
# The Windows program's path with the web view runtime, end to end under
# Wine (run under scripts/with-display from the repository root, after the
# default build): a build of velto-setup.exe against the stand-in release
# server on 127.0.0.1 with a key made here, and the stand-in web view runtime
# in the prefix; windowed_e2e.mjs then drives the page's side through the
# stand-in's channel. The served installer is the Windows test program in its
# stand-in mode: it records its command line and ends.
set -euo pipefail
TEST_NAME="windows windowed end to end"
artefacts=build/e2e-artefacts/windows-windowed
source apps/installer/tests/support/window.sh
source apps/installer/tests/win32/e2e_release.sh
serve_test_installer velto-setup win32_platform_test webview2-stand-in

export_window_harness wineprefix
node --test apps/installer/tests/win32/windowed_e2e.mjs >"$work/node.log" 2>&1 ||
  { cat "$work/node.log" >&2; fail "the windowed path failed"; }
echo "windows windowed end to end: passed"
