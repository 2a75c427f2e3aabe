/*
 * Builds the property lists that describe window controls and hands them to the graphics layer.
 * Each description is a plain list of name and value pairs, which can be extended before
 * add_control turns it into a control. Pairs are appended and not replaced, so an override takes
 * effect by standing later in the list. No state is kept between calls; the figure and the
 * Graphics object come from the caller.
 */
#include "spectrum/window_layout.hpp"

#include "platform/graphics/properties.hpp"

namespace tarskel::layout {

using namespace std::string_literals;

using platform::graphics::rgb;

namespace {

Value position_of(std::initializer_list<double> p) { return platform::graphics::row(p); }

// The last value given to `name` in a description, or nullptr.
const Value* find(const Properties& properties, const char* name) {
    // Both sides are lowered, so "fontsize" finds "FontSize".
    const std::string key = platform::graphics::detail::lower(name);
    const Value* found = nullptr;
    // The scan runs on past a match because a later pair overrides an earlier one: FontSize 9
    // followed by FontSize 11 gives 11.
    for (const auto& [n, v] : properties)
        if (platform::graphics::detail::lower(n) == key) found = &v;
    // Points into `properties`, so it is valid only while that list lives and is not changed.
    return found;
}

}  // namespace

Value panel_colour() { return rgb(167, 186, 167); }
Value button_colour() { return rgb(227, 224, 219); }
Value window_colour() { return rgb(0, 64, 64); }
Value dark_text() { return rgb(62, 62, 62); }

Properties input_figure(const std::string& name, const arma::mat& colormap) {
    return {{"Name", name},
            {"NumberTitle", "off"s},
            {"MenuBar", "none"s},
            {"ToolBar", "none"s},
            {"Color", window_colour()},
            {"Colormap", colormap},
            {"Position", position_of({232, 258, 560, 438})},
            {"PaperUnits", "points"s},
            {"PaperPosition", position_of({18, 180, 576, 432})},
            {"Tag", "Fig1"s}};
}

Properties frame(std::initializer_list<double> position) {
    return {{"Style", "frame"s}, {"Tag", "Frame1"s}, {"BackgroundColor", panel_colour()}, {"Position", position_of(position)}};
}

// The callback is kept as text. Every button gets the same Tag, so the Tag cannot tell two buttons
// apart.
Properties push_button(const std::string& caption, std::initializer_list<double> position, const std::string& callback) {
    return {{"Style", "pushbutton"s},      {"Tag", "Pushbutton1"s},   {"BackgroundColor", button_colour()},
            {"FontName", "Time"s},         {"FontSize", platform::scalar(10)}, {"FontWeight", "light"s},
            {"HorizontalAlignment", "left"s}, {"String", caption},   {"Position", position_of(position)},
            {"Callback", callback}};
}

Properties heading(const std::string& caption, std::initializer_list<double> position) {
    return {{"Style", "text"s},        {"Tag", "StaticText1"s},        {"BackgroundColor", panel_colour()},
            {"FontName", "Time"s},     {"FontSize", platform::scalar(11)}, {"FontWeight", "light"s},
            {"HorizontalAlignment", "left"s}, {"String", caption},    {"Position", position_of(position)}};
}

// Takes a row vector, for positions computed at run time.
Properties edit_box(const std::string& shown, const arma::rowvec& position) {
    return {{"Style", "edit"s},          {"Tag", "EditText1"s},          {"BackgroundColor", rgb(255, 255, 255)},
            {"FontName", "fixedsys"s},   {"FontSize", platform::scalar(11)}, {"FontWeight", "light"s},
            {"HorizontalAlignment", "right"s}, {"String", shown},      {"Position", arma::mat(position)}};
}

Properties edit_box(const std::string& shown, std::initializer_list<double> position) {
    // The conversion to rowvec selects the other overload; passing the braced list on as it is
    // would call this function again without end.
    return edit_box(shown, arma::rowvec(position));
}

Properties list_box(const Value& lines, std::initializer_list<double> position) {
    return {{"Style", "listbox"s},      {"Tag", "Listbox1"s},          {"BackgroundColor", rgb(255, 255, 255)},
            {"FontName", "Fixedsys"s},  {"FontSize", platform::scalar(9)}, {"FontWeight", "light"s},
            {"String", lines},         {"Position", position_of(position)}};
}

// `base` is a copy, so the caller's own list stays as it was.
Properties with(Properties base, const Properties& extra) {
    base.insert(base.end(), extra.begin(), extra.end());
    return base;
}

std::vector<Properties> frames_back_quit(const std::string& window, bool dark_quit) {
    // The callback is the window's name with its argument: "w" gives "w(2)".
    Properties quit = push_button("QUIT", {40, 30, 100, 25}, window + "(2)");
    if (dark_quit) quit.emplace_back("ForegroundColor", dark_text());
    // The frames come before the buttons, and add_controls creates controls in list order.
    return {with(frame({20, 85, 380, 215}), {{"FontSize", platform::scalar(9)}, {"FontWeight", "light"s}}),
            frame({20, 20, 380, 45}),
            with(push_button("BACK", {160, 30, 100, 25}, window + "(1)"), {{"ForegroundColor", dark_text()}}),
            quit};
}

// Placed to the right of BACK in the same row: BACK runs from 160 to 260, DONE from 280 to 380.
Properties done_button(const std::string& window) { return push_button("DONE", {280, 30, 100, 25}, window + "(3)"); }

Handle add_control(Graphics& g, Handle figure, const Properties& description) {
    // The defaults go in first and the description after them, so a Units pair in the description
    // wins.
    Properties p{{"Units", "points"s}};
    // A list box keeps the platform's first visible row unless its description names one.
    const Value* style = find(description, "Style");
    // The type is tested before std::get, which would throw on a Style that is not a string. A
    // missing Style counts as not a list box.
    const bool listbox = style && std::holds_alternative<std::string>(*style) &&
                         platform::graphics::detail::lower(std::get<std::string>(*style)) == "listbox";
    if (!listbox && !find(description, "ListboxTop")) p.emplace_back("ListboxTop", platform::scalar(0));
    p.insert(p.end(), description.begin(), description.end());
    return g.uicontrol(figure, p);
}

// The handles keep the order of the descriptions, so handle i belongs to description i.
std::vector<Handle> add_controls(Graphics& g, Handle figure, const std::vector<Properties>& descriptions) {
    std::vector<Handle> handles;
    for (const auto& d : descriptions) handles.push_back(add_control(g, figure, d));
    return handles;
}

}  // namespace tarskel::layout
