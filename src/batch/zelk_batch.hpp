#pragma once
// The headless run of zelk_gui: parameters from the defaults, a parameter file and
// name=value pairs; the run; its console lines and figures as JSON (and CSV on request).
#include "batch/toolkit.hpp"
#include "engine/figures.hpp"
#include "engine/run.hpp"
#include "zelk/state.hpp"

#include <functional>
#include <ostream>
#include <optional>
#include <string>
#include <vector>

namespace batch {

struct Arguments {
    std::optional<std::string> parameter_file;
    std::vector<std::pair<std::string, std::string>> assignments;  // name=value, in order
    std::optional<std::string> csv_dir;
    std::vector<PictureFolder> pictures;  // --png, --pdf, --svg
    RecordFiles record;  // record=FILE: the earthquake record of this run instead of the catalogue's
};

// Reads the command line. Throws platform::UsageError with the message to show.
Arguments parse_arguments(const std::vector<std::string>& args);

// The parameters of the run: defaults; ndof first with the welcome window's rebuild; the
// parameter file; the assignments in order; the checks of the input windows; every figure
// group on and the reserved switches 0. Throws platform::UsageError for an unknown name, a
// malformed value, a value the windows refuse or a parameter file that is missing, not a
// regular file or damaged.
zelk::Zelk batch_parameters(const Arguments& arguments);

// Draws figure descriptions and writes one picture per figure in each format asked for, into
// that format's folder (provided by the drawing layer).
using PictureRenderer =
    std::function<void(const std::vector<PictureFolder>& folders, const std::vector<engine::FigureDescription>&)>;

// The two halves of a run, for callers that keep their own console capture: the parameters
// with the windows' checks and the memory check (platform::Error: bad arguments), then the run
// of their plan (engine::plan_run) with its CSV and picture outputs (any exception: a failed
// run).
engine::RunInputs checked_inputs(const Arguments& arguments);
std::vector<engine::FigureDescription> run_figures(const Arguments& arguments, const engine::RunPlan& plan,
                                                   const PictureRenderer& draw = nullptr);

// The run of a plan alone, without its figures and output files: with the record file the
// arguments name in place of the catalogue's, and a scaled record that reaches beyond what a
// record may hold refused. What run_figures runs; the Python package takes its peaks from it.
engine::RunResult run_result(const Arguments& arguments, const engine::RunPlan& plan);

struct Outcome {
    int status = 0;                  // 0 success, 1 failed run, 2 bad arguments
    std::string json;                // standard output
    std::vector<std::string> notes;  // for standard error: what reading the parameter file reported
    std::string error;               // the message for standard error
};

// Reads the arguments and runs. Bad arguments (status 2) include values the windows refuse
// and sizes that cannot fit in memory; a failed run (status 1) includes a record that cannot
// be read and an output file that cannot be written. Lines the parameter file's loading
// prints go to `notes` and to the JSON's console list.

Outcome zelk_batch(const std::vector<std::string>& args, const PictureRenderer& draw = nullptr);

// The same run writing as the program does: the notes and the error line ("zelk_batch: "
// and the message) to `err`, then the JSON and a line break to `out` as it is produced, so
// the document never exists whole in memory. A JSON that cannot be written fails the run
// with that message. Returns the status.
int zelk_batch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               const PictureRenderer& draw = nullptr);

}  // namespace batch
