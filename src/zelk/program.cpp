// Program entry of zelk_gui, its callback dispatch table and its main window function.
#include "zelk/zelk_gui.hpp"
#include "zelk/parameters.hpp"
#include "engine/dispatch_entries.hpp"
#include "platform/core/console.hpp"
#include "platform/core/errors.hpp"
#include "riccati/dispatch_entries.hpp"

#include <limits>
#include <memory>

namespace zelk {

using platform::Args;
using platform::DispatchEntry;
using platform::Outputs;

namespace {

// The `call` a window function receives through the table. Absent, it matches no action.
double call_argument(const std::string& name, const Args& args) {
    if (args.empty()) return std::numeric_limits<double>::quiet_NaN();
    const auto* m = std::get_if<arma::mat>(&args[0]);
    if (!m) throw platform::UsageError("The input of \"" + name + "\" must be a number.");
    if (m->is_empty()) return std::numeric_limits<double>::quiet_NaN();
    if (m->n_elem != 1) throw platform::UsageError("The input of \"" + name + "\" must be one number.");
    return (*m)(0);
}

DispatchEntry window_entry(const char* name, ZelkSession& s, void (*window)(ZelkSession&, double)) {
    return {name,
            [&s, window, n = std::string(name)](int, const Args& args) {
                window(s, call_argument(n, args));
                return Outputs{};
            },
            1, 0, 1};
}

DispatchEntry companion_entry(const char* name, ZelkSession& s, void (*companion)(ZelkSession&)) {
    return {name,
            [&s, companion](int, const Args&) {
                companion(s);
                return Outputs{};
            },
            0, 0, 1};
}

}  // namespace

void unavailable(std::string_view name) {
    throw platform::Error(std::string(name) + ": this window is not available in this build");
}

platform::DispatchTable dispatch_table(ZelkSession& s) {
    platform::DispatchTable t;
    t.add(riccati::dispatch_entry("givens"));
    t.add(riccati::dispatch_entry("schord"));
    t.add(riccati::dispatch_entry("qzexch"));
    t.add(riccati::dispatch_entry("qzeig"));
    t.add(riccati::dispatch_entry("abcdchk"));
    t.add(figure_entry(s, "ylabel"));
    t.add(figure_entry(s, "xlabel"));
    t.add(figure_entry(s, "title"));
    t.add({"ground", engine::ground_entry, engine::ground_inputs, engine::ground_outputs, 1});
    t.add(figure_entry(s, "grid"));
    t.add(figure_entry(s, "fignumber"));
    t.add(riccati::dispatch_entry("dare"));
    t.add(riccati::dispatch_entry("care"));
    t.add(figure_entry(s, "button_gui"));
    t.add(companion_entry("zelk_gui06set", s, zelk_gui06set));
    t.add(companion_entry("zelk_gui06disp", s, zelk_gui06disp));
    t.add(companion_entry("zelk_gui05set", s, zelk_gui05set));
    t.add(companion_entry("zelk_gui05disp", s, zelk_gui05disp));
    t.add(figure_entry(s, "zelk_gui08"));
    t.add(window_entry("zelk_gui06", s, zelk_gui06));
    t.add(window_entry("zelk_gui05", s, zelk_gui05));
    t.add(companion_entry("zelk_gui04set", s, zelk_gui04set));
    t.add(companion_entry("zelk_gui04disp", s, zelk_gui04disp));
    t.add(window_entry("zelk_gui07", s, zelk_gui07));
    t.add(window_entry("zelk_gui04", s, zelk_gui04));
    t.add(companion_entry("zelk_gui03set", s, zelk_gui03set));
    t.add(companion_entry("zelk_gui03disp", s, zelk_gui03disp));
    t.add(window_entry("zelk_gui03", s, zelk_gui03));
    t.add(companion_entry("zelk_gui02set", s, zelk_gui02set));
    t.add(companion_entry("zelk_gui02disp", s, zelk_gui02disp));
    t.add(window_entry("zelk_gui_error", s, zelk_gui_error));
    t.add(window_entry("zelk_gui02", s, zelk_gui02));
    t.add(companion_entry("zelk_gui01set", s, zelk_gui01set));
    t.add(window_entry("zelk_gui01", s, zelk_gui01));
    t.add({"zelk_gui",
           [&s](int, const Args&) {
               zelk_gui(s);
               return Outputs{};
           },
           0, 0, 2});
    return t;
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

int run_zelk_gui(platform::graphics::Graphics& g, const GraphicsStartup& startup) {
    // Every program-wide variable starts empty; the session outlives every callback.
    auto session = std::make_unique<ZelkSession>(ZelkSession{Zelk{}, g});
    const platform::DispatchTable table = dispatch_table(*session);
    g.set_dispatch(&table);
    struct Shutdown {
        platform::graphics::Graphics& g;
        const GraphicsStartup& startup;
        bool initialised = false;
        ~Shutdown() {
            if (initialised && startup.terminate) startup.terminate();
            g.set_dispatch(nullptr);
        }
    } shutdown{g, startup};

    std::vector<std::string> words;
    if (startup.initialise) words = startup.initialise();
    shutdown.initialised = true;

    Args inputs(words.begin(), words.end());
    try {
        table.call("zelk_gui", inputs, 0);
    } catch (const platform::Error& e) {
        // A start that failed must not report success; no window is left open.
        platform::console_line(e.what());
        for (auto f : g.figures()) g.close(f);
        return 1;
    }
    g.wait_for_figures();
    return 0;
}

}  // namespace zelk
