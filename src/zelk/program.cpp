// Program entry of zelk_gui, its callback dispatch table and its main window function.
#include "zelk/zelk_gui.hpp"
#include "zelk/parameters.hpp"
#include "engine/dispatch_entries.hpp"
#include "platform/core/console.hpp"
#include "platform/core/errors.hpp"
#include "platform/graphics/plot_helpers.hpp"
#include "riccati/dispatch_entries.hpp"
#include "ui/program.hpp"
#include "ui/window_entry.hpp"
#include "zelk/run_drawing.hpp"

#include <memory>

namespace zelk {

using platform::Args;
using platform::DispatchEntry;
using platform::Outputs;

platform::DispatchTable dispatch_table(ZelkSession& s) {
    // Everything the program can call by name: the layers' tables, then its own functions.
    std::vector<DispatchEntry> available = riccati::dispatch_entries();
    for (auto&& list : {engine::dispatch_entries(), platform::graphics::plot_helper_entries(s.g)})
        available.insert(available.end(), list.begin(), list.end());
    available.push_back(zelk_gui08_entry(s.g));
    ui::add_window_entries<ZelkSession>(
        available, s,
        {{"zelk_gui01", zelk_gui01}, {"zelk_gui02", zelk_gui02}, {"zelk_gui03", zelk_gui03}, {"zelk_gui04", zelk_gui04},
         {"zelk_gui05", zelk_gui05}, {"zelk_gui06", zelk_gui06}, {"zelk_gui07", zelk_gui07},
         {"zelk_gui_error", zelk_gui_error}},
        {{"zelk_gui01set", zelk_gui01set}, {"zelk_gui02set", zelk_gui02set}, {"zelk_gui02disp", zelk_gui02disp},
         {"zelk_gui03set", zelk_gui03set}, {"zelk_gui03disp", zelk_gui03disp}, {"zelk_gui04set", zelk_gui04set},
         {"zelk_gui04disp", zelk_gui04disp}, {"zelk_gui05set", zelk_gui05set}, {"zelk_gui05disp", zelk_gui05disp},
         {"zelk_gui06set", zelk_gui06set}, {"zelk_gui06disp", zelk_gui06disp}});
    // The main window function is the one entry whose count messages name line 2.
    available.push_back({"zelk_gui",
                         [&s](int, const Args&) {
                             zelk_gui(s);
                             return Outputs{};
                         },
                         0, 0, 2});

    return platform::table_in_order(available, {
        "givens",         "schord",         "qzexch",     "qzeig",          "abcdchk",        "ylabel",
        "xlabel",         "title",          "ground",     "grid",           "fignumber",      "dare",
        "care",           "button_gui",     "zelk_gui06set", "zelk_gui06disp", "zelk_gui05set", "zelk_gui05disp",
        "zelk_gui08",     "zelk_gui06",     "zelk_gui05", "zelk_gui04set",  "zelk_gui04disp", "zelk_gui07",
        "zelk_gui04",     "zelk_gui03set",  "zelk_gui03disp", "zelk_gui03", "zelk_gui02set",  "zelk_gui02disp",
        "zelk_gui_error", "zelk_gui02",     "zelk_gui01set", "zelk_gui01",  "zelk_gui"});
}

std::vector<std::string> banner() {
    return {"ZELKARION",
            " ",
            "Version as of January, 2001",
            "Dynamics of shear buildings under earthquakes, harmonic loads and free vibration,",
            "with tuned mass dampers and active control.",
            " ",
            "Closing this window will terminate the program.",
            std::string(51, '-'),
            " "};
}

void zelk_gui(ZelkSession& s) {
    assign_defaults(s.z);  // the defaults, then the record catalogue and its display lines
    for (const std::string& line : banner()) platform::console_line(line);
    zelk_gui01(s, 0);
}

int run_zelk_gui(platform::graphics::Graphics& g, const platform::graphics::GraphicsStartup& startup) {
    // Every program-wide variable starts empty; the session outlives every callback.
    auto session = std::make_unique<ZelkSession>(ZelkSession{Zelk{}, g});
    const platform::DispatchTable table = dispatch_table(*session);
    return ui::run_program(g, table, "zelk_gui", startup);
}

}  // namespace zelk
