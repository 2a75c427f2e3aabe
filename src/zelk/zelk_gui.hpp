#pragma once
// The functions of zelk_gui that callback texts and calls by name reach: the main window
// function, the window functions with their `set` and `disp` companions, and the error window.
// Each window function takes the program's session and the action number `call` (0 builds the
// window); windows exchange data only through the program-wide variables of the session.
#include "zelk/state.hpp"
#include "platform/core/dispatch.hpp"
#include "platform/graphics/graphics.hpp"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zelk {

// The program-wide variables together with the graphics they are shown through.
struct ZelkSession {
    Zelk z;
    platform::graphics::Graphics& g;
};

// Main window function: defaults, record catalogue, console banner, welcome window.
void zelk_gui(ZelkSession& s);

// The console banner zelk_gui prints, one text per line.
std::vector<std::string> banner();

// Welcome window: 0 builds it, 1 is DONE. Every call first applies the parameter file.
void zelk_gui01(ZelkSession& s, double call);
// Reads the number of storeys from the edit box; stores it and rebuilds the rows that follow
// from it, or opens the error window and stores nothing.
void zelk_gui01set(ZelkSession& s);

// Error window: 0 opens one (err := 1), 1 is its BACK (err := 0, closes it).
void zelk_gui_error(ZelkSession& s, double call);

// The input windows that follow the welcome window, with their companions (src/zelk/windows,
// one file each).
void zelk_gui02(ZelkSession& s, double call);  // system properties
void zelk_gui02set(ZelkSession& s);
void zelk_gui02disp(ZelkSession& s);
void zelk_gui03(ZelkSession& s, double call);  // analysis type
void zelk_gui03set(ZelkSession& s);
void zelk_gui03disp(ZelkSession& s);
void zelk_gui04(ZelkSession& s, double call);  // loading
void zelk_gui04set(ZelkSession& s);
void zelk_gui04disp(ZelkSession& s);
void zelk_gui05(ZelkSession& s, double call);  // control
void zelk_gui05set(ZelkSession& s);
void zelk_gui05disp(ZelkSession& s);
void zelk_gui06(ZelkSession& s, double call);  // time history data
void zelk_gui06set(ZelkSession& s);
void zelk_gui06disp(ZelkSession& s);
void zelk_gui07(ZelkSession& s, double call);  // run control

// The 35 entries of the program's callback dispatch table, in installation order, each with
// its declared counts (line 2 for zelk_gui, 1 for the others).
platform::DispatchTable dispatch_table(ZelkSession& s);

// The whole program: creates the program-wide variables (all empty), installs the dispatch
// table, initialises the graphics library, calls the table entry of zelk_gui with the
// command-line words as inputs, then runs callbacks until no figure is open, shuts the
// graphics library down and removes the table. Returns 0; when the call of zelk_gui fails (any
// command-line word does) its message goes to the console, no window opens and it returns 1.
int run_zelk_gui(platform::graphics::Graphics& g, const platform::graphics::GraphicsStartup& startup);

}  // namespace zelk
