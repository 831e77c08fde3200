# The Windows program's message boxes under Wine, for scripts run under
# scripts/with-display that source support/window.sh first. Set box_reader to
# the suite's helper program (it reads a box's text as Windows sees it) and
# artefacts to the folder for the boxes' pictures.

# The id of the box captioned "Velto Setup" on the display, or nothing.
box_on_display() { timeout -k 5 10 xdotool search --onlyvisible --name '^Velto Setup$' 2>/dev/null | head -1; }
box_shown() { [[ -n $(box_on_display) ]]; }

# next_box NAME: reads the next box's text, waits for the box on the display,
# keeps a picture of it as NAME.png and presses Return. Prints the text;
# fails with a message when no box comes, it does not show or it stays.
next_box() {
  local text box
  text=$(VELTO_TEST_READ_BOX=1 limited 60 wine "$box_reader" | tr -d '\r') || fail "no message box"
  # Windows has the box before the display maps it.
  wait_for box_shown || fail "the box is not on the display: $text"
  box=$(box_on_display)
  timeout -k 5 10 import -window "$box" "$artefacts/$1.png" 2>/dev/null || true
  limited 10 xdotool windowfocus --sync "$box" key Return
  wait_for bash -c "! timeout -k 5 10 xdotool search --onlyvisible --name '^Velto Setup$' 2>/dev/null | grep -qx $box" ||
    fail "the box did not close: $text"
  printf '%s' "$text"
}
