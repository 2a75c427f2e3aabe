// Program entry, dispatch table, main window function and welcome window of TARSKEL.
#include "ui/error_window.hpp"
#include "platform/core/console.hpp"
#include "platform/core/errors.hpp"
#include "platform/graphics/plot_helpers.hpp"
#include "tarskel/tarskel_gui.hpp"
#include "tarskel/window_layout.hpp"

namespace tarskel {

using namespace std::string_literals;

using platform::Args;
using platform::DispatchEntry;
using platform::Outputs;
using platform::scalar;
using platform::graphics::row;

namespace {

// The `call` argument of a window function reached by name; absent, it matches no action.
double call_of(const std::string& name, const Args& args) {
    if (args.empty()) return arma::datum::nan;
    const auto* m = std::get_if<arma::mat>(&args[0]);
    if (!m || m->n_elem != 1) throw platform::UsageError("The argument of \"" + name + "\" must be one number.");
    return (*m)(0);
}

DispatchEntry window_entry(const std::string& name, TarskelSession& s, void (*window)(TarskelSession&, double)) {
    return {name, [&s, name, window](int, const Args& args) {
                window(s, call_of(name, args));
                return Outputs{};
            },
            1, 0};
}

DispatchEntry set_entry(const std::string& name, TarskelSession& s, void (*set)(TarskelSession&)) {
    return {name, [&s, set](int, const Args&) {
                set(s);
                return Outputs{};
            },
            0, 0};
}

}  // namespace

platform::DispatchTable dispatch_table(TarskelSession& s) {
    platform::DispatchTable table;
    for (const char* helper : {"ylabel", "xlabel", "title", "grid"})
        table.add(platform::graphics::plot_helper_entry(s.g, helper));
    table.add({"waitbar",
               [&s](int nargout, const Args& args) {
                   const auto figure = waitbar(s.g, args);
                   return nargout > 0 ? Outputs{scalar(figure)} : Outputs{};
               },
               2, 1});
    table.add(window_entry("tarskel_gui08", s, tarskel_gui08));
    table.add(window_entry("tarskel_gui07", s, tarskel_gui07));
    table.add({"tarskel_gui06wait",
               [&s](int nargout, const Args&) {
                   const auto figure = tarskel_gui06wait(s);
                   return nargout > 0 ? Outputs{scalar(figure)} : Outputs{};
               },
               0, 1});
    table.add(set_entry("tarskel_gui05set", s, tarskel_gui05set));
    table.add(window_entry("tarskel_gui06", s, tarskel_gui06));
    table.add(set_entry("tarskel_gui04set", s, tarskel_gui04set));
    table.add(window_entry("tarskel_gui_error", s, tarskel_gui_error));
    table.add(window_entry("tarskel_gui05", s, tarskel_gui05));
    table.add(set_entry("tarskel_gui03set", s, tarskel_gui03set));
    table.add(window_entry("tarskel_gui04", s, tarskel_gui04));
    table.add(set_entry("tarskel_gui02set", s, tarskel_gui02set));
    table.add(window_entry("tarskel_gui03", s, tarskel_gui03));
    table.add(window_entry("tarskel_gui02", s, tarskel_gui02));
    table.add(window_entry("tarskel_gui01", s, tarskel_gui01));
    table.add({"tarskel_gui",
               [&s](int, const Args&) {
                   tarskel_gui(s);
                   return Outputs{};
               },
               0, 0});
    return table;
}

int run_tarskel(platform::graphics::Graphics& g, const std::vector<std::string>& words) {
    TarskelSession s{Tarskel{}, g};
    const platform::DispatchTable table = dispatch_table(s);
    g.set_dispatch(&table);
    Args args;
    for (const auto& w : words) args.emplace_back(w);
    try {
        table.call("tarskel_gui", args, 0);
    } catch (const platform::Error& e) {
        platform::console_line(e.what());
        g.set_dispatch(nullptr);
        return 1;
    }
    g.wait_for_figures();
    g.set_dispatch(nullptr);
    return 0;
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
        if (auto current = g.current_figure()) g.close(*current);
        if (call == 1) tarskel_gui02(s, 0);
        else tarskel_gui03(s, 0);
    }
}

void tarskel_gui_error(TarskelSession& s, double call) {
    ui::error_window(s.g, {"TARSKEL: Error", "tarskel_gui_error"}, s.v.err, s.v.mat0, call);
}

}  // namespace tarskel
