#!/usr/bin/env bash
# How a zelk_gui run ends under a real X server, as a user sees it: after the run the run
# control window is in front of the listing window and every result figure, and its BACK,
# clicked where the window stands without raising it first, works; so after a second run.
# Writes screenshots into OUT_DIR.
#
#   xvfb-run -a -s "-screen 0 1280x1024x24" tests/gui/zelk_run_end_x.sh build/bin build/snapshots/zelk_run_end_x
source "$(dirname "$0")/real_x_lib.sh" "$@"

# The window's controls at [x y w h] points are clicked where they are on the screen, over
# whatever lies in front of them: what a user's click does.
click_in_place() {
  local id=$1 x=$2 y=$3 w=$4 h=$5 height
  height=$(xdotool getwindowgeometry --shell "$id" | sed -n 's/^HEIGHT=//p')
  xdotool mousemove --window "$id" \
    "$(awk -v x="$x" -v w="$w" 'BEGIN { printf "%d", (x + w / 2) * 4 / 3 }')" \
    "$(awk -v y="$y" -v h="$h" -v H="$height" 'BEGIN { printf "%d", H - (y + h / 2) * 4 / 3 }')" click 1
  sleep 0.3
}

# From the welcome window to the time history data window with every default.
HOME=$out/home XDG_DATA_HOME='' "$bin/zelk_gui" >"$out/console.txt" 2>&1 &
pid=$!
welcome=$(wait_window "ZELK: Welcome")
click_control "$welcome" 160 30 100 25
for title in "ZELK: SYSTEM PROPERTIES" "ZELK: ANALYSIS TYPE" "ZELK: LOADING" "ZELK: CONTROL"; do
  w=$(wait_window "$title")
  click_control "$w" 280 30 100 25
  wait_gone "$w"
done
history=$(wait_window "ZELK: TIME HISTORY DATA")

# DONE runs; afterwards the run control window is in front and its BACK works where it stands.
run_and_come_back() {
  local history=$1 n=$2 control front
  click_control "$history" 280 30 100 25                      # DONE: the run
  control=$(wait_window "ZELK: GUI CONTROL")
  wait_window "LISTING OF FIGURES" >/dev/null
  sleep 1
  "$bin/x_windows" stack >"$out/stack_$n.txt"
  front=$(head -n 1 "$out/stack_$n.txt")
  [ "$front" = "ZELK: GUI CONTROL" ] || fail "after run $n \"$front\" is in front, not the run control window"
  grep -q "^LISTING OF FIGURES$" "$out/stack_$n.txt" || fail "the listing window is not shown after run $n"
  QT_QPA_PLATFORM=xcb "$bin/window_shot" "$control" "$out/0${n}_run_control_in_front.png"
  click_in_place "$control" 90 20 90 25                       # BACK, where it stands
  wait_gone "$control"
}
run_and_come_back "$history" 1
history=$(wait_window "ZELK: TIME HISTORY DATA")
run_and_come_back "$history" 2
history=$(wait_window "ZELK: TIME HISTORY DATA")
click_control "$history" 40 30 100 25                         # QUIT
wait "$pid" || fail "zelk_gui ended with status $?"
echo "zelk_run_end_x: the run control window in front after each run; pictures in $out"
