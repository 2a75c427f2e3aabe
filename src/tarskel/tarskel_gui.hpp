#pragma once
// The windows of TARSKEL: welcome, the four option windows, the error window, the progress
// window and the two result windows with their figures. Each window function takes the
// session and the action number `call` (0 builds the window); windows exchange data only
// through the program-wide variables of the session.
#include "platform/core/dispatch.hpp"
#include "platform/graphics/graphics.hpp"
#include "tarskel/state.hpp"

#include <string>
#include <vector>

namespace tarskel {

// The program-wide variables together with the graphics they are shown through.
struct TarskelSession {
    Tarskel v;
    platform::graphics::Graphics& g;
};

// The 20 entries of the program's callback dispatch table, in installation order.
platform::DispatchTable dispatch_table(TarskelSession& s);

// The whole program: creates the program-wide variables (all empty) and the table, then runs
// as ui::run_program does around `tarskel_gui` (any command-line word is refused with the
// argument-count error, returned as status 1 with the message on the console).
int run_tarskel(platform::graphics::Graphics& g, const platform::graphics::GraphicsStartup& startup);

// Main window function: defaults, catalogue, banner, welcome window.
void tarskel_gui(TarskelSession& s);
// Welcome window: 0 builds it, 1 chooses option 1, 2 option 2.
void tarskel_gui01(TarskelSession& s, double call);

// Option windows: 0 builds, 1 BACK, 2 QUIT, 3 DONE; their `set` companions check and store.
void tarskel_gui02(TarskelSession& s, double call);  // option 1: record, scale, count of ratios
void tarskel_gui03(TarskelSession& s, double call);  // option 2: damping ratio, records
void tarskel_gui04(TarskelSession& s, double call);  // option 1: the damping ratios
void tarskel_gui05(TarskelSession& s, double call);  // option 2: one scale factor per record
void tarskel_gui02set(TarskelSession& s);
void tarskel_gui03set(TarskelSession& s);
void tarskel_gui04set(TarskelSession& s);
void tarskel_gui05set(TarskelSession& s);

// Error window: 0 opens one (err := 1), 1 is its BACK (err := 0, closes it).
void tarskel_gui_error(TarskelSession& s, double call);

// The computation (call 0), with the progress window, then the result window of the option.
void tarskel_gui06(TarskelSession& s, double call);
// Builds the progress window and returns its figure.
platform::graphics::Handle tarskel_gui06wait(TarskelSession& s);
// The progress bar. Forms: waitbar(x) moves the bar of the first figure tagged "TMWWaitbar"
// (or creates a window titled "Waitbar"); waitbar(x, title text) creates a new window;
// waitbar(x, figure handle) moves the bar of that figure. Returns the figure.
platform::graphics::Handle waitbar(platform::graphics::Graphics& g, const platform::Args& args);

// Result windows: 0 builds, 1 BACK, 2 QUIT, 3 CLOSE FIG., 4..8 open or raise a figure.
void tarskel_gui07(TarskelSession& s, double call);  // option 1
void tarskel_gui08(TarskelSession& s, double call);  // option 2

}  // namespace tarskel
