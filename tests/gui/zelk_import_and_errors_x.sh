#!/usr/bin/env bash
# A record imported under a catalogue name, then zelk_gui under a real X server:
#   - a refused storey count and DONE pressed ten times open one error window;
#   - the loading window lists the imported record as it is (screenshot), and the run with it
#     titles its ground acceleration figure with the name given at import;
#   - zelk_batch's figures name it the same way.
# Writes its screenshots into OUT_DIR.
#
#   xvfb-run -a -s "-screen 0 1280x1024x24" tests/gui/zelk_import_and_errors_x.sh build/bin build/snapshots/zelk_import_x
source "$(dirname "$0")/real_x_lib.sh" "$@"
rm -rf "$out/home"
export HOME=$out/home XDG_DATA_HOME=''
mkdir -p "$HOME"

# 1250 samples every 0.02 s of a 1.6 s sine of amplitude 6.8 m/s², imported as record 5.
awk 'BEGIN { pi = atan2(0, -1); for (k = 0; k < 1250; ++k) printf "%.2f %.6f\n", 0.02 * k, 6.8 * sin(2 * pi * 0.02 * k / 1.6) }' \
  >"$out/home/sine.txt"
"$bin/zelk_record" import "$out/home/sine.txt" --as Nridge1 --unit m/s2 >"$out/import.txt"

"$bin/zelk_batch" Earthquake=5 numsteps=100 >"$out/batch.json"
grep -q '"Ground Acceleration Time History for Nridge1"' "$out/batch.json" ||
  fail "zelk_batch does not title the imported record by its name"
! grep -q 'Northridge 1' "$out/batch.json" || fail "zelk_batch still names the shipped record"

"$bin/zelk_gui" >"$out/console.txt" 2>&1 &
pid=$!
welcome=$(wait_window "ZELK: Welcome")
type_into "$welcome" 185 100 50 15 "abc"                    # refused storey count
for _ in $(seq 10); do click_control "$welcome" 160 30 100 25; done
sleep 0.5
errors=$(xdotool search --onlyvisible --name '^ZELK: Error$' | wc -l)
[ "$errors" -eq 1 ] || fail "$errors error windows after ten presses of DONE, not one"
error=$(wait_window "ZELK: Error")
shot "$error" 01_one_error_window
click_control "$error" 90 20 90 25                            # BACK of the error window
wait_gone "$error"
type_into "$welcome" 185 100 50 15 "20"
click_control "$welcome" 160 30 100 25
for title in "ZELK: SYSTEM PROPERTIES" "ZELK: ANALYSIS TYPE"; do
  w=$(wait_window "$title")
  click_control "$w" 280 30 100 25
  wait_gone "$w"
done
loading=$(wait_window "ZELK: LOADING")
click_control "$loading" 70 360 309 8                         # the second row shown: record 5
shot "$loading" 02_loading_imported_record
click_control "$loading" 280 30 100 25
wait_gone "$loading"
w=$(wait_window "ZELK: CONTROL")
click_control "$w" 280 30 100 25
wait_gone "$w"
history=$(wait_window "ZELK: TIME HISTORY DATA")
click_control "$history" 280 30 100 25                        # DONE: the run
control=$(wait_window "ZELK: GUI CONTROL")
ground=$(wait_window "FIG/ZELK:Ground Acceleration Time History for Nridge1")
shot "$ground" 03_ground_acceleration_imported
click_control "$control" 90 20 90 25                          # BACK
history=$(wait_window "ZELK: TIME HISTORY DATA")
click_control "$history" 40 30 100 25                         # QUIT
wait "$pid" || fail "zelk_gui ended with status $?"
echo "zelk_import_and_errors_x: one error window, the imported record named as imported; pictures in $out"
