# What the scripts that drive the programs with the mouse under a real X server share: waiting
# for windows by title, clicking controls at their positions in points, typing into edit boxes
# and saving pictures of windows. Source it with the script's arguments, the programs' folder
# and the folder for the pictures: it sets bin and out (absolute), makes out and clears its
# pictures.
set -euo pipefail
fail() { echo "$(basename "$0" .sh): $*" >&2; exit 1; }
[ $# -ge 2 ] || fail "usage: $(basename "$0") BIN_DIR OUT_DIR"
bin=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
rm -f "$out"/*.png

# The X window of the figure titled exactly $1 that is not $2 (a figure number may be reused
# by the next window of the same title).
wait_window() {
  local title=$1 not=${2:-none} id
  for _ in $(seq 300); do
    for id in $(xdotool search --onlyvisible --name "^${title//./\\.}\$" 2>/dev/null); do
      [ "$id" != "$not" ] && { echo "$id"; return 0; }
    done
    sleep 0.1
  done
  fail "window \"$title\" did not open"
}

wait_gone() {
  for _ in $(seq 100); do
    xdotool getwindowname "$1" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  fail "window $1 did not close"
}

# Clicks the middle of a control placed at [x y w h] points from the bottom left of the
# window's canvas (1 point = 4/3 pixels; the canvas fills the window below any menu bar).
click_control() {
  local id=$1 x=$2 y=$3 w=$4 h=$5 height
  height=$(xdotool getwindowgeometry --shell "$id" | sed -n 's/^HEIGHT=//p')
  local px py
  px=$(awk -v x="$x" -v w="$w" 'BEGIN { printf "%d", (x + w / 2) * 4 / 3 }')
  py=$(awk -v y="$y" -v h="$h" -v H="$height" 'BEGIN { printf "%d", H - (y + h / 2) * 4 / 3 }')
  # Without a window manager a newer window may lie over this one: bring it up first.
  xdotool windowraise "$id"
  sleep 0.1
  xdotool mousemove --window "$id" "$px" "$py" click 1
  sleep 0.3
}

# Clicks at pixel (x, y) from the top left of window $1 (menu and tool bars included).
click_pixel() {
  xdotool windowraise "$1"
  sleep 0.1
  xdotool mousemove --window "$1" "$2" "$3" click 1
  sleep 0.3
}

# Replaces the text of the edit box at [x y w h] points.
type_into() {
  local id=$1 text=$6
  click_control "$id" "$2" "$3" "$4" "$5"
  xdotool key --window "$id" ctrl+a
  xdotool type --window "$id" --delay 30 "$text"
  sleep 0.2
}

# Saves window $1 as $out/$2.png (window_shot is built beside the programs in $bin).
shot() {
  xdotool windowraise "$1"
  sleep 0.4
  QT_QPA_PLATFORM=xcb "$bin/window_shot" "$1" "$out/$2.png"
}
