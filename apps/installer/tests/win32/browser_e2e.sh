#!/usr/bin/env bash
# The page in headless Chromium against the Windows program under Wine (run
# under scripts/with-display from the repository root, after the default
# build): the build and release server of windowed_e2e.sh, a Wine prefix of
# its own, and browser/page.test.mjs, which answers each request of the page
# with what the program answered it. A script, not a test of the windows
# preset: the install runs against the release server on loopback, which
# only a build made for its port can reach.
set -euo pipefail
TEST_NAME="windows page in Chromium"
artefacts=build/e2e-artefacts/windows-browser
source apps/installer/tests/support/window.sh
source apps/installer/tests/win32/e2e_release.sh
serve_test_installer velto-setup win32_platform_test webview2-stand-in
export_window_harness wineprefix-browser

node --test --test-concurrency=1 apps/installer/tests/win32/browser/ >"$work/node.log" 2>&1 ||
  { cat "$work/node.log" >&2; fail "the page in Chromium failed"; }
echo "windows page in Chromium: passed"
