#include "zelk/parameters.hpp"

#include "platform/core/errors.hpp"
#include "platform/core/paths.hpp"
#include "platform/core/text.hpp"
#include "records/catalogue.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numbers>

namespace zelk {
namespace {

using In = engine::RunInputs;

arma::mat row(std::initializer_list<double> values) {
    arma::mat r(1, values.size());
    arma::uword j = 0;
    for (double v : values) r(0, j++) = v;
    return r;
}

double storeys(const Zelk& z) { return z.ndof.is_empty() ? 0 : z.ndof(0); }

// The kinds of entry the windows admit.
Rule whole(double low, double high) { return {.low = low, .high = high, .whole = true}; }
Rule rounded(Rule rule) {
    rule.rounded = true;
    return rule;
}
Rule flag() { return whole(0, 1); }
Rule count() { return rounded(whole(1, 999)); }
Rule node() { return {.low = 1, .whole = true, .upper = storeys}; }
Rule positive() { return {.low = 0, .low_open = true}; }
Rule not_negative() { return {.low = 0}; }
Rule any_number() { return {}; }

// A parameter the windows write: its default, its run position and field, and its rule.
Variable parameter(std::string_view name, arma::mat Zelk::*variable, arma::mat initial, int run, RunField field,
                   Rule rule) {
    return {name, variable, std::move(initial), run, field, rule, true, true};
}

std::vector<Variable> make_register() {
    const double two_pi = 2 * std::numbers::pi;
    std::vector<Variable> r = {
        parameter("ndof", &Zelk::ndof, {20}, 1, &In::ndof, rounded(whole(1, 999))),
        parameter("prop", &Zelk::prop, {2}, 2, &In::prop, whole(1, 5)),
        parameter("constiff", &Zelk::constiff, {3400000}, 3, &In::constiff, positive()),
        parameter("condamp", &Zelk::condamp, {10000}, 4, &In::condamp, not_negative()),
        parameter("conmass", &Zelk::conmass, {1000}, 5, &In::conmass, positive()),
        parameter("kbase", &Zelk::kbase, {3400000}, 6, &In::kbase, positive()),
        parameter("alpha", &Zelk::alpha, {0.017}, 7, &In::alpha, not_negative()),
        parameter("c", &Zelk::c, {}, 8, &In::c, not_negative()),
        parameter("k", &Zelk::k, {}, 9, &In::k, positive()),
        parameter("m", &Zelk::m, {}, 10, &In::m, positive()),
        parameter("tmdamp", &Zelk::tmdamp, {0}, 11, &In::tmdamp, flag()),
        parameter("numtmd", &Zelk::numtmd, {1}, 12, &In::numtmd, count()),
        // The default is ndof's at start-up.
        parameter("nodloc", &Zelk::nodloc, {20}, 13, &In::nodloc, node()),
        parameter("md", &Zelk::md, {1}, 14, &In::md, positive()),
        parameter("kd", &Zelk::kd, {1}, 15, &In::kd, positive()),
        parameter("cd", &Zelk::cd, {1}, 16, &In::cd, not_negative()),
        parameter("typ1", &Zelk::typ1, {1}, 17, &In::typ1, flag()),
        parameter("typ2", &Zelk::typ2, {1}, 18, &In::typ2, flag()),
        parameter("modal", &Zelk::modal, {1}, 19, &In::modal, flag()),
        parameter("nummode", &Zelk::nummode, {4}, 20, &In::nummode,
                  {.low = 1, .whole = true, .upper = modes_limit, .rounded = true}),
        parameter("quake", &Zelk::quake, {1}, 21, &In::quake, flag()),
        parameter("Earthquake", &Zelk::Earthquake, {4}, 22, &In::Earthquake, whole(1, 21)),
        parameter("scale", &Zelk::scale, {1}, 23, &In::scale, any_number()),
        parameter("periodic", &Zelk::periodic, {0}, 24, &In::periodic, flag()),
        parameter("numfreq", &Zelk::numfreq, {2}, 25, &In::numfreq, count()),
        parameter("Tf", &Zelk::Tf, row({1, 2}), 26, &In::Tf, positive()),
        parameter("pmax", &Zelk::pmax, row({1000, 1000}), 27, &In::pmax, any_number()),
        parameter("phase", &Zelk::phase, row({0, 0}), 28, &In::phase,
                  {.low = -two_pi, .high = two_pi, .low_open = true, .high_open = true}),
        parameter("lddistr", &Zelk::lddistr, {3}, 29, &In::lddistr, whole(1, 3)),
        parameter("nod_con", &Zelk::nod_con, {20}, 30, &In::nod_con, rounded(node())),
        parameter("freevib", &Zelk::freevib, {0}, 31, &In::freevib, flag()),
        parameter("control", &Zelk::control, {0}, 32, &In::control, flag()),
        parameter("Riccati", &Zelk::Riccati, {1}, 33, &In::Riccati, flag()),
        parameter("numsingle", &Zelk::numsingle, {1}, 34, &In::numsingle, count()),
        parameter("selfeq", &Zelk::selfeq, {3}, 35, &In::selfeq, count()),
        parameter("maxF", &Zelk::maxF, {10000}, 36, &In::maxF, positive()),
        parameter("singl", &Zelk::singl, {0}, 37, &In::singl, flag()),
        parameter("equ", &Zelk::equ, {1}, 38, &In::equ, flag()),
        parameter("Esingle", &Zelk::Esingle, {20}, 39, &In::Esingle, rounded(node())),
        parameter("Eselfeq", &Zelk::Eselfeq, {{20, 19}, {19, 18}, {18, 17}}, 40, &In::Eselfeq, rounded(node())),
        parameter("wsingle", &Zelk::wsingle, {1}, 41, &In::wsingle, positive()),
        parameter("weq", &Zelk::weq, row({1, 1, 1}), 42, &In::weq, positive()),
        parameter("wr", &Zelk::wr, row({1, 1, 1}), 43, &In::wr, positive()),
        parameter("defweight", &Zelk::defweight, {0}, 44, &In::defweight, flag()),
        parameter("numdefm", &Zelk::numdefm, {3}, 45, &In::numdefm, count()),
        parameter("eldefm", &Zelk::eldefm, row({20, 19, 18}), 46, &In::eldefm, rounded(node())),
        parameter("weight", &Zelk::weight, row({1, 1, 1}), 47, &In::weight, positive()),
        parameter("scale_el", &Zelk::scale_el, {0.02}, 48, &In::scale_el, positive()),
        parameter("wmod", &Zelk::wmod, row({0, 1, 3, 5}), 49, &In::wmod, not_negative()),
        // The default is scale_el's at start-up.
        parameter("scale_v", &Zelk::scale_v, {0.02}, 50, &In::scale_v, not_negative()),
        parameter("scale_vel", &Zelk::scale_vel, {5000000000}, 51, &In::scale_vel, positive()),
        parameter("it", &Zelk::it, {1}, 52, &In::it, flag()),
        parameter("iter", &Zelk::iter, {1}, 53, &In::iter, count()),
        parameter("desmm", &Zelk::desmm, {0.0125}, 54, &In::desmm, not_negative()),
        parameter("dtime", &Zelk::dtime, {0.02}, 55, &In::dtime, positive()),
        parameter("numsteps", &Zelk::numsteps, {4500}, 56, &In::numsteps,
                  {.low = 2, .whole = true, .even = true, .rounded = true}),
        parameter("delay", &Zelk::delay, {0}, 57, &In::delay, {.low = 0, .whole = true, .rounded = true}),
        // Built at start-up after the defaults; the file may replace it, no window writes it.
        {"EQ_data", &Zelk::EQ_data, std::nullopt, 58, &In::EQ_data, std::nullopt, true, false},
    };
    // The switches and handle the run control window sets just before a run.
    const std::pair<std::string_view, std::pair<arma::mat Zelk::*, double In::*>> switches[] = {
        {"fig_modes", {&Zelk::fig_modes, &In::fig_modes}},       {"fig_stiff", {&Zelk::fig_stiff, &In::fig_stiff}},
        {"fig_modal", {&Zelk::fig_modal, &In::fig_modal}},       {"fig_resp", {&Zelk::fig_resp, &In::fig_resp}},
        {"fig_spare1", {&Zelk::fig_spare1, &In::fig_spare1}},    {"fig_modcoord", {&Zelk::fig_modcoord, &In::fig_modcoord}},
        {"fig_force", {&Zelk::fig_force, &In::fig_force}},       {"fig_ground", {&Zelk::fig_ground, &In::fig_ground}},
        {"fig_spare2", {&Zelk::fig_spare2, &In::fig_spare2}},    {"fig_damper", {&Zelk::fig_damper, &In::fig_damper}},
        {"h_guictrl", {&Zelk::h_guictrl, &In::h_guictrl}},
    };
    int position = 59;
    for (const auto& [name, fields] : switches)
        r.push_back({name, fields.first, std::nullopt, position++, fields.second, std::nullopt, false, false});
    // Read from the file only.
    r.push_back({"EQ_string", &Zelk::EQ_string, std::nullopt, 0, {}, std::nullopt, true, false});
    r.push_back({"err", &Zelk::err, std::nullopt, 0, {}, std::nullopt, true, false});
    r.push_back({"mat0", &Zelk::mat0, std::nullopt, 0, {}, std::nullopt, true, false});
    r.push_back({"h_ndof", &Zelk::h_ndof, std::nullopt, 0, {}, std::nullopt, true, false});
    return r;
}

[[noreturn]] void bad_input(const Variable& v, const char* what) {
    throw platform::UsageError("zelk_gui08: input " + std::to_string(v.run) + " (" + std::string(v.name) + ") " + what);
}

// The run's typed copy of one input.
void read_input(const Variable& v, const platform::Value& value, In& in) {
    if (auto table = std::get_if<platform::TextCell In::*>(&v.field)) {
        const auto* cell = std::get_if<platform::TextCell>(&value);
        if (cell == nullptr) bad_input(v, "must be a cell of texts");
        in.**table = *cell;
        return;
    }
    const auto* matrix = std::get_if<arma::mat>(&value);
    if (matrix == nullptr) bad_input(v, "must be a real matrix");
    if (auto number = std::get_if<double In::*>(&v.field)) {
        if (matrix->is_empty()) bad_input(v, "must not be empty");
        in.**number = (*matrix)(0);
    } else if (auto entries = std::get_if<arma::rowvec In::*>(&v.field)) {
        in.**entries = arma::rowvec(matrix->memptr(), matrix->n_elem);
    } else if (auto whole_matrix = std::get_if<arma::mat In::*>(&v.field)) {
        in.**whole_matrix = *matrix;
    }
}

platform::Value value_of(const Variable& v, const Zelk& z) {
    return std::visit([&z](auto member) { return platform::Value(z.*member); }, v.variable);
}

std::vector<const Variable*> run_order() {
    std::vector<const Variable*> order(engine::run_input_count, nullptr);
    for (const Variable& v : register_table())
        if (v.run > 0) order[static_cast<std::size_t>(v.run) - 1] = &v;
    return order;
}

}  // namespace

bool admits(const Rule& rule, double entry, const Zelk& z) {
    const double high = rule.upper ? rule.upper(z) : rule.high;
    if (std::isnan(entry)) return false;
    if (rule.low_open ? !(entry > rule.low) : !(entry >= rule.low)) return false;
    if (rule.high_open ? !(entry < high) : !(entry <= high)) return false;
    if (rule.whole && entry != std::floor(entry)) return false;
    if (rule.even && std::fmod(entry, 2) != 0) return false;
    return true;
}

double rounded_entry(std::string_view name, double typed) {
    return rule_of(name).rounded ? platform::round_half_away(typed) : typed;
}

std::optional<double> accepted_entry(std::string_view name, double typed, const Zelk& z) {
    const double entry = rounded_entry(name, typed);
    if (admits(rule_of(name), entry, z)) return entry;
    return std::nullopt;
}

std::string rule_text(const Rule& rule, const Zelk& z) {
    using platform::num2str;
    const double high = rule.upper ? rule.upper(z) : rule.high;
    const std::string kind = rule.even ? "an even whole number" : rule.whole ? "a whole number" : "a number";
    const bool has_low = std::isfinite(rule.low), has_high = std::isfinite(high);
    if (rule.whole && high == rule.low + 1) return num2str(rule.low) + " or " + num2str(high);
    if (has_low && has_high && !rule.low_open && !rule.high_open)
        return kind + " from " + num2str(rule.low) + " to " + num2str(high);
    std::string text = kind;
    if (has_low) text += (rule.low_open ? " greater than " : " of at least ") + num2str(rule.low);
    if (has_low && has_high) text += " and";
    if (has_high) text += (rule.high_open ? " less than " : " of at most ") + num2str(high);
    return text;
}

const std::vector<Variable>& register_table() {
    static const std::vector<Variable> table = make_register();
    return table;
}

namespace {

const Variable* find_variable(std::string_view name) {
    for (const Variable& v : register_table())
        if (v.name == name) return &v;
    return nullptr;
}

}  // namespace

const Variable& settable_variable(std::string_view name) {
    const Variable* v = find_variable(name);
    if (v == nullptr || !v->settable)
        throw platform::UsageError("unknown parameter \"" + platform::excerpt(name) + "\"");
    return *v;
}

const Variable& variable(std::string_view name) {
    if (const Variable* v = find_variable(name)) return *v;
    throw platform::UsageError("zelk_gui: no program-wide variable named \"" + std::string(name) + "\"");
}

const Rule& rule_of(std::string_view name) {
    const Variable& v = variable(name);
    if (!v.rule) throw platform::UsageError("zelk_gui: the windows do not write \"" + std::string(name) + "\"");
    return *v.rule;
}

double modes_limit(const Zelk& z) {
    const bool dampers = !z.tmdamp.is_empty() && z.tmdamp(0) == 1;
    return storeys(z) + (dampers && !z.numtmd.is_empty() ? z.numtmd(0) : 0.0);
}

void assign_defaults(Zelk& z) {
    for (const Variable& v : register_table())
        if (v.initial) z.*std::get<arma::mat Zelk::*>(v.variable) = *v.initial;
    z.EQ_data = records::with_imported_records(records::eq_data_zelk());
    z.EQ_string = records::eq_string_zelk(z.EQ_data);
}

std::vector<platform::matfile::Binding> parameter_file_bindings(Zelk& z, WelcomeLocals& locals) {
    std::vector<platform::matfile::Binding> bindings;
    for (const Variable& v : register_table()) {
        if (!v.in_file) continue;
        std::visit([&](auto member) { bindings.push_back({std::string(v.name), &(z.*member)}); }, v.variable);
    }
    bindings.push_back({"ans", &locals.ans});
    bindings.push_back({"call", &locals.call});
    bindings.push_back({"h0", &locals.h0});
    bindings.push_back({"h1", &locals.h1});
    std::sort(bindings.begin(), bindings.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return bindings;
}

platform::matfile::ConditionalLoadReport load_parameter_file(Zelk& z, WelcomeLocals& locals) {
    return platform::matfile::load_conditional(platform::beside_program("zelk_gui.mat"),
                                               parameter_file_bindings(z, locals));
}

void set_run_switches(Zelk& z, double control_window) {
    for (arma::mat* on : {&z.fig_modes, &z.fig_stiff, &z.fig_modal, &z.fig_resp})
        *on = {1};
    z.fig_spare1 = {0};
    for (arma::mat* on : {&z.fig_modcoord, &z.fig_force, &z.fig_ground})
        *on = {1};
    z.fig_spare2 = {0};
    z.fig_damper = {1};
    z.h_guictrl = {control_window};
}

std::vector<platform::Value> run_values(const Zelk& z) {
    std::vector<platform::Value> values;
    values.reserve(engine::run_input_count);
    for (const Variable* v : run_order()) values.push_back(value_of(*v, z));
    return values;
}

engine::RunInputs run_inputs(const Zelk& z) {
    In in;
    for (const Variable* v : run_order()) read_input(*v, value_of(*v, z), in);
    return in;
}

engine::RunInputs run_inputs_from_values(const std::vector<platform::Value>& values) {
    if (values.size() != engine::run_input_count)
        throw platform::UsageError("zelk_gui08: expected 69 inputs, got " + std::to_string(values.size()));
    In in;
    const std::vector<const Variable*> order = run_order();
    for (std::size_t p = 0; p < order.size(); ++p) read_input(*order[p], values[p], in);
    return in;
}

void assign(Zelk& z, std::string_view name, std::string_view text) {
    const Variable& target = settable_variable(name);
    const arma::mat value = platform::text_to_matrix(text);
    if (value.is_empty())
        throw platform::UsageError(std::string(name) + "=" + platform::excerpt(text) + ": " +
                                   platform::invalid_entry_message + " (not a number or a matrix of numbers).");
    z.*std::get<arma::mat Zelk::*>(target.variable) = value;
}

}  // namespace zelk
