#include "ui/entry.hpp"

#include "platform/core/text.hpp"

namespace ui {

std::optional<double> single_number(std::string_view text) {
    const arma::mat numbers = platform::str2num(text);
    if (numbers.n_elem != 1) return std::nullopt;
    return numbers(0);
}

}  // namespace ui
