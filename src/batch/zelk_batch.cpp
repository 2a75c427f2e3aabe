#include "batch/zelk_batch.hpp"

#include "engine/output.hpp"
#include "engine/run.hpp"
#include "platform/core/console.hpp"
#include "platform/core/errors.hpp"
#include "platform/core/matfile.hpp"
#include "platform/core/text.hpp"

#include <filesystem>

namespace batch {
namespace {

const std::string usage = "usage: zelk_batch [PARAMETER_FILE.mat] [name=value ...] [--csv DIR] [--png DIR]";

// Names that the command line may set: the parameters the input windows store (the locals
// of the welcome window function, the catalogue, the error flag and handles are not).
bool settable(const std::string& name) {
    static const char* const excluded[] = {"ans", "call", "h0", "h1", "EQ_data", "EQ_string", "err", "h_ndof", "mat0"};
    for (const char* e : excluded) {
        if (name == e) return false;
    }
    return true;
}

arma::mat* find_parameter(std::vector<platform::matfile::Binding>& bindings, const std::string& name) {
    if (!settable(name)) return nullptr;
    for (auto& b : bindings) {
        if (b.name != name) continue;
        if (auto* target = std::get_if<arma::mat*>(&b.target)) return *target;
    }
    return nullptr;
}

arma::mat parse_value(const std::string& name, const std::string& text) {
    const arma::mat value = platform::text_to_matrix(text);
    if (value.is_empty()) throw platform::UsageError("malformed value for " + name + ": \"" + text + "\"");
    return value;
}

double scalar(const arma::mat& m) { return m.is_empty() ? 0.0 : m(0); }

arma::mat number(double x) { return arma::mat(1, 1, arma::fill::value(x)); }

}  // namespace

Arguments parse_arguments(const std::vector<std::string>& args) {
    Arguments a;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--csv" || arg == "--png") {
            if (i + 1 >= args.size()) throw platform::UsageError(arg + " needs a folder\n" + usage);
            (arg == "--csv" ? a.csv_dir : a.png_dir) = args[++i];
            continue;
        }
        if (arg.rfind("--", 0) == 0) throw platform::UsageError("unknown option " + arg + "\n" + usage);
        const std::size_t eq = arg.find('=');
        if (eq != std::string::npos) {
            if (eq == 0) throw platform::UsageError("missing name in \"" + arg + "\"\n" + usage);
            a.assignments.emplace_back(arg.substr(0, eq), arg.substr(eq + 1));
            continue;
        }
        if (i == 0 && arg.size() > 4 && arg.substr(arg.size() - 4) == ".mat") {
            a.parameter_file = arg;
            continue;
        }
        throw platform::UsageError("unexpected argument \"" + arg + "\"\n" + usage);
    }
    return a;
}

zelk::Zelk batch_parameters(const Arguments& arguments) {
    zelk::Zelk z;
    zelk::WelcomeLocals locals;
    zelk::assign_defaults(z);
    auto bindings = zelk::parameter_file_bindings(z, locals);

    for (const auto& [name, text] : arguments.assignments) {
        if (find_parameter(bindings, name) == nullptr) throw platform::UsageError("unknown parameter \"" + name + "\"");
    }
    for (const auto& [name, text] : arguments.assignments) {
        if (name == "ndof") z.ndof = parse_value(name, text);
    }
    zelk::rebuild_derived_rows(z);

    if (arguments.parameter_file) {
        const std::filesystem::path file = *arguments.parameter_file;
        if (!std::filesystem::exists(file)) throw platform::UsageError("no parameter file " + file.string());
        const auto report = platform::matfile::load_conditional(file, bindings);
        if (!report.error.empty()) throw platform::UsageError(report.error);
    }
    for (const auto& [name, text] : arguments.assignments) *find_parameter(bindings, name) = parse_value(name, text);

    // The rules the input windows enforce before a run can start.
    if (scalar(z.typ1) == 0) z.modal = number(0);
    const double modes_limit = scalar(z.ndof) + (scalar(z.tmdamp) == 1 ? scalar(z.numtmd) : 0.0);
    if (scalar(z.nummode) > modes_limit) z.nummode = number(modes_limit);

    for (arma::mat* flag : {&z.fig_modes, &z.fig_stiff, &z.fig_modal, &z.fig_resp, &z.fig_modcoord, &z.fig_force,
                            &z.fig_ground, &z.fig_damper}) {
        *flag = number(1);
    }
    z.fig_spare1 = number(0);
    z.fig_spare2 = number(0);
    z.h_guictrl = number(0);
    return z;
}

Outcome zelk_batch(const std::vector<std::string>& args, const PngRenderer& png) {
    Outcome out;
    Arguments arguments;
    engine::RunInputs inputs;
    try {
        arguments = parse_arguments(args);
        if (arguments.png_dir && !png) throw platform::UsageError("--png is not available in this build");
        inputs = engine::from_values(zelk::run_inputs(batch_parameters(arguments)));
    } catch (const platform::Error& e) {
        out.status = 2;
        out.error = e.what();
        return out;
    }
    platform::ConsoleCapture console;
    try {
        const engine::RunResult result = engine::run(inputs);
        const auto figures = engine::result_figures(result);
        if (arguments.csv_dir) engine::write_csv(*arguments.csv_dir, figures);
        if (arguments.png_dir) png(*arguments.png_dir, figures);
        out.json = engine::run_json(console.lines(), figures).dump();
    } catch (const std::exception& e) {
        out.status = 1;
        out.error = e.what();
    }
    return out;
}

}  // namespace batch
