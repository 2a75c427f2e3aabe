#!/usr/bin/env bash
# Drives tarskel_gui with the mouse and keyboard under a real X server: both options from the
# welcome window to a spectrum figure, with a refused entry and its error window on the way,
# and writes a screenshot of every window it passes into OUT_DIR.
#
#   xvfb-run -a -s "-screen 0 1280x1024x24" tests/gui/tarskel_real_x.sh build/bin build/snapshots/real_x
source "$(dirname "$0")/real_x_lib.sh" "$@"

option1="TARSKEL: OPTION 1 - A SINGLE EARTHQUAKE AND A SET OF DAMPING RATIOS"
option2="TARSKEL: OPTION 2 - A SET OF EARTHQUAKES AND A SINGLE DAMPING RATIO"

# ---- option 1: one record, five damping ratios --------------------------------------------
"$bin/tarskel_gui" >"$out/console_option1.txt" 2>&1 &
pid=$!
welcome=$(wait_window "TARSKEL: Welcome")
shot "$welcome" 01_welcome
click_control "$welcome" 39 99.75 340.5 30                    # OPTION 1
first=$(wait_window "$option1")
shot "$first" 02_option1_record_scale_count
type_into "$first" 245 116.25 50.25 15 "12"                   # 12 damping ratios: refused
click_control "$first" 280 30 100 25                          # DONE
error=$(wait_window "TARSKEL: Error")
shot "$error" 03_error_window
click_control "$error" 90 20 90 25                            # BACK of the error window
wait_gone "$error"
type_into "$first" 245 116.25 50.25 15 "5"
click_control "$first" 280 30 100 25                          # DONE
wait_gone "$first"
ratios=$(wait_window "$option1" "$first")
shot "$ratios" 04_option1_damping_ratios
click_control "$ratios" 280 30 100 25                         # DONE: the computation
results=$(wait_window "$option1" "$ratios")
shot "$results" 05_option1_results
click_control "$results" 40 204 340 24                        # Spectral Displacement
sd=$(wait_window "FIG/TARSKEL: OPTION 1 - Spectral Displacement")
shot "$sd" 06_option1_spectral_displacement
click_control "$results" 40 238 340 24                        # Ground Acceleration Time History
acc=$(wait_window "FIG/TARSKEL: OPTION 1 - Acceleration Time History")
shot "$acc" 07_option1_acceleration
click_control "$results" 40 30 100 25                         # QUIT
wait "$pid" || fail "tarskel_gui (option 1) ended with status $?"

# ---- option 2: three records, one damping ratio -------------------------------------------
"$bin/tarskel_gui" >"$out/console_option2.txt" 2>&1 &
pid=$!
welcome=$(wait_window "TARSKEL: Welcome")
click_control "$welcome" 40 40 340 30                         # OPTION 2
first=$(wait_window "$option2")
shot "$first" 08_option2_damping_records
# The record list: heading on row 1, 16 pixels a row from 90 pixels down; records 1, 5 and 10
# are chosen. Add record 2, drop record 5, scroll two notches (six rows) and drop record 10:
# the view must stay where the user left it between the clicks.
click_pixel "$first" 150 $((90 + 16 * 2 + 8))                 # row 3: record 2
click_pixel "$first" 150 $((90 + 16 * 5 + 8))                 # row 6: record 5
xdotool mousemove --window "$first" 150 150 click 5 click 5
sleep 0.3
click_pixel "$first" 150 $((90 + 16 * 4 + 8))                 # row 11, fifth in view: record 10
shot "$first" 08b_option2_two_records_chosen
click_control "$first" 280 30 100 25                          # DONE
wait_gone "$first"
scales=$(wait_window "$option2" "$first")
shot "$scales" 09_option2_scale_factors
click_control "$scales" 280 30 100 25                         # DONE: the computation
results=$(wait_window "$option2" "$scales")
shot "$results" 10_option2_results
click_control "$results" 40 170 340 24                        # Pseudo Spectral Velocity
psv=$(wait_window "FIG/TARSKEL: OPTION 2 - Pseudo Spectral Velocity")
shot "$psv" 11_option2_pseudo_spectral_velocity
# Zoom (tool bar) and drag over periods 0.25 to 2.6 s: the box spans 73 to 507 pixels across
# 0.1 to 10 s, below a menu and tool bar.
click_pixel "$psv" 257 33
xdotool mousemove --window "$psv" 160 95 mousedown 1
sleep 0.2
xdotool mousemove --window "$psv" 270 250
sleep 0.2
xdotool mousemove --window "$psv" 380 405 mouseup 1
sleep 0.4
shot "$psv" 11b_option2_pseudo_spectral_velocity_zoomed
click_control "$results" 40 238 340 24                        # Ground Acceleration Time History
acc=$(wait_window "FIG/TARSKEL: OPTION 2 - Acceleration Time History")
shot "$acc" 12_option2_acceleration
click_control "$results" 40 30 100 25                         # QUIT
wait "$pid" || fail "tarskel_gui (option 2) ended with status $?"

grep -q "^TARSKEL$" "$out/console_option1.txt" || fail "no banner on the console"
echo "tarskel_real_x: both options clicked through; screenshots in $out"
