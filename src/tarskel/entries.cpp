/*
 * Checks entered values and passes on only those in range; a refused value gives nullopt or false,
 * not an exception.
 */
#include "tarskel/entries.hpp"

#include "platform/core/text.hpp"

#include <cmath>

namespace tarskel {

std::optional<double> finite_number(std::string_view text) {
    const std::optional<double> x = platform::single_number(text);
    return x && std::isfinite(*x) ? x : std::nullopt;
}

std::optional<double> damping_ratio(double value) {
    // Both ends are accepted; NaN fails the comparisons and is refused.
    if (value >= 0 && value <= 1) return value;
    return std::nullopt;
}

std::optional<double> damping_ratio_count(double value) {
    // Rounded before the range test: 0.5 becomes 1 and passes, 0.4 becomes 0 and fails.
    const double n = platform::round_half_away(value);
    if (n >= 1 && n <= max_damping_ratios) return n;
    return std::nullopt;
}

bool is_record(double r, const platform::TextCell& eq_data) {
    // With 5 rows, r may be 1 to 4.
    return r >= 1 && r == std::floor(r) && r + 1 <= static_cast<double>(eq_data.n_rows);
}

}  // namespace tarskel
