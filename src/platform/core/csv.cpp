#include "platform/core/csv.hpp"

#include "platform/core/errors.hpp"
#include "platform/core/files.hpp"

#include <charconv>
#include <cmath>
#include <fstream>

namespace platform {

std::string csv_field(std::string_view text) {
    if (text.find_first_of(",\"\n\r") == std::string_view::npos) return std::string(text);
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::string csv_number(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Inf" : "-Inf";
    char buffer[32];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, end);
}

void append_plotted_line(std::string& csv, int axes, int line, std::string_view label, const arma::mat& x,
                         const arma::mat& y) {
    const std::string_view shown = label.substr(0, label.find_last_not_of(' ') + 1);
    const std::string prefix = std::to_string(axes) + ',' + std::to_string(line) + ',' + csv_field(shown) + ',';
    for (arma::uword i = 0; i < std::min(x.n_elem, y.n_elem); ++i)
        csv += prefix + csv_number(x(i)) + ',' + csv_number(y(i)) + '\n';
}

void write_text_file(const std::filesystem::path& file, std::string_view content) {
    write_file_replacing(file, content);
}

}  // namespace platform
