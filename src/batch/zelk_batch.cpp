#include "batch/zelk_batch.hpp"

#include "engine/output.hpp"
#include "engine/run.hpp"
#include "platform/core/console.hpp"
#include "platform/core/errors.hpp"
#include "zelk/parameters.hpp"

#include <filesystem>

namespace batch {
namespace {

const std::string usage = "usage: zelk_batch [PARAMETER_FILE.mat] [name=value ...] [--csv DIR] [--png DIR]";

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
    std::optional<std::filesystem::path> file;
    if (arguments.parameter_file) file = *arguments.parameter_file;
    return zelk::headless_parameters(arguments.assignments, file);
}

Outcome zelk_batch(const std::vector<std::string>& args, const PngRenderer& png) {
    Outcome out;
    Arguments arguments;
    engine::RunInputs inputs;
    try {
        arguments = parse_arguments(args);
        if (arguments.png_dir && !png) throw platform::UsageError("--png is not available in this build");
        inputs = zelk::run_inputs(batch_parameters(arguments));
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
