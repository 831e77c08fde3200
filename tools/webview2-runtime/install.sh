#!/usr/bin/env bash
# Puts the stand-in web view runtime into the Wine prefix $WINEPREFIX where
# the SDK's loader finds a real one: the DLL in
# C:\velto-webview2\VERSION\EBWebView\x64\, that folder's parent named by
# "EBWebView" under the runtime's ClientState key, and the version as "pv"
# under its Clients key, which the program's presence test reads.
#   install.sh DLL VERSION   installs
#   install.sh --remove      takes both values away again
set -euo pipefail
client='{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}'
clients_key="HKCU\\Software\\Microsoft\\EdgeUpdate\\Clients\\$client"
state_key="HKCU\\Software\\Microsoft\\EdgeUpdate\\ClientState\\$client"

if [[ ${1:-} == --remove ]]; then
  wine reg delete "$clients_key" /f >/dev/null 2>&1 || true
  wine reg delete "$state_key" /f >/dev/null 2>&1 || true
  exit 0
fi
[[ $# -eq 2 ]] || { echo "usage: $0 DLL VERSION | --remove" >&2; exit 2; }
dll=$1
version=$2
folder="C:\\velto-webview2\\$version"
target="$WINEPREFIX/drive_c/velto-webview2/$version/EBWebView/x64"
mkdir -p "$target"
cp "$dll" "$target/EmbeddedBrowserWebView.dll"
# The values stay in the prefix's registry: where its file has them already
# (read while no Wine server runs, it is whole), no Wine session is started
# to write them again.
has_value() { grep -qF -- "$1" "$WINEPREFIX/user.reg" 2>/dev/null; }
if has_value "\"EBWebView\"=\"${folder//\\/\\\\}\"" && has_value "\"pv\"=\"$version\""; then
  exit 0
fi
# reg writes its errors on standard output: a failure shows both outputs.
said=$(mktemp)
trap 'rm -f "$said"' EXIT
reg_add() {
  local code=0
  wine reg add "$@" /f >"$said" 2>&1 || code=$?
  ((code == 0)) || { echo "wine reg add $* ended with $code:" >&2; cat "$said" >&2; exit 1; }
}
reg_add "$state_key" /v EBWebView /t REG_SZ /d "$folder"
reg_add "$clients_key" /v pv /t REG_SZ /d "$version"
