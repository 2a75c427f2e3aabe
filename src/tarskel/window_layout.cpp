#include "tarskel/window_layout.hpp"

namespace tarskel::layout {

namespace window = ui;

Properties input_figure(const std::string& name, const arma::mat& colormap) {
    return window::input_figure(name, colormap, {232, 258, 560, 438});
}

std::vector<Control> frames_back_quit(const std::string& name, bool dark_quit) {
    Control upper = ui::frame({20, 85, 380, 215});
    upper.font = window::Font{"", 9, "light"};
    Control back = ui::push_button("BACK", {160, 30, 100, 25}, name + "(1)");
    back.foreground = window::text_grey();
    Control quit = ui::push_button("QUIT", {40, 30, 100, 25}, name + "(2)");
    if (dark_quit) quit.foreground = window::text_grey();
    return {upper, ui::frame({20, 20, 380, 45}), back, quit};
}

Control done_button(const std::string& name) { return ui::push_button("DONE", {280, 30, 100, 25}, name + "(3)"); }

}  // namespace tarskel::layout
