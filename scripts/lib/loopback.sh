# Shared by scripts/demo and the end-to-end tests: a build of the program
# against a release server on 127.0.0.1 with a key of our own, a throw-away
# home for it, the stand-in release server, and clicks into the window.
# Source it from the repository root; it defines functions only.
source scripts/lib/loopback_build.sh
source scripts/lib/page_screens.sh

# use_home DIR [runtime-version]: points HOME, the XDG folders, APPDATA,
# LOCALAPPDATA and the temporary folder into DIR; with a version, the registry
# stand-in says the web view runtime is present.
use_home() {
  local dir=$1
  mkdir -p "$dir"/{home,config/velto-registry,xdg,data,cache,roaming,local,tmp,runtime}
  chmod 700 "$dir/runtime"
  export HOME="$dir/home" XDG_CONFIG_HOME="$dir/config" XDG_CONFIG_DIRS="$dir/xdg" \
    XDG_DATA_HOME="$dir/data" XDG_CACHE_HOME="$dir/cache" XDG_RUNTIME_DIR="$dir/runtime" \
    APPDATA="$dir/roaming" LOCALAPPDATA="$dir/local" TMPDIR="$dir/tmp" \
    VELTO_STANDIN_LOG="$dir/standin.log"
  if [[ -n "${2:-}" ]]; then
    cat >"$XDG_CONFIG_HOME/velto-registry/HKCU.reg" <<REG
Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\\Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}]
"pv"="$2"
REG
  fi
}

# start_release_server BIN_DIR KEY_DIR PORT WORK_DIR [server options...]:
# signs the packed installer afresh and serves it. The options given (--rate,
# or another --installer or --signature) come last, so they win over the ones
# passed here. Sets server_pid. Fails with $port_lost when something else
# holds the port.
start_release_server() {
  local bin=$1 key_dir=$2 port=$3 work=$4
  shift 4
  local installer="$bin/tools/installer/Velto-x64-setup.exe"
  minisign -S -s "$key_dir/release.key" -m "$installer" -x "$work/installer.minisig" \
    -t "Velto stand-in installer" >/dev/null
  rm -f "$work/server.port"
  "$bin/tools/release-server/velto-release-server" --installer "$installer" \
    --signature "$work/installer.minisig" --version 1.0.0 --port "$port" \
    --port-file "$work/server.port" --log "$work/server.log" "$@" \
    >/dev/null 2>>"$work/server.err" &
  server_pid=$!
  await_server "$server_pid" "$work/server.port" "$port"
}

stop_release_server() {
  if [[ -n "${server_pid:-}" ]]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
    server_pid=""
  fi
}

# wait_for SECONDS COMMAND...: polls the command until it succeeds.
wait_for() {
  local limit=$1
  shift
  local end=$((SECONDS + limit))
  until "$@"; do
    ((SECONDS < end)) || return 1
    sleep 0.1
  done
}

# The setup window's id, once it is mapped.
setup_window() { xdotool search --onlyvisible --name '^Velto Setup$' 2>/dev/null | head -1; }

# quit_standin_app DIR: asks a running stand-in desktop app to quit over its link.
quit_standin_app() {
  local portfile
  for portfile in "$1"/roaming/chat.velto.desktop/link.port \
    "$1"/roaming/chat.velto.desktop/test-build/link.port; do
    [[ -f "$portfile" ]] || continue
    {
      exec 3<>"/dev/tcp/127.0.0.1/$(cat "$portfile")" && printf 'velto-quit-v1\n' >&3 &&
        read -r -t 2 _ <&3
      exec 3>&-
    } 2>/dev/null || true
  done
}

# on_screen SCREEN: whether the setup window shows the screen.
on_screen() {
  local window
  window=$(setup_window)
  [[ -n $window ]] && screen_shown "$window" "$1"
}

# The welcome screen with the release's answer on its line.
welcome_with_release() {
  local window
  window=$(setup_window)
  [[ -n $window ]] && screen_shown "$window" welcome && release_shown "$window"
}

# A wait for a screen that gives up keeps a picture of the window as it was
# then, with the screen expected and the one shown, in $artefacts: the
# caller names that folder.
keep_window_picture() { keep_screen_picture "$(setup_window)" "$1" "$artefacts"; }

# wait_for_screen SECONDS SCREEN: waits for the setup window to show SCREEN.
wait_for_screen() {
  wait_for "$1" on_screen "$2" && return 0
  keep_window_picture "$2"
  return 1
}

# wait_for_release WORK_DIR: waits until the page has asked the release server
# for the release (the size probe is the last request of that) and the
# welcome screen shows the answer. The page redraws its keys with the
# answer, and a click in the middle of that redraw would be lost.
wait_for_release() {
  wait_for 30 grep -qs '^HEAD /download/' "$1/server.log" ||
    { echo "the page did not ask for the release" >&2; return 1; }
  wait_for 30 welcome_with_release && return 0
  keep_window_picture welcome
  echo "the welcome screen did not show the release" >&2
  return 1
}

# click_key NAME: waits up to 30 s for the screen that has the key, then
# clicks the key's centre.
click_key() {
  local screen x y
  read -r screen x y < <(key_place "$1") || return 1
  wait_for_screen 30 "$screen" || { echo "no $screen screen with its $1 key" >&2; return 1; }
  xdotool mousemove --window "$(setup_window)" "$x" "$y" click 1
}
