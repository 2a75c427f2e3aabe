// care_solve: one continuous algebraic Riccati equation solved by the library's care, for the
// verification cases that hold its answer against a closed form. Reads from standard input
//   {"A": [[...], ...], "B": [[...], ...], "Q": [[...], ...], "R": [[...], ...]}
// (rows of numbers) and writes {"X": rows, "G": rows, "L": [[re, im], ...], "warned": bool,
// "error_estimate": number}. Bad input exits with status 2 and the reason on standard error.
#include "riccati/riccati.hpp"

#include <nlohmann/json.hpp>

#include <exception>
#include <iostream>

namespace {

arma::mat matrix(const nlohmann::json& rows, const char* name) {
    if (!rows.is_array() || rows.empty() || !rows[0].is_array()) throw std::runtime_error(std::string(name) + " must be a list of rows");
    arma::mat M(rows.size(), rows[0].size());
    for (arma::uword i = 0; i < M.n_rows; ++i) {
        if (rows[i].size() != M.n_cols) throw std::runtime_error(std::string(name) + ": rows of different lengths");
        for (arma::uword j = 0; j < M.n_cols; ++j) M(i, j) = rows[i][j].get<double>();
    }
    return M;
}

nlohmann::json rows(const arma::mat& M) {
    nlohmann::json out = nlohmann::json::array();
    for (arma::uword i = 0; i < M.n_rows; ++i) {
        nlohmann::json row = nlohmann::json::array();
        for (arma::uword j = 0; j < M.n_cols; ++j) row.push_back(M(i, j));
        out.push_back(row);
    }
    return out;
}

}  // namespace

int main() {
    try {
        const nlohmann::json in = nlohmann::json::parse(std::cin);
        riccati::Options options;
        options.R = matrix(in.at("R"), "R");
        const riccati::Result r = riccati::care(matrix(in.at("A"), "A"), matrix(in.at("B"), "B"), matrix(in.at("Q"), "Q"), options);
        nlohmann::json L = nlohmann::json::array();
        for (const auto& l : r.L) L.push_back({l.real(), l.imag()});
        std::cout << nlohmann::json{{"X", rows(r.X)}, {"G", rows(r.G)}, {"L", L}, {"warned", r.warned},
                                    {"error_estimate", r.error_estimate}}.dump()
                  << '\n';
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "care_solve: " << e.what() << '\n';
        return 2;
    }
}
