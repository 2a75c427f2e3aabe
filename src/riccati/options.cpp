#include "riccati/riccati.hpp"

namespace riccati {

void apply_option_text(Options& options, std::string_view option_text) {
    if (option_text.empty()) return;
    const char first = option_text.front();
    options.report = first != 'E';
    options.implicit = first == 'i' || first == 'I';
}

}  // namespace riccati
