// Program entry, dispatch table, main window function and welcome window of TARSKEL.
#include "platform/core/console.hpp"
#include "platform/core/errors.hpp"
#include "platform/graphics/plot_helpers.hpp"
#include "tarskel/tarskel_gui.hpp"
#include "tarskel/window_layout.hpp"
#include "ui/error_window.hpp"
#include "ui/program.hpp"
#include "ui/window_entry.hpp"

namespace tarskel {

using namespace std::string_literals;

using platform::Args;
using platform::DispatchEntry;
using platform::Outputs;
using platform::scalar;
using platform::graphics::row;

platform::DispatchTable dispatch_table(TarskelSession& s) {
    // Everything the program can call by name: the plot helpers, then its own functions.
    std::vector<DispatchEntry> available = platform::graphics::plot_helper_entries(s.g);
    available.push_back({"waitbar",
                         [&s](int nargout, const Args& args) {
                             const auto figure = waitbar(s.g, args);
                             return nargout > 0 ? Outputs{scalar(figure)} : Outputs{};
                         },
                         2, 1});
    available.push_back({"tarskel_gui06wait",
                         [&s](int nargout, const Args&) {
                             const auto figure = tarskel_gui06wait(s);
                             return nargout > 0 ? Outputs{scalar(figure)} : Outputs{};
                         },
                         0, 1});
    ui::add_window_entries<TarskelSession>(
        available, s,
        {{"tarskel_gui01", tarskel_gui01}, {"tarskel_gui02", tarskel_gui02}, {"tarskel_gui03", tarskel_gui03},
         {"tarskel_gui04", tarskel_gui04}, {"tarskel_gui05", tarskel_gui05}, {"tarskel_gui06", tarskel_gui06},
         {"tarskel_gui07", tarskel_gui07}, {"tarskel_gui08", tarskel_gui08}, {"tarskel_gui_error", tarskel_gui_error}},
        {{"tarskel_gui02set", tarskel_gui02set}, {"tarskel_gui03set", tarskel_gui03set},
         {"tarskel_gui04set", tarskel_gui04set}, {"tarskel_gui05set", tarskel_gui05set}});
    available.push_back({"tarskel_gui",
                         [&s](int, const Args&) {
                             tarskel_gui(s);
                             return Outputs{};
                         },
                         0, 0});

    return platform::table_in_order(available, {
        "ylabel",           "xlabel",           "title",         "grid",             "waitbar",
        "tarskel_gui08",    "tarskel_gui07",    "tarskel_gui06wait", "tarskel_gui05set", "tarskel_gui06",
        "tarskel_gui04set", "tarskel_gui_error", "tarskel_gui05", "tarskel_gui03set", "tarskel_gui04",
        "tarskel_gui02set", "tarskel_gui03",    "tarskel_gui02", "tarskel_gui01",    "tarskel_gui"});
}

int run_tarskel(platform::graphics::Graphics& g, const platform::graphics::GraphicsStartup& startup) {
    TarskelSession s{Tarskel{}, g};
    const platform::DispatchTable table = dispatch_table(s);
    return ui::run_program(g, table, "tarskel_gui", startup);
}

void tarskel_gui(TarskelSession& s) {
    assign_defaults(s.v);
    for (const auto& line : banner()) platform::console_line(line);
    tarskel_gui01(s, 0);
}

void tarskel_gui01(TarskelSession& s, double call) {
    auto& g = s.g;
    if (call == 0) {
        load_parameter_file(s.v);
        g.set(g.root(), "DefaultUicontrolBackgroundColor", ui::panel());
        const auto figure = g.figure(layout::input_figure("TARSKEL: Welcome", s.v.mat0));
        auto centred = [](const std::string& caption, std::array<double, 4> position, double size) {
            layout::Control text = ui::heading(caption, position);
            text.font->size = size;
            text.alignment = "center";
            return text;
        };
        auto option = [](const std::string& caption, std::array<double, 4> position, const char* callback) {
            return ui::push_button(caption, position, callback);
        };
        ui::build_controls(
            g, figure,
            {ui::frame({20, 170, 380, 130}), ui::frame({20, 20, 380, 130}),
             centred("TARSKEL", {111.75, 248.25, 193.5, 33}, 24),
             option("OPTION 1 - A SINGLE EARTHQUAKE AND A SET OF DAMPING RATIOS ", {39, 99.75, 340.5, 30},
                    "tarskel_gui01(1)"),
             option("OPTION 2 - A SET OF EARTHQUAKES AND A SINGLE DAMPING RATIO ", {40, 40, 340, 30},
                    "tarskel_gui01(2)"),
             centred("Version as of January, 2001", {124.5, 205.5, 167.25, 15}, 9.5),
             centred("160 periods from 0.1 s to 8.05 s", {124.5, 184.5, 167.25, 15}, 9.5),
             centred("Earthquake Response Spectra", {124.5, 227.25, 167.25, 15}, 10)});
        s.v.err = {0};
    } else if (call == 1 || call == 2) {
        s.v.option = {call};
        g.close_current();
        if (call == 1) tarskel_gui02(s, 0);
        else tarskel_gui03(s, 0);
    }
}

void tarskel_gui_error(TarskelSession& s, double call) {
    ui::error_window(s.g, {"TARSKEL: Error", "tarskel_gui_error"}, s.v.err, s.v.mat0, call);
}

}  // namespace tarskel
