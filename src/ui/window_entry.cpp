#include "ui/window_entry.hpp"

#include "platform/core/errors.hpp"

#include <limits>

namespace ui {

double call_argument(const std::string& name, const platform::Args& args) {
    if (args.empty()) return std::numeric_limits<double>::quiet_NaN();
    const auto* m = std::get_if<arma::mat>(&args[0]);
    if (!m) throw platform::UsageError("The input of \"" + name + "\" must be a number.");
    if (m->is_empty()) return std::numeric_limits<double>::quiet_NaN();
    if (m->n_elem != 1) throw platform::UsageError("The input of \"" + name + "\" must be one number.");
    return (*m)(0);
}

platform::DispatchEntry window_entry(const std::string& name, std::function<void(double call)> window) {
    return {name,
            [name, window = std::move(window)](int, const platform::Args& args) {
                window(call_argument(name, args));
                return platform::Outputs{};
            },
            1, 0};
}

platform::DispatchEntry companion_entry(const std::string& name, std::function<void()> companion) {
    return {name,
            [companion = std::move(companion)](int, const platform::Args&) {
                companion();
                return platform::Outputs{};
            },
            0, 0};
}

}  // namespace ui
