#!/usr/bin/env bash
# The window tests' harness (window.sh): a test that fails, in a step with a
# check of its own or without one, ends its program and its server and keeps
# a picture of the display and what they wrote, each failure in a folder of
# its own; a test that passes after them makes none and leaves theirs. Run
# under scripts/with-display:
#   window_harness_test.sh ARTEFACT_DIR
set -euo pipefail
artefacts=$1
case_script=$(dirname "$0")/window_harness_case.sh
rm -rf "$artefacts"
mkdir -p "$artefacts"

failures=0
kept_folders=()
problem() {
  echo "window harness, $step step: $*" >&2
  failures=$((failures + 1))
}

for step in unchecked checked; do
  if "$case_script" "$step" "$artefacts" >"$artefacts/$step.out" 2>&1; then
    problem "the case passed"
    continue
  fi
  kept=$(sed -n 's|^harness case: what shows why is in \(.*\)/$|\1|p' "$artefacts/$step.out")
  [[ $kept == "$artefacts/failed/"* && -d $kept ]] || { problem "no failure folder"; continue; }
  kept_folders+=("$kept")
  [[ $(identify -format %wx%h "$kept/display.png" 2>/dev/null) == 1280x800 ]] ||
    problem "no picture of the display"
  grep -qsx "the program started" "$kept/out" || problem "the program's output was not kept"
  grep -qsx "the program warned" "$kept/err" || problem "the program's errors were not kept"
  grep -qsx "server ended" "$kept/server.log" || problem "the server's log was not kept once it ended"
  ! kill -0 "$(cat "$artefacts/program.pid")" 2>/dev/null || problem "the program was left running"
  ! grep -qF "harness case: passed" "$artefacts/$step.out" || problem "the case went on after the step"
done

step=passed
"$case_script" passed "$artefacts" >"$artefacts/passed.out" 2>&1 || problem "the case failed"
[[ $(find "$artefacts/failed" -mindepth 1 -maxdepth 1 2>/dev/null | wc -l) -eq 2 ]] ||
  problem "the failures' folders are not the two of the failed runs"
for kept in "${kept_folders[@]}"; do
  [[ -s $kept/out ]] || problem "the passed run took the failure folder $kept"
done

if ((failures)); then
  echo "window harness: $failures problem(s); the cases' output is in $artefacts/" >&2
  exit 1
fi
rm -rf "$artefacts"
echo "window harness: passed"
