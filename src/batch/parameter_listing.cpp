#include "batch/parameter_listing.hpp"

#include "zelk/parameters.hpp"
#include "zelk/state.hpp"
#include "zelk/window_rules.hpp"

#include <string>

namespace batch {
namespace {

nlohmann::json rows_of(const arma::mat& m) {
    nlohmann::json rows = nlohmann::json::array();
    for (arma::uword i = 0; i < m.n_rows; ++i) {
        nlohmann::json row = nlohmann::json::array();
        for (arma::uword j = 0; j < m.n_cols; ++j) row.push_back(m(i, j));
        rows.push_back(std::move(row));
    }
    return rows;
}

nlohmann::json window_of(std::string_view name) {
    for (const zelk::WindowRules& w : zelk::input_window_rules())
        for (const zelk::Row& row : w.rows)
            if (row.name == name) return std::string(w.window);
    return nullptr;
}

}  // namespace

nlohmann::json parameter_listing() {
    zelk::Zelk defaults;
    zelk::assign_defaults(defaults);
    nlohmann::json out = nlohmann::json::array();
    for (const zelk::Variable& v : zelk::register_table()) {
        if (!v.settable) continue;
        nlohmann::json p;
        p["name"] = std::string(v.name);
        p["window"] = window_of(v.name);
        p["default"] = v.initial ? rows_of(*v.initial) : nlohmann::json(nullptr);
        p["rule"] = v.rule ? nlohmann::json(zelk::rule_text(*v.rule, defaults)) : nlohmann::json(nullptr);
        p["bound_follows"] = nullptr;
        if (v.rule && v.rule->upper)
            p["bound_follows"] = v.rule->upper == &zelk::modes_limit ? "storeys and dampers" : "storeys";
        p["rounded"] = v.rule && v.rule->rounded;
        p["run_input"] = v.run;
        p["parameter_file"] = v.in_file;
        p["settable"] = v.settable;
        out.push_back(std::move(p));
    }
    return out;
}

}  // namespace batch
