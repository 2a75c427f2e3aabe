#include "zelk/window_checks.hpp"

#include "platform/core/errors.hpp"
#include "platform/core/text.hpp"
#include "zelk/parameters.hpp"

#include <algorithm>
#include <set>

namespace zelk {
namespace {

bool holds(const arma::mat& parameter, double value) { return parameter.n_elem == 1 && parameter(0) == value; }

class WindowChain {
public:
    WindowChain(Zelk& z, const ValueSources& sources) : z_(z), sources_(sources) {}

    void welcome() { entries("ndof"); }

    void walk() {
        welcome();
        system_properties();
        analysis_type();
        // Without a time history analysis the analysis type window leads straight on to the
        // run control window.
        if (holds(z_.typ2, 1)) {
            loading();
            control();
            time_history_data();
        }
        // A value given on the command line is an entry typed into its box: the box's check
        // applies even where the windows would not show it.
        for (const auto& [name, text] : sources_.assignments)
            if (!checked_.count(name) && variable(name).rule) entries(name);
    }

private:
    [[noreturn]] void refuse(const std::string& origin, const std::string& why) const {
        throw platform::UsageError(origin + ": " + platform::invalid_entry_message + " (" + why + ").");
    }

    bool given(std::string_view name) const {
        return std::any_of(sources_.assignments.begin(), sources_.assignments.end(),
                           [&](const auto& a) { return a.first == name; });
    }

    arma::mat& values(std::string_view name) { return z_.*std::get<arma::mat Zelk::*>(variable(name).variable); }

    // Every entry of a parameter as its window reads it: by the parameter's rule, rounded where
    // the rule rounds; one number where the window has one box.
    void entries(std::string_view name) {
        checked_.insert(std::string(name));
        const Variable& v = variable(name);
        const Rule& rule = rule_of(name);
        arma::mat& x = values(name);
        const std::string origin = value_origin(z_, sources_, name);
        const std::string what = rule_text(rule, z_);
        if (std::holds_alternative<double engine::RunInputs::*>(v.field)) {
            if (x.n_elem != 1) refuse(origin, std::string(name) + " must be one number, " + what);
            const auto entry = accepted_entry(name, x(0), z_);
            if (!entry) refuse(origin, std::string(name) + " must be " + what);
            x(0) = *entry;
            return;
        }
        for (arma::uword i = 0; i < x.n_elem; ++i) {
            const auto entry = accepted_entry(name, x(i), z_);
            if (!entry)
                refuse(origin, "every entry of " + std::string(name) + " must be " + what + "; entry " +
                                   std::to_string(i + 1) + " is " + platform::num2str(x(i)));
            x(i) = *entry;
        }
    }

    // A per-storey row of a property model, read box by box for storeys 1 to ndof.
    void storey_row(const std::string& name) {
        const double storeys = z_.ndof(0);
        if (static_cast<double>(values(name).n_elem) < storeys) {
            std::string why = name;
            why += " must hold one value per storey, ";
            why += platform::num2str(storeys);
            why += " values";
            refuse(value_origin(z_, sources_, name), why);
        }
        entries(name);
    }

    // A count, the rows it counts fitted to it as the window fits them, then those rows.
    void counted(std::string_view count, std::initializer_list<std::string_view> rows) {
        entries(count);
        fit_counted_rows(z_, count);
        for (std::string_view row : rows) entries(row);
    }

    void system_properties() {
        entries("prop");
        const double prop = z_.prop(0);
        if (prop <= 3) entries("conmass");
        else storey_row("m");
        if (prop == 1) entries("constiff");
        if (prop == 2 || prop == 3) entries("kbase");
        if (prop >= 4) storey_row("k");
        if (prop <= 2) entries("condamp");
        if (prop == 3 || prop == 4) entries("alpha");
        if (prop == 5) storey_row("c");
        entries("tmdamp");
        if (holds(z_.tmdamp, 1)) counted("numtmd", {"nodloc", "md", "kd", "cd"});
        // The number of modes never exceeds the degrees of freedom when it comes to be entered.
        if (!given("nummode")) lower_nummode(z_, modes_limit(z_));
    }

    void analysis_type() {
        for (const char* name : {"typ1", "typ2", "modal"}) entries(name);
        if (holds(z_.typ1, 0)) z_.modal = {0};  // the modal formulation is built on the modes
        entries("nummode");
        if (holds(z_.typ1, 0) && holds(z_.typ2, 0))
            refuse(value_origin(z_, sources_, "typ1") + " and " + value_origin(z_, sources_, "typ2"),
                   "the eigenvalue analysis (typ1), the time history analysis (typ2) or both must be selected");
    }

    void loading() {
        for (const char* name : {"quake", "periodic", "freevib"}) entries(name);
        if (holds(z_.quake, 1)) {
            entries("Earthquake");
            entries("scale");
        }
        if (holds(z_.periodic, 1)) {
            counted("numfreq", {"pmax", "Tf", "phase"});
            entries("lddistr");
            if (holds(z_.lddistr, 3)) entries("nod_con");
        }
        if (holds(z_.quake, 0) && holds(z_.periodic, 0) && holds(z_.freevib, 0))
            refuse(value_origin(z_, sources_, "quake") + ", " + value_origin(z_, sources_, "periodic") + " and " +
                       value_origin(z_, sources_, "freevib"),
                   "a time history analysis needs a load: quake, periodic or freevib must be 1");
    }

    void control() {
        entries("control");
        if (!holds(z_.control, 1)) return;
        for (const char* name : {"Riccati", "maxF", "singl", "equ"}) entries(name);
        if (holds(z_.singl, 1)) counted("numsingle", {"Esingle", "wsingle"});
        if (holds(z_.equ, 1)) {
            if (z_.Eselfeq.n_cols != 2)
                refuse(value_origin(z_, sources_, "Eselfeq"), "Eselfeq must hold one pair of nodes per row");
            counted("selfeq", {"Eselfeq", "weq"});
        }
        entries("defweight");
        if (holds(z_.defweight, 0)) {
            if (holds(z_.modal, 1)) counted("nummode", {"wmod"});
            else entries(holds(z_.typ1, 1) ? "scale_v" : "scale_vel");
        } else {
            counted("numdefm", {"eldefm", "weight"});
            entries("scale_el");
        }
        if (holds(z_.singl, 0) && holds(z_.equ, 0))
            refuse(value_origin(z_, sources_, "singl") + " and " + value_origin(z_, sources_, "equ"),
                   "active control needs single forces (singl), force pairs (equ) or both");
    }

    void time_history_data() {
        entries("it");
        if (holds(z_.it, 1)) entries("iter");
        entries("desmm");
        // Every earthquake record is sampled at 0.02 s: a record load fixes the time step
        // without reading the box (a step given all the same is still checked).
        if (holds(z_.quake, 0) || given("dtime")) entries("dtime");
        if (!holds(z_.quake, 0)) z_.dtime = {0.02};
        entries("numsteps");
        if (holds(z_.control, 1)) entries("delay");
    }

    Zelk& z_;
    const ValueSources& sources_;
    std::set<std::string, std::less<>> checked_;
};

}  // namespace

std::string value_origin(const Zelk& z, const ValueSources& sources, std::string_view name) {
    for (auto a = sources.assignments.rbegin(); a != sources.assignments.rend(); ++a)
        if (a->first == name) return a->first + "=" + platform::excerpt(a->second);
    const auto& value = z.*std::get<arma::mat Zelk::*>(variable(name).variable);
    std::string text = std::string(name) + " = " + platform::excerpt(value.is_empty() ? "[]" : platform::num2str(value));
    if (sources.parameter_file &&
        std::find(sources.from_file.begin(), sources.from_file.end(), name) != sources.from_file.end())
        text += " from the parameter file \"" + platform::excerpt(sources.parameter_file->string()) + "\"";
    return text;
}

void check_welcome_entry(Zelk& z, const ValueSources& sources) { WindowChain(z, sources).welcome(); }

void check_as_the_windows(Zelk& z, const ValueSources& sources) { WindowChain(z, sources).walk(); }

}  // namespace zelk
