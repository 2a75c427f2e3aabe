#pragma once
// The dynamically typed value that crosses untyped borders: arguments of calls by name
// through the callback dispatch, and variables of data files. Everywhere else the programs
// use typed fields.
#include <armadillo>
#include <string>
#include <variant>
#include <vector>

namespace platform {

// A two-dimensional array of texts, stored column by column (index (r, c) at r + c*rows).
struct TextCell {
    arma::uword n_rows = 0;
    arma::uword n_cols = 0;
    std::vector<std::string> items;

    TextCell() = default;
    TextCell(arma::uword rows, arma::uword cols) : n_rows(rows), n_cols(cols), items(rows * cols) {}
    // A 1-by-n row of texts.
    static TextCell row(std::vector<std::string> texts);

    std::string& operator()(arma::uword r, arma::uword c) { return items.at(r + c * n_rows); }
    const std::string& operator()(arma::uword r, arma::uword c) const { return items.at(r + c * n_rows); }
    // Linear (column-major) index, as a 1-by-n cell is indexed.
    std::string& operator[](arma::uword i) { return items.at(i); }
    const std::string& operator[](arma::uword i) const { return items.at(i); }
    bool empty() const { return items.empty(); }
    arma::uword n_elem() const { return items.size(); }
    bool operator==(const TextCell&) const = default;
};

// Real matrix, complex matrix, text (a character row), or cell of texts. The default value
// is the empty real matrix, as every program-wide variable starts.
using Value = std::variant<arma::mat, arma::cx_mat, std::string, TextCell>;

// True for the empty real or complex matrix, the empty text and the empty cell.
bool is_empty(const Value& value);

// A short name of the held type for messages: "double", "complex double", "char", "cell".
const char* type_name(const Value& value);

// Rows and columns as a data file would report them (a text of length n is 1-by-n).
std::pair<arma::uword, arma::uword> dimensions(const Value& value);

// Convenience constructors.
inline Value scalar(double x) { return arma::mat(1, 1, arma::fill::value(x)); }

}  // namespace platform
