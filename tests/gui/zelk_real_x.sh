#!/usr/bin/env bash
# Drives zelk_gui with the mouse under a real X server: welcome -> system properties ->
# analysis type with the time history analysis cleared -> DONE runs the eigenvalue analysis
# beside the run control window; BACK of the run control window closes every result figure and
# shows the analysis type window again. Then the default journey on through the loading,
# control and time history data windows to a time history run with its 21 named figures; BACK
# of the run control window shows the time history data window again, and a second run from
# there works; then a run with the control force system on. Writes a screenshot of every window it passes into OUT_DIR.
#
#   xvfb-run -a -s "-screen 0 1280x1024x24" tests/gui/zelk_real_x.sh build/bin build/snapshots/zelk_real_x
source "$(dirname "$0")/real_x_lib.sh" "$@"

"$bin/zelk_gui" >"$out/console.txt" 2>&1 &
pid=$!
welcome=$(wait_window "ZELK: Welcome")
shot "$welcome" 01_welcome
click_control "$welcome" 160 30 100 25                        # DONE with 20 storeys
wait_gone "$welcome"
properties=$(wait_window "ZELK: SYSTEM PROPERTIES")
shot "$properties" 02_system_properties
click_control "$properties" 40 190 17.25 13.5                 # tuned mass dampers on
shot "$properties" 03_system_properties_dampers
click_control "$properties" 40 190 17.25 13.5                 # and off again
click_control "$properties" 40 307 17.25 13.5                 # model 5: values element by element
shot "$properties" 03b_system_properties_per_element
click_control "$properties" 40 367 17.25 13.5                 # back to model 2
click_control "$properties" 280 30 100 25                     # DONE
wait_gone "$properties"
analysis=$(wait_window "ZELK: ANALYSIS TYPE")
shot "$analysis" 04_analysis_type
click_control "$analysis" 40 212 17.25 13.5                   # time history analysis off
shot "$analysis" 05_analysis_type_eigenvalue_only
click_control "$analysis" 280 30 100 25                       # DONE: the run
wait_gone "$analysis"
control=$(wait_window "ZELK: GUI CONTROL")
listing=$(wait_window "LISTING OF FIGURES")
shot "$listing" 06_listing
shot "$control" 07_run_control
click_control "$control" 90 20 90 25                          # BACK
wait_gone "$control"
wait_gone "$listing"
again=$(wait_window "ZELK: ANALYSIS TYPE")
shot "$again" 08_analysis_type_again
# Every window the program shows now: the analysis type window only.
shown=$(for id in $(xdotool search --onlyvisible --name "." 2>/dev/null); do xdotool getwindowname "$id"; done)
[ "$shown" = "ZELK: ANALYSIS TYPE" ] || fail "windows still shown after BACK: $shown"
click_control "$again" 40 212 17.25 13.5                      # time history analysis on again
click_control "$again" 280 30 100 25                          # DONE
wait_gone "$again"
loading=$(wait_window "ZELK: LOADING")
shot "$loading" 09_loading
click_control "$loading" 40 272 17.25 13.5                    # harmonic load on
shot "$loading" 10_loading_harmonic
click_control "$loading" 40 272 17.25 13.5                    # and off again
click_control "$loading" 280 30 100 25                        # DONE
wait_gone "$loading"
control_options=$(wait_window "ZELK: CONTROL")
shot "$control_options" 11_control_off
click_control "$control_options" 40 387 17.25 13.5            # control force system on
shot "$control_options" 12_control_on
click_control "$control_options" 40 387 17.25 13.5            # and off again
click_control "$control_options" 280 30 100 25                # DONE
wait_gone "$control_options"
history=$(wait_window "ZELK: TIME HISTORY DATA")
shot "$history" 13_time_history_data
click_control "$history" 280 30 100 25                        # DONE: the time history run
wait_gone "$history"
control=$(wait_window "ZELK: GUI CONTROL")
listing=$(wait_window "LISTING OF FIGURES")
shot "$listing" 14_listing_time_history
named=$(xdotool search --onlyvisible --name "^FIG/ZELK:" 2>/dev/null | wc -l)
[ "$named" -eq 21 ] || fail "$named figures named FIG/ZELK: after the default run, not 21"
for id in $(xdotool search --onlyvisible --name "^FIG/ZELK:" 2>/dev/null | head -3); do
  shot "$id" "15_figure_$id"
done
click_control "$control" 90 20 90 25                          # BACK
wait_gone "$control"
wait_gone "$listing"
history=$(wait_window "ZELK: TIME HISTORY DATA")
shot "$history" 16_time_history_data_again
shown=$(for id in $(xdotool search --onlyvisible --name "." 2>/dev/null); do xdotool getwindowname "$id"; done)
[ "$shown" = "ZELK: TIME HISTORY DATA" ] || fail "windows still shown after BACK: $shown"
click_control "$history" 280 30 100 25                        # DONE: a second run
control=$(wait_window "ZELK: GUI CONTROL")
listing=$(wait_window "LISTING OF FIGURES")
click_control "$control" 90 20 90 25                          # BACK
wait_gone "$control"
history=$(wait_window "ZELK: TIME HISTORY DATA")
# With the control force system on: the closed-loop modes and the control forces.
click_control "$history" 160 30 100 25                        # BACK: the control window
wait_gone "$history"
control_options=$(wait_window "ZELK: CONTROL")
click_control "$control_options" 40 387 17.25 13.5            # control force system on
click_control "$control_options" 280 30 100 25                # DONE
wait_gone "$control_options"
history=$(wait_window "ZELK: TIME HISTORY DATA")
click_control "$history" 280 30 100 25                        # DONE: a run with control
control=$(wait_window "ZELK: GUI CONTROL")
listing=$(wait_window "LISTING OF FIGURES")
shot "$listing" 17_listing_with_control
modes=$(wait_window "FIG/ZELK:Modal damping ratio with and without contin. or discr. feedback - no saturation limit")
shot "$modes" 18_closed_loop_modal_damping
forces=$(wait_window "FIG/ZELK:Maximum value of the control forces")
shot "$forces" 19_maximum_control_forces
participation=$(wait_window "FIG/ZELK:Modal participation factor for seismic excitation")
shot "$participation" 20_participation_factors
click_control "$control" 90 20 90 25                          # BACK
wait_gone "$control"
history=$(wait_window "ZELK: TIME HISTORY DATA")
click_control "$history" 40 30 100 25                         # QUIT
wait "$pid" || fail "zelk_gui ended with status $?"

grep -q "^ZELKARION$" "$out/console.txt" || fail "no banner on the console"
echo "zelk_real_x: welcome to the eigenvalue run, the time history run and back clicked through; screenshots in $out"
