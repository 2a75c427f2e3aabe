#pragma once
// The look shared by TARSKEL's windows as data: colours, the figure of the input windows, and
// one description per kind of control, so each window is a short table of controls built by
// one routine.
#include "platform/graphics/graphics.hpp"

#include <initializer_list>
#include <string>
#include <vector>

namespace tarskel::layout {

using platform::Value;
using platform::graphics::Graphics;
using platform::graphics::Handle;
using platform::graphics::Properties;

Value panel_colour();    // light green of frames and texts
Value button_colour();   // face of push buttons
Value window_colour();   // dark green of the input windows
Value dark_text();       // BACK, QUIT and CLOSE FIG. captions

inline constexpr const char* option1_name = "TARSKEL: OPTION 1 - A SINGLE EARTHQUAKE AND A SET OF DAMPING RATIOS";
inline constexpr const char* option2_name = "TARSKEL: OPTION 2 - A SET OF EARTHQUAKES AND A SINGLE DAMPING RATIO";

// The figure of the welcome, option and result windows, with its Name and colour map.
Properties input_figure(const std::string& name, const arma::mat& colormap);

Properties frame(std::initializer_list<double> position);
Properties push_button(const std::string& caption, std::initializer_list<double> position,
                       const std::string& callback);
Properties heading(const std::string& caption, std::initializer_list<double> position);
Properties edit_box(const std::string& shown, std::initializer_list<double> position);
Properties edit_box(const std::string& shown, const arma::rowvec& position);
Properties list_box(const Value& lines, std::initializer_list<double> position);

// `base` followed by `extra` (later pairs win).
Properties with(Properties base, const Properties& extra);

// The two frames, BACK and QUIT that open every option and result window; BACK and QUIT call
// `window`(1) and `window`(2). The option windows write QUIT in the dark caption colour too.
std::vector<Properties> frames_back_quit(const std::string& window, bool dark_quit);
// DONE, calling `window`(3).
Properties done_button(const std::string& window);

// Creates one control in `figure`: Units points, and ListboxTop 0 for every style but the list
// box, unless the description says otherwise.
Handle add_control(Graphics& g, Handle figure, const Properties& description);
std::vector<Handle> add_controls(Graphics& g, Handle figure, const std::vector<Properties>& descriptions);

}  // namespace tarskel::layout
