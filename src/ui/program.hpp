#pragma once
// How both programs start and end: install the program's dispatch table, start the graphics
// library, call the main window function with the command-line words, run callbacks until no
// figure is open, shut the graphics library down and remove the table.
#include "platform/core/dispatch.hpp"
#include "platform/graphics/graphics.hpp"

#include <functional>
#include <string>
#include <vector>

namespace ui {

using platform::graphics::GraphicsStartup;

// The whole program around its main window function `main_function` (an entry of `table`).
// Returns 0; when the call of the main window function fails (any command-line word does,
// since it declares no inputs) its message goes to the console, every figure is closed and it
// returns 1.
int run_program(platform::graphics::Graphics& g, const platform::DispatchTable& table,
                const std::string& main_function, const GraphicsStartup& startup);

}  // namespace ui
