// The figure-drawing entries of a build without the figure layer: each keeps its declared
// counts, so calls are checked as they will be, and then says what is missing.
#include "app/zelk_gui.hpp"
#include "platform/core/errors.hpp"

namespace app {

platform::DispatchEntry figure_entry(ZelkSession&, std::string_view name) {
    static constexpr struct {
        std::string_view name;
        int inputs;
        int outputs;
    } declared[] = {{"ylabel", -2, 1}, {"xlabel", -2, 1},    {"title", -2, 1},     {"grid", 1, 0},
                    {"fignumber", 1, 1}, {"button_gui", 3, 0}, {"zelk_gui08", 69, 0}};
    for (const auto& d : declared)
        if (d.name == name)
            return {std::string(name),
                    [n = std::string(name)](int, const platform::Args&) -> platform::Outputs {
                        throw platform::Error(n + ": figures are not available in this build");
                    },
                    d.inputs, d.outputs, 1};
    throw platform::UsageError("zelk_gui: no figure entry named \"" + std::string(name) + "\"");
}

}  // namespace app
