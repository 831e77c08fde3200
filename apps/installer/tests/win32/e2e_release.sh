# What both Windows end-to-end scripts serve: the programs of the windows-e2e
# build, made for a loopback port and a key made in $work, and the default
# build's release server on that port serving the Windows test program,
# signed with that key, as the installer of version 1.0.0. Source it from the
# repository root after support/window.sh.
#   serve_test_installer TARGETS...  builds the targets and starts the server
#                                    (a port taken after the build means
#                                    another port and a new build)
#   serve_signed_by KEY_DIR          serves the installer again, signed with
#                                    the key in KEY_DIR instead
#   export_window_harness PREFIX     the environment of the Node window
#                                    harness (window/wine_program.mjs) for
#                                    that build, in its Wine prefix PREFIX
# Sets build, installer and server_pid; the server ends with the script.
source scripts/lib/loopback_build.sh

build=build/windows-e2e
server_bin=build/default/tools/release-server/velto-release-server
installer="$build/apps/installer/tests/win32/win32_platform_test.exe"
server_pid=

serve_test_installer() {
  [[ -x $server_bin ]] || fail "build the default preset first"
  ensure_key "$work"
  signing_keys=$work
  e2e_targets=("$@")
  at_exit stop_test_server
  on_free_port build_e2e_programs start_release_server ||
    fail "the release server did not start: $(cat "$work/server.err" 2>/dev/null)"
}

build_e2e_programs() {
  build_loopback windows-e2e "$work" "$port" "${e2e_targets[@]}" || fail "build failed"
}

stop_test_server() {
  if [[ -n $server_pid ]]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  server_pid=
}

# The server reads the signature once, as it starts: a new one needs a new
# server, on the program's port while that is free.
serve_signed_by() {
  stop_test_server
  signing_keys=$1
  on_free_port build_e2e_programs start_release_server ||
    fail "the release server did not start again: $(cat "$work/server.err" 2>/dev/null)"
}

start_release_server() {
  minisign -S -s "$signing_keys/release.key" -m "$installer" -x "$work/installer.minisig" \
    -t "Velto stand-in installer" >/dev/null || return 1
  rm -f "$work/server.port"
  "$server_bin" --installer "$installer" --signature "$work/installer.minisig" --version 1.0.0 \
    --port "$port" --port-file "$work/server.port" --log "$work/server.log" \
    >/dev/null 2>>"$work/server.err" &
  server_pid=$!
  await_server "$server_pid" "$work/server.port" "$port"
}

export_window_harness() {
  export WINEPREFIX="$PWD/$build/$1" VELTO_ARTEFACTS="$artefacts" VELTO_E2E_WORK="$work"
  export VELTO_SETUP_EXE="$build/apps/installer/src/main/velto-setup.exe"
  export VELTO_STAND_IN_DLL="$build/tools/webview2-runtime/EmbeddedBrowserWebView.dll"
  export VELTO_STAND_IN_VERSION
  VELTO_STAND_IN_VERSION=$(sed -n 's/^VELTO_STAND_IN_VERSION:INTERNAL=//p' "$build/CMakeCache.txt")
  export VELTO_TEST_HELPER="$installer"
}
