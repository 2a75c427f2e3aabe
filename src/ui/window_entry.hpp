#pragma once
// The dispatch entries of window functions and their `set` / `disp` companions, alike in both
// programs: a window function takes one number `call`, a companion nothing.
#include "platform/core/dispatch.hpp"

#include <functional>
#include <string>

namespace ui {

// The `call` a window function receives by name. Absent or empty it matches no action (NaN);
// anything but one number is refused with UsageError "The input of "<name>" must be a number."
// or "... must be one number.".
double call_argument(const std::string& name, const platform::Args& args);

// Declared: one input, no output.
platform::DispatchEntry window_entry(const std::string& name, std::function<void(double call)> window);

// Declared: no input, no output.
platform::DispatchEntry companion_entry(const std::string& name, std::function<void()> companion);

}  // namespace ui
