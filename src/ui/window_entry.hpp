#pragma once
// The dispatch entries of window functions and their `set` / `disp` companions, alike in both
// programs: a window function takes one number `call`, a companion nothing.
#include "platform/core/dispatch.hpp"

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace ui {

// The `call` a window function receives by name. Absent or empty it matches no action (NaN);
// anything but one number is refused with UsageError "The input of "<name>" must be a number."
// or "... must be one number.".
double call_argument(const std::string& name, const platform::Args& args);

// Declared: one input, no output.
platform::DispatchEntry window_entry(const std::string& name, std::function<void(double call)> window);

// Declared: no input, no output.
platform::DispatchEntry companion_entry(const std::string& name, std::function<void()> companion);

// The entries of a program's window functions and companions over its session.
template <class Session>
using WindowFunction = void (*)(Session&, double);
template <class Session>
using Companion = void (*)(Session&);

template <class Session>
void add_window_entries(std::vector<platform::DispatchEntry>& entries, Session& s,
                        std::initializer_list<std::pair<const char*, WindowFunction<Session>>> windows,
                        std::initializer_list<std::pair<const char*, Companion<Session>>> companions) {
    for (const auto& [name, window] : windows)
        entries.push_back(window_entry(name, [&s, window](double call) { window(s, call); }));
    for (const auto& [name, companion] : companions)
        entries.push_back(companion_entry(name, [&s, companion] { companion(s); }));
}

}  // namespace ui
