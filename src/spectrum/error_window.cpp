#include "spectrum/error_window.hpp"

#include "spectrum/window_layout.hpp"

namespace tarskel {

using platform::scalar;
using platform::graphics::row;

void error_window(platform::graphics::Graphics& g, const ErrorWindow& window, arma::mat& err,
                  const arma::mat& colormap, double call) {
    if (call == 0) {
        err = {1};
        const auto figure = g.figure({{"Units", "points"},
                                      {"Position", row({249, 219.75, 270, 99.75})},
                                      {"Color", layout::panel_colour()},
                                      {"Colormap", colormap},
                                      {"HandleVisibility", "callback"},
                                      {"IntegerHandle", "off"},
                                      {"MenuBar", "none"},
                                      {"Name", window.name},
                                      {"NumberTitle", "off"},
                                      {"PaperPosition", row({18, 180, 576, 432})},
                                      {"PaperUnits", "points"},
                                      {"Resize", "off"},
                                      {"Tag", "TMWWaitbar"},
                                      {"ToolBar", "none"}});
        layout::add_controls(
            g, figure,
            {{{"Style", "text"},
              {"Tag", "StaticText1"},
              {"String", "Please Select Correctly or Specify Valid Numbers"},
              {"Position", row({8.25, 65, 258, 16.5})},
              {"FontName", "Time"},
              {"FontSize", scalar(11)},
              {"FontWeight", "light"},
              {"BackgroundColor", layout::panel_colour()}},
             {{"Style", "pushbutton"},
              {"Tag", "Pushbutton1"},
              {"String", "BACK"},
              {"Position", row({90, 20, 90, 25})},
              {"FontName", "Time"},
              {"FontSize", scalar(10)},
              {"FontWeight", "light"},
              {"BackgroundColor", layout::button_colour()},
              {"Callback", window.callback + "(1)"}}});
    } else if (call == 1) {
        err = {0};
        if (auto current = g.current_figure()) g.close(*current);
    }
}

}  // namespace tarskel
