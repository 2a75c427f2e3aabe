/*
 * Puts up a fixed-size message figure and later takes it down, with one function serving both ends
 * of the exchange. Opening wires the button to a callback string that re-enters the same logic
 * with 1, so err is the only state passed between the two calls.
 */
#include "spectrum/error_window.hpp"

#include "spectrum/window_layout.hpp"

namespace tarskel {

using namespace std::string_literals;

using platform::scalar;
using platform::graphics::row;

// The selector is compared exactly, so 0.5 or 2 leaves both err and the figures untouched.
void error_window(platform::graphics::Graphics& g, const ErrorWindow& window, arma::mat& err,
                  const arma::mat& colormap, double call) {
    if (call == 0) {
        // Assigning a braced list resizes err to 1 x 1, whatever its size before; it is set before
        // the figure is built.
        err = {1};
        // HandleVisibility "callback" lets code run from a callback find this figure, which the
        // close branch depends on. Positions are in points and Resize is off, so the fixed layout
        // keeps fitting.
        const auto figure = g.figure({{"Units", "points"s},
                                      {"Position", row({249, 219.75, 270, 99.75})},
                                      {"Color", layout::panel_colour()},
                                      {"Colormap", colormap},
                                      {"HandleVisibility", "callback"s},
                                      {"IntegerHandle", "off"s},
                                      {"MenuBar", "none"s},
                                      {"Name", window.name},
                                      {"NumberTitle", "off"s},
                                      {"PaperPosition", row({18, 180, 576, 432})},
                                      {"PaperUnits", "points"s},
                                      {"Resize", "off"s},
                                      {"Tag", "TMWWaitbar"s},
                                      {"ToolBar", "none"s}});
        // Each position is left, bottom, width, height: the button spans 90 to 180 of the
        // 270-point width, so it sits centred.
        layout::add_controls(
            g, figure,
            {{{"Style", "text"s},
              {"Tag", "StaticText1"s},
              {"String", "Please Select Correctly or Specify Valid Numbers"s},
              {"Position", row({8.25, 65, 258, 16.5})},
              {"FontName", "Time"s},
              {"FontSize", scalar(11)},
              {"FontWeight", "light"s},
              {"BackgroundColor", layout::panel_colour()}},
             {{"Style", "pushbutton"s},
              {"Tag", "Pushbutton1"s},
              {"String", "BACK"s},
              {"Position", row({90, 20, 90, 25})},
              {"FontName", "Time"s},
              {"FontSize", scalar(10)},
              {"FontWeight", "light"s},
              {"BackgroundColor", layout::button_colour()},
              {"Callback", window.callback + "(1)"}}});
    } else if (call == 1) {
        err = {0};
        // With no current figure nothing is closed, yet err is already 0.
        if (auto current = g.current_figure()) g.close(*current);
    }
}

}  // namespace tarskel
