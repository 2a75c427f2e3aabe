#include "ui/program.hpp"

#include "platform/core/console.hpp"
#include "platform/core/errors.hpp"

namespace ui {

int run_program(platform::graphics::Graphics& g, const platform::DispatchTable& table,
                const std::string& main_function, const GraphicsStartup& startup) {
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

    const platform::Args inputs(words.begin(), words.end());
    try {
        table.call(main_function, inputs, 0);
    } catch (const platform::Error& e) {
        // A start that failed must not report success; no window is left open.
        platform::console_line(e.what());
        for (auto f : g.figures()) g.close(f);
        return 1;
    }
    g.wait_for_figures();
    return 0;
}

}  // namespace ui
