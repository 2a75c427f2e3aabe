#include "batch/zelk_batch.hpp"

#include "batch/figure_output.hpp"
#include "batch/toolkit.hpp"
#include "engine/run.hpp"
#include "engine/run_memory.hpp"
#include "platform/core/console.hpp"
#include "platform/core/errors.hpp"
#include "zelk/parameters.hpp"
#include "zelk/window_checks.hpp"

#include <filesystem>

namespace batch {
namespace {

const std::string usage =
    "usage: zelk_batch [PARAMETER_FILE.mat] [name=value ...] [record=FILE [record_unit=U] [record_dt=S]]\n"
    "                  [--csv DIR] [--png DIR] [--pdf DIR] [--svg DIR]\n"
    "       zelk_batch [PARAMETER_FILE.mat] [name=value ...] --runs FILE|- [--jobs N] [--shard K/N] [--figures]\n"
    "       zelk_batch --parameters    (every parameter with its default and allowed values, as JSON)\n"
    "The user's guide: docs/guide/runners.md, parameters.md and studies.md (HTML: cmake --build build\n"
    "--target docs, then build/docs/html/guide/runners.html).";

}  // namespace

Arguments parse_arguments(const std::vector<std::string>& args) {
    try {
        const CommandLine line = read_command_line(args, {.folder_options = {"--csv", "--png", "--pdf", "--svg"}, .parameter_file = true});
        Arguments a;
        if (line.help) throw platform::UsageError("");
        if (line.parameter_file) a.parameter_file = line.parameter_file->string();
        a.assignments = line.assignments;
        a.record = take_record_files(a.assignments);
        if (a.record.several) throw platform::UsageError("zelk_batch runs one record: give record=FILE.");
        if (line.folders.count("--csv")) a.csv_dir = line.folders.at("--csv").string();
        a.pictures = picture_folders(line);
        return a;
    } catch (const platform::UsageError& e) {
        throw platform::UsageError(std::string(e.what()) + (*e.what() ? "\n" : "") + usage);
    }
}

zelk::Zelk batch_parameters(const Arguments& arguments) {
    std::optional<std::filesystem::path> file;
    if (arguments.parameter_file) file = *arguments.parameter_file;
    return zelk::headless_parameters(arguments.assignments, file);
}

engine::RunInputs checked_inputs(const Arguments& arguments) {
    engine::RunInputs inputs = zelk::run_inputs(batch_parameters(arguments));
    if (!arguments.record.files.empty() && inputs.quake != 1)
        throw platform::UsageError("record= needs an earthquake load (Earthquake from 1).");
    engine::check_run_memory(inputs);
    return inputs;
}

engine::RunResult run_result(const Arguments& arguments, const engine::RunPlan& plan) {
    engine::RecordSource read = engine::catalogue_record;
    if (!arguments.record.files.empty()) {
        // One record read for the run, in place of whichever the catalogue number names.
        const auto imported = import_record_files(arguments.record).front();
        read = [imported, file = arguments.record.files.front()](const platform::TextCell&, int, double scale) {
            return as_record(imported, file, scale);
        };
    }
    // A scale factor that carries the record beyond what a record may hold is refused.
    const engine::RecordSource source = [read](const platform::TextCell& eq_data, int number, double scale) {
        records::Record record = read(eq_data, number, scale);
        check_scaled_record(record.acceleration, record.file_name);
        return record;
    };
    return engine::run(plan, source);
}

std::vector<engine::FigureDescription> run_figures(const Arguments& arguments, const engine::RunPlan& plan,
                                                   const PictureRenderer& draw) {
    if (arguments.csv_dir) prepare_output_folder(*arguments.csv_dir, "--csv");
    for (const PictureFolder& p : arguments.pictures) prepare_output_folder(p.folder, "--" + p.format);
    auto figures = engine::result_figures(run_result(arguments, plan));
    if (arguments.csv_dir) write_figures_csv(*arguments.csv_dir, figures);
    if (!arguments.pictures.empty()) draw(arguments.pictures, figures);
    return figures;
}

namespace {

// The arguments read and checked, with what reading them reported; an outcome with a status
// other than status_ok when they are refused.
struct Prepared {
    Outcome out;
    Arguments arguments;
    engine::RunInputs inputs;
};

void prepare(const std::vector<std::string>& args, const PictureRenderer& draw, const platform::ConsoleCapture& console,
             Prepared& p) {
    Outcome& out = p.out;
    try {
        p.arguments = parse_arguments(args);
        if (!p.arguments.pictures.empty() && !draw)
            throw platform::UsageError("--" + p.arguments.pictures.front().format + " is not available in this build");
        p.inputs = checked_inputs(p.arguments);
    } catch (const platform::Error& e) {
        out.status = status_bad_arguments;
        out.error = e.what();
    } catch (const std::bad_alloc&) {
        out.status = status_failed;
        out.error = "there is not enough memory to read the arguments.";
    }
    out.notes = console.lines();
    std::erase(out.notes, out.error);  // a damaged parameter file is reported once, as the error
}

// Runs and hands the console lines and figures to `emit`; failures become the outcome's.
template <class Emit>
void run_and_emit(Prepared& p, const PictureRenderer& draw, const platform::ConsoleCapture& console, Emit&& emit) {
    try {
        const auto figures = run_figures(p.arguments, engine::plan_run(p.inputs), draw);
        emit(console.lines(), figures);
    } catch (const std::bad_alloc&) {
        p.out.status = status_failed;
        p.out.error = "there is not enough memory for the run.";
    } catch (const std::exception& e) {
        p.out.status = status_failed;
        p.out.error = e.what();
    }
}

}  // namespace

Outcome zelk_batch(const std::vector<std::string>& args, const PictureRenderer& draw) {
    // From the start: what loading the parameter file reports belongs to the JSON's console
    // list and to standard error, never to standard output ahead of the JSON.
    platform::ConsoleCapture console;
    Prepared p;
    prepare(args, draw, console, p);
    if (p.out.status != status_ok) return p.out;
    run_and_emit(p, draw, console, [&](const std::vector<std::string>& lines, const auto& figures) {
        p.out.json = run_json(lines, figures).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    });
    return p.out;
}

int zelk_batch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const PictureRenderer& draw) {
    platform::ConsoleCapture console;
    Prepared p;
    prepare(args, draw, console, p);
    bool noted = false;
    const auto report = [&] {
        if (!noted)
            for (const std::string& note : p.out.notes) err << note << '\n';
        noted = true;
        if (!p.out.error.empty()) err << "zelk_batch: " << p.out.error << '\n';
    };
    if (p.out.status != status_ok) {
        report();
        return p.out.status;
    }
    bool written = true;
    run_and_emit(p, draw, console, [&](const std::vector<std::string>& lines, const auto& figures) {
        // The figures are complete before the first character goes out; the notes precede
        // the JSON as they do when the whole document is written at once.
        report();
        written = write_run_json(out, lines, figures);
        out << '\n';
        out.flush();
        written = written && static_cast<bool>(out);
    });
    if (p.out.status != status_ok) {
        report();
        return p.out.status;
    }
    if (!written) {
        err << "zelk_batch: the JSON cannot be written to standard output.\n";
        return status_failed;
    }
    return status_ok;
}

}  // namespace batch
