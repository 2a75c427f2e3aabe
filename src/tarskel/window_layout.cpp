#include "tarskel/window_layout.hpp"

namespace tarskel::layout {

namespace window = ui;

Properties input_figure(const std::string& name, const arma::mat& colormap) {
    return window::input_figure(name, colormap, {232, 258, 560, 438});
}

Control frame(std::array<double, 4> position) {
    return {.style = "frame", .tag = "Frame1", .position = position, .background = window::panel()};
}

Control push_button(const std::string& caption, std::array<double, 4> position, const std::string& callback) {
    return {.style = "pushbutton",
            .tag = "Pushbutton1",
            .string = caption,
            .position = position,
            .font = window::time_font(10),
            .alignment = "left",
            .background = window::face(),
            .callback = callback};
}

Control heading(const std::string& caption, std::array<double, 4> position) {
    return {.style = "text",
            .tag = "StaticText1",
            .string = caption,
            .position = position,
            .font = window::time_font(11),
            .alignment = "left",
            .background = window::panel()};
}

Control edit_box(const std::string& shown, std::array<double, 4> position) {
    return {.style = "edit",
            .tag = "EditText1",
            .string = shown,
            .position = position,
            .font = window::Font{"fixedsys", 11, "light"},
            .alignment = "right",
            .background = window::white()};
}

Control list_box(const Value& lines, std::array<double, 4> position) {
    return {.style = "listbox",
            .tag = "Listbox1",
            .position = position,
            .font = window::fixedsys_font(9),
            .background = window::white(),
            .listbox_top_zero = false,
            .extra = {{"String", lines}}};
}

std::vector<Control> frames_back_quit(const std::string& name, bool dark_quit) {
    Control upper = frame({20, 85, 380, 215});
    upper.font = window::Font{"", 9, "light"};
    Control back = push_button("BACK", {160, 30, 100, 25}, name + "(1)");
    back.foreground = window::text_grey();
    Control quit = push_button("QUIT", {40, 30, 100, 25}, name + "(2)");
    if (dark_quit) quit.foreground = window::text_grey();
    return {upper, frame({20, 20, 380, 45}), back, quit};
}

Control done_button(const std::string& name) { return push_button("DONE", {280, 30, 100, 25}, name + "(3)"); }

}  // namespace tarskel::layout
