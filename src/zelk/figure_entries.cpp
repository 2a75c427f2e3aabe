// The figure-drawing entries of zelk_gui's table: the plot helpers and the run.
#include "zelk/zelk_gui.hpp"
#include "zelk/run_drawing.hpp"
#include "platform/graphics/plot_helpers.hpp"

namespace zelk {

platform::DispatchEntry figure_entry(ZelkSession& s, std::string_view name) {
    if (name == "zelk_gui08") return zelk_gui08_entry(s.g);
    return platform::graphics::plot_helper_entry(s.g, name);
}

}  // namespace zelk
