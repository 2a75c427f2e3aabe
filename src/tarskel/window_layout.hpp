#pragma once
// What TARSKEL's windows share beyond the common controls of ui: their figure, the titles of
// the option windows, and the frames and buttons every option and result window opens with.
#include "ui/window_builder.hpp"

#include <array>
#include <string>
#include <vector>

namespace tarskel::layout {

using ui::Control;
using platform::Value;
using platform::graphics::Graphics;
using platform::graphics::Handle;
using platform::graphics::Properties;

inline constexpr const char* option1_name = "TARSKEL: OPTION 1 - A SINGLE EARTHQUAKE AND A SET OF DAMPING RATIOS";
inline constexpr const char* option2_name = "TARSKEL: OPTION 2 - A SET OF EARTHQUAKES AND A SINGLE DAMPING RATIO";

// The figure of the welcome, option and result windows.
Properties input_figure(const std::string& name, const arma::mat& colormap);

// The two frames, BACK and QUIT that open every option and result window; BACK and QUIT call
// `window`(1) and `window`(2). The option windows write QUIT in the dark caption colour too.
std::vector<Control> frames_back_quit(const std::string& window, bool dark_quit);
// DONE, calling `window`(3).
Control done_button(const std::string& window);

}  // namespace tarskel::layout
