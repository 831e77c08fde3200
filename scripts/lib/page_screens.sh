# The page's screens as the 640 x 400 setup window shows them (the display at
# scale 1), told apart by the keys they draw: sourced by scripts/lib/loopback.sh
# and the window tests. Defines functions only.
#
# A key is sampled 10 pixels above its centre, clear of its label. The main
# key is bright blue and the others dark blue-grey, hovered or not; nothing
# else in the footer comes near either colour. The page draws a screen's keys
# only after its script has attached their handlers, so a screen that shows
# its keys takes clicks.

main_key_at() { echo "(p{$1,$2}.b > 0.85 && p{$1,$2}.r > 0.35 && p{$1,$2}.r < 0.6)"; }
plain_key_at() { echo "(p{$1,$2}.b > 0.27 && p{$1,$2}.b < 0.45 && p{$1,$2}.r > 0.1 && p{$1,$2}.r < 0.23)"; }

# screen_fx SCREEN: an ImageMagick fx test that holds when the window shows
# the screen. The failed screen's key covers where the welcome screen has its
# Install, and the ready screen's where the options screen has its Install;
# the key left of them tells each pair apart.
screen_fx() {
  case $1 in
    welcome) echo "$(plain_key_at 477 353) && $(main_key_at 572 353)" ;;
    options) echo "$(plain_key_at 487 315) && $(main_key_at 572 315)" ;;
    downloading) plain_key_at 579 327 ;;
    ready) echo "$(main_key_at 557 315) && !$(plain_key_at 487 315)" ;;
    failed) echo "$(main_key_at 572 353) && !$(plain_key_at 477 353)" ;;
    *) echo "screen_fx: no screen $1" >&2; return 1 ;;
  esac
}

# key_place NAME: "SCREEN X Y", the screen that has the key and its centre.
key_place() {
  case $1 in
    options) echo "welcome 477 363" ;;
    install) echo "welcome 572 363" ;;
    back) echo "options 487 325" ;;
    options-install) echo "options 572 325" ;;
    cancel) echo "downloading 579 337" ;;
    open-velto) echo "ready 557 325" ;;
    try-again) echo "failed 563 363" ;;
    *) echo "key_place: no key $1" >&2; return 1 ;;
  esac
}

# picture_matches IMAGE FX [GEOMETRY]: whether the fx test holds for the
# picture (a file, or miff:- for standard input), or for the part GEOMETRY
# (WxH+X+Y) of it.
picture_matches() {
  local crop=()
  [[ -z ${3:-} ]] || crop=(-crop "$3" +repage)
  [[ $(convert "$1" "${crop[@]}" -format "%[fx:$2]" info: 2>/dev/null) == 1 ]]
}

# window_pixels_match WINDOW FX [GEOMETRY]: whether the fx test holds for the
# window as it is drawn now, or for the part GEOMETRY of it.
window_pixels_match() {
  import -window "$1" miff:- 2>/dev/null | picture_matches miff:- "$2" "${3:-}"
}

# screen_shown WINDOW SCREEN: whether the window shows the screen.
screen_shown() {
  local fx
  fx=$(screen_fx "$2") && window_pixels_match "$1" "$fx"
}

# release_shown WINDOW: whether the welcome screen's line says more than
# "Finding the newest version": the release's version and size, or why it
# could not be found.
release_shown() { window_pixels_match "$1" "maxima.r > 0.4" 31x13+185+364; }

# screen_in_picture IMAGE: the screen a picture of the window shows.
screen_in_picture() {
  local screen
  for screen in welcome options downloading ready failed; do
    picture_matches "$1" "$(screen_fx "$screen")" && { echo "the $screen screen"; return; }
  done
  echo "none of the page's screens"
}

# keep_screen_picture WINDOW SCREEN DIR: for a wait for SCREEN that gave up,
# a picture of the window as it is now, DIR/expected-SCREEN.png, and a line
# on standard error and in DIR/screens.txt that says which screen was
# expected and which one the window shows.
keep_screen_picture() {
  local window=$1 screen=$2 dir=$3 picture line
  mkdir -p "$dir"
  picture=$dir/expected-$screen.png
  if [[ -z $window ]]; then
    line="expected the $screen screen; there is no window"
  elif ! import -window "$window" "$picture" 2>/dev/null; then
    line="expected the $screen screen; the window could not be pictured"
  else
    line="expected the $screen screen; the window shows $(screen_in_picture "$picture")"
    line+=" (${picture#"$PWD"/})"
  fi
  echo "$line" | tee -a "$dir/screens.txt" >&2
}
