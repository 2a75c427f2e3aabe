#include "zelk/windows/window_rows.hpp"

#include "ui/error_window.hpp"
#include "platform/core/text.hpp"
#include "zelk/parameters.hpp"

#include <cmath>

namespace zelk::windows {

using platform::graphics::row;

Control text_row(const std::string& caption, Position p, ui::Font font, platform::Value background) {
    return {.style = "text",
            .tag = "StaticText2",
            .string = caption,
            .position = p,
            .font = std::move(font),
            .alignment = "left",
            .background = std::move(background)};
}

Control edit_row(const std::string& shown, Position p) {
    return {.style = "edit",
            .tag = "EditText1",
            .string = shown,
            .position = p,
            .font = ui::Font{"fixedsys", 11, "light"},
            .alignment = "right",
            .background = ui::white()};
}

Control button_row(const std::string& caption, Position p, ui::Font font, const std::string& callback) {
    return {.style = "pushbutton",
            .tag = "Pushbutton1",
            .string = caption,
            .position = p,
            .font = std::move(font),
            .alignment = "left",
            .background = ui::face(),
            .callback = callback};
}

Control grey_button_row(const std::string& caption, Position p, const std::string& callback) {
    Control c = button_row(caption, p, ui::time_font(10), callback);
    c.foreground = ui::text_grey();
    return c;
}

Control arrow_row(const std::string& caption, Position p, const std::string& callback) {
    return button_row(caption, p, ui::time_font(12, "normal"), callback);
}

Control radio_row(Position p, const std::string& callback) {
    return {.style = "radiobutton",
            .tag = "Radiobutton1",
            .position = p,
            .background = ui::face(),
            .callback = callback};
}

Control check_row(Position p, const std::string& callback, const arma::mat& value) {
    return {.style = "checkbox",
            .tag = "Checkbox1",
            .position = p,
            .background = ui::face(),
            .callback = callback,
            .extra = {{"Value", value}}};
}

Control outer_frame(Position p) {
    Control c = ui::frame(p);
    c.extra = {{"FontSize", platform::scalar(9)}, {"FontWeight", platform::Value(std::string("light"))}};
    return c;
}

Control option_text(const std::string& caption, Position p) {
    return text_row(caption, p, ui::fixedsys_font(11), ui::face());
}

Control index_text(const std::string& caption, Position p) {
    return text_row(caption, p, ui::Font{"fixedsys", 11, "light"}, ui::face());
}

Control kept(Control c, double& slot) {
    c.keep = [&slot](Handle h) { slot = h; };
    return c;
}

Control hidden(Control c) {
    c.visible = false;
    return c;
}

std::optional<double> entry(const Graphics& g, Handle edit) {
    const std::optional<double> number = platform::single_number(g.get_text(edit, "String"));
    if (!number || !std::isfinite(*number)) return std::nullopt;
    return number;
}

std::optional<double> checked_entry(ZelkSession& s, const char* name, Handle edit) {
    const std::optional<double> typed = entry(s.g, edit);
    if (const auto v = typed ? accepted_entry(name, *typed, s.z) : std::nullopt) return v;
    zelk_gui_error(s, 0);
    return std::nullopt;
}

void show(Graphics& g, Handle h, bool visible) {
    g.set(h, "Visible", platform::Value(std::string(visible ? "on" : "off")));
}

void set_string(Graphics& g, Handle h, const std::string& text) { g.set(h, "String", platform::Value(text)); }

void place(Graphics& g, Handle h, Position p) { g.set(h, "Position", row({p[0], p[1], p[2], p[3]})); }

void set_value(Graphics& g, Handle h, double value) { g.set(h, "Value", platform::scalar(value)); }

double scalar_of(const arma::mat& parameter) {
    return platform::held_number(parameter).value_or(std::numeric_limits<double>::quiet_NaN());
}

bool equals(const arma::mat& parameter, double value) {
    return platform::istrue(arma::conv_to<arma::mat>::from(parameter == value));
}

double element(const arma::mat& row, double index) {
    if (!(index >= 1) || index > static_cast<double>(row.n_elem)) return std::numeric_limits<double>::quiet_NaN();
    return row(static_cast<arma::uword>(index) - 1);
}

void store_at_index(arma::mat& row, double& index, double count, double value) {
    if (index <= count)
        store_element(row, index, value);
    else
        index = count;
}

bool step_index(double& index, int step, double upper) {
    if (step < 0 ? !(index > 1) : !(index < upper)) return false;
    index += step;
    return true;
}

std::string shown(double value) { return std::isnan(value) ? std::string() : platform::num2str(value); }

bool bottom_bar(ZelkSession& s, double call, void (*set)(ZelkSession&), const std::function<void()>& back,
                const std::function<void()>& done) {
    if (call == 2) {
        s.g.close_current();
        s.g.quit();
        return true;
    }
    if (call != 1 && call != 3) return false;
    set(s);
    if (error_pending(s.z)) return true;
    s.g.close_current();
    (call == 1 ? back : done)();
    return true;
}

bool error_pending(const Zelk& z) { return ui::error_pending(z.err); }

bool no_error(const Zelk& z) { return equals(z.err, 0); }

}  // namespace zelk::windows
