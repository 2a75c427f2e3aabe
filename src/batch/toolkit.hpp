#pragma once
// What both headless runners share: how they read their command line, their exit statuses,
// and numbers in their JSON.
#include "records/import.hpp"
#include "records/record.hpp"

#include <armadillo>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace batch {

// Exit statuses of both runners.
inline constexpr int status_ok = 0;
inline constexpr int status_failed = 1;         // the run or its output could not be completed
inline constexpr int status_bad_arguments = 2;  // nothing was run

// A command line: NAME=VALUE items in the order given, the folder options, --help, and the
// parameter file a runner may take as its first word.
struct CommandLine {
    std::vector<std::pair<std::string, std::string>> assignments;
    std::map<std::string, std::filesystem::path> folders;  // "--csv" -> DIR, ...
    std::optional<std::filesystem::path> parameter_file;
    bool help = false;
};

// What a runner accepts besides NAME=VALUE items.
struct CommandLineForm {
    std::vector<std::string> folder_options;  // each as "--name DIR" or "--name=DIR"
    bool parameter_file = false;              // a first word ending in ".mat"
};

// Reads the words after the program name. Items are split at blanks outside brackets, so a
// bracketed list reads the same whether the shell passed it as one word or several
// ("damp=[0.02 0.05]"). Throws platform::UsageError for an unknown option, a folder option
// without its folder (a next word that is itself an option is no folder: "--csv --png"), an item without a name or without "=", repeating what was given cut to
// a readable length.
CommandLine read_command_line(const std::vector<std::string>& words, const CommandLineForm& form);

// Makes sure the folder an output option names can take files before anything is computed:
// creates it when missing. Throws platform::Error naming the option and the folder when it
// is a file, lies under a file, or cannot be created or written into.
void prepare_output_folder(const std::filesystem::path& folder, const std::string& option);

// The picture options of both runners, "--png", "--pdf", "--svg": one file per figure, in the
// format the option names, into the folder it names.
inline const std::vector<std::string> picture_options{"--png", "--pdf", "--svg"};

// A picture format asked for on the command line and the folder its files go to.
struct PictureFolder {
    std::string format;  // "png", "pdf" or "svg"
    std::filesystem::path folder;
};

// The picture options given on the command line, in the order of picture_options.
std::vector<PictureFolder> picture_folders(const CommandLine& line);

// The number of threads a runner starts for `asked` (0: not given): at most the machine's
// hardware threads, at least one. More than the machine has would only share its cores and
// cost each thread's memory.
unsigned usable_threads(unsigned asked);

// Writes `text` and a line break to `out` and flushes it; false when any of it could not be
// written (a closed pipe, a full device).
bool write_output(std::ostream& out, const std::string& text);

// Import options whose messages ask for the unit and the step in the runners' own words
// (record_unit=, record_dt=).
inline records::ImportOptions runner_import_options() { return {{}, {}, "record_unit=", "record_dt="}; }

// Record files for a one-off run, instead of the catalogue's: record=FILE (one record),
// records=[FILE FILE ...] (several), with record_unit=g|m/s2|gal and record_dt=S for files
// that do not state them.
struct RecordFiles {
    std::vector<std::filesystem::path> files;
    bool several = false;  // given as records=[...]
    records::ImportOptions options = runner_import_options();
};

// Takes those items out of `assignments`. Throws platform::UsageError for an empty list, a
// unit or step that cannot be read, or both record= and records=.
RecordFiles take_record_files(std::vector<std::pair<std::string, std::string>>& assignments);

// Reads every file (records::ImportError for one that cannot be read).
std::vector<records::ImportedRecord> import_record_files(const RecordFiles& given);

// An imported record as the runs read records: every sample, scaled, named after its file.
records::Record as_record(const records::ImportedRecord& imported, const std::filesystem::path& file, double scale);

// Refuses (platform::NumericError) a record whose samples, as scaled for a run, reach beyond
// records::largest_acceleration, where the results would no longer be finite numbers.
void check_scaled_record(const arma::vec& acceleration, const std::string& name);

// Numbers as JSON keeps them: full precision, NaN and infinities as null.
template <class Json = nlohmann::json>
Json json_number(double x) {
    return std::isfinite(x) ? Json(x) : Json(nullptr);
}
template <class Json = nlohmann::json>
Json json_numbers(const arma::mat& values) {
    Json list = Json::array();
    for (double x : values) list.push_back(json_number<Json>(x));
    return list;
}

}  // namespace batch
