#pragma once
// The helpers every result figure uses: the listing window's buttons (fignumber, button_gui)
// and the decoration of the current axes (grid, xlabel, ylabel, title). Each is a typed
// function over the model and an entry for the programs' dispatch tables.
#include "platform/core/dispatch.hpp"
#include "platform/graphics/graphics.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace platform::graphics {

// "figure(n)" for n = 1 ... 36; any other n fails as an output that was never assigned.
std::string fignumber(double n);

// Adds the button of figure n to the listing window (figure 1): full width, 0.029 high, its
// bottom at 1 - 0.031 (n - 1) in normalized units, labelled `label`, running `callback`.
Handle button_gui(Graphics& graphics, double n, const std::string& callback, const std::string& label);

// Without an option each of XGrid, YGrid, ZGrid of the current axes flips; "on" / "off" set
// all three; any other text fails with "Unknown command option.".
void grid(Graphics& graphics);
void grid(Graphics& graphics, std::string_view option);

enum class AxesLabel { x, y, title };
// Sets the label's font from the current axes (FontAngle, FontName, FontSize, FontWeight),
// then its String, then the given property pairs; returns the label's handle.
Handle axes_label(Graphics& graphics, AxesLabel which, const Value& text, const Properties& pairs = {});

// The layer's table: "fignumber", "button_gui", "grid", "xlabel", "ylabel" and "title" with
// their declared input and output counts, drawing through `graphics`.
std::vector<DispatchEntry> plot_helper_entries(Graphics& graphics);

}  // namespace platform::graphics
