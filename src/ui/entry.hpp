#pragma once
// Reading what the user typed into an edit box. Text is read as numbers only, never evaluated.
#include <optional>
#include <string_view>

namespace ui {

// The one number the text holds. Empty text, text that is not numbers, and text holding
// several numbers where one value is expected all give nullopt: the window refuses the entry.
std::optional<double> single_number(std::string_view text);

}  // namespace ui
