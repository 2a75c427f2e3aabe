#include "platform/core/value.hpp"

namespace platform {

TextCell TextCell::row(std::vector<std::string> texts) {
    TextCell cell;
    cell.n_rows = texts.empty() ? 0 : 1;
    cell.n_cols = texts.size();
    cell.items = std::move(texts);
    return cell;
}

bool is_empty(const Value& value) {
    return std::visit(
        [](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, TextCell>) return v.empty();
            else if constexpr (std::is_same_v<T, std::string>) return v.empty();
            else return v.is_empty();
        },
        value);
}

const char* type_name(const Value& value) {
    switch (value.index()) {
        case 0: return "double";
        case 1: return "complex double";
        case 2: return "char";
        default: return "cell";
    }
}

std::pair<arma::uword, arma::uword> dimensions(const Value& value) {
    return std::visit(
        [](const auto& v) -> std::pair<arma::uword, arma::uword> {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::string>) return {v.empty() ? 0 : 1, v.size()};
            else return {v.n_rows, v.n_cols};
        },
        value);
}

}  // namespace platform
