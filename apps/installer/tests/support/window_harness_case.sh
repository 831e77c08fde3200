#!/usr/bin/env bash
# A window test for window_harness_test.sh: it starts a program and a server,
# then takes STEP: "unchecked" fails in a step without a check of its own,
# "checked" fails through `fail`, "passed" ends its program and passes.
#   window_harness_case.sh STEP ARTEFACT_DIR
set -euo pipefail
step=$1
artefacts=$2
TEST_NAME="harness case"
source "$(dirname "$0")/window.sh"

# A server that logs its own end, as a release server logs its last requests.
server() {
  trap 'echo "server ended"; exit 0' TERM
  echo "server started"
  while :; do sleep 0.1; done
}
server >"$work/server.log" 2>&1 &
server_pid=$!
stop_server() { kill "$server_pid" && wait "$server_pid"; }
at_exit stop_server

start bash -c 'echo "the program started"; echo "the program warned" >&2; exec sleep 60'
echo "$pid" >"$artefacts/program.pid"
wait_for grep -q started "$work/out" || fail "the program did not start"
wait_for grep -q started "$work/server.log" || fail "the server did not start"
case $step in
  unchecked) xdotool search --onlyvisible --name '^No such window$' ;;
  checked) fail "a checked step failed" ;;
  passed)
    kill "$pid"
    finish
    ;;
esac
echo "harness case: passed"
