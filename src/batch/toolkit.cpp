#include "batch/toolkit.hpp"

#include "platform/core/errors.hpp"
#include "platform/core/text.hpp"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <ostream>
#include <system_error>
#include <thread>

namespace batch {
namespace {

std::vector<std::string> items_of(const std::string& text) {
    std::vector<std::string> items;
    std::string current;
    int depth = 0;
    for (char c : text) {
        if (c == '[') ++depth;
        if (c == ']') --depth;
        if ((c == ' ' || c == '\t') && depth <= 0) {
            if (!current.empty()) items.push_back(current);
            current.clear();
            depth = 0;
            continue;
        }
        current += c;
    }
    if (!current.empty()) items.push_back(current);
    return items;
}

bool ends_with(const std::string& text, const std::string& end) {
    return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

CommandLine read_command_line(const std::vector<std::string>& words, const CommandLineForm& form) {
    CommandLine line;
    std::string items;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (w == "--help" || w == "-h") {
            line.help = true;
            continue;
        }
        if (w.rfind("--", 0) == 0) {
            const std::string option = w.substr(0, w.find('='));
            if (std::find(form.folder_options.begin(), form.folder_options.end(), option) == form.folder_options.end())
                throw platform::UsageError("unknown option \"" + platform::excerpt(w) + "\".");
            std::string folder;
            if (option.size() < w.size()) folder = w.substr(option.size() + 1);
            else if (i + 1 < words.size()) folder = words[++i];
            if (folder.empty()) throw platform::UsageError(option + " needs a folder name.");
            if (folder.rfind("--", 0) == 0)
                throw platform::UsageError(option + " needs a folder name, not the option \"" + platform::excerpt(folder) +
                                           "\" (a folder of that name is written ./" + platform::excerpt(folder) + ").");
            line.folders[option] = folder;
            continue;
        }
        if (i == 0 && form.parameter_file && w.find('=') == std::string::npos && ends_with(w, ".mat")) {
            line.parameter_file = w;
            continue;
        }
        items += w + ' ';
    }
    for (const std::string& item : items_of(items)) {
        const auto eq = item.find('=');
        if (eq == std::string::npos)
            throw platform::UsageError("\"" + platform::excerpt(item) + "\" is not of the form NAME=VALUE.");
        if (eq == 0) throw platform::UsageError("\"" + platform::excerpt(item) + "\" names no parameter.");
        line.assignments.emplace_back(item.substr(0, eq), item.substr(eq + 1));
    }
    return line;
}

void prepare_output_folder(const std::filesystem::path& folder, const std::string& option) {
    namespace fs = std::filesystem;
    const std::string named = "cannot write into the " + option + " folder \"" + platform::excerpt(folder.string()) + "\": ";
    std::error_code created, looked;
    fs::create_directories(folder, created);
    if (!fs::is_directory(folder, looked)) {
        if (fs::exists(folder, looked)) throw platform::Error(named + "it is not a folder.");
        throw platform::Error(named + (created ? created.message() : std::string("it cannot be created")) + ".");
    }
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        throw platform::Error(named + std::error_code(errno, std::generic_category()).message() + ".");
}

std::vector<PictureFolder> picture_folders(const CommandLine& line) {
    std::vector<PictureFolder> out;
    for (const std::string& option : picture_options)
        if (const auto given = line.folders.find(option); given != line.folders.end())
            out.push_back({option.substr(2), given->second});
    return out;
}

unsigned usable_threads(unsigned asked) {
    const unsigned machine = std::max(1u, std::thread::hardware_concurrency());
    return asked == 0 ? machine : std::min(asked, machine);
}

bool write_output(std::ostream& out, const std::string& text) {
    out << text << '\n';
    out.flush();
    return static_cast<bool>(out);
}

RecordFiles take_record_files(std::vector<std::pair<std::string, std::string>>& assignments) {
    RecordFiles given;
    bool one = false;
    std::vector<std::pair<std::string, std::string>> rest;
    for (auto& [name, text] : assignments) {
        if (name == "record" || name == "records") {
            if (one || given.several) throw platform::UsageError("record= or records= may be given once.");
            std::string list = text;
            if (name == "records") {
                if (list.size() < 2 || list.front() != '[' || list.back() != ']')
                    throw platform::UsageError("records=" + platform::excerpt(text) + ": give the files as records=[FILE FILE ...].");
                list = list.substr(1, list.size() - 2);
            }
            std::istringstream words(list);
            for (std::string w; words >> w;) {
                if (w.find('\0') != std::string::npos)
                    throw platform::UsageError(name + "=" + platform::excerpt(text) + ": a file name holds a NUL character.");
                given.files.emplace_back(w);
            }
            if (given.files.empty()) throw platform::UsageError(name + "= names no file.");
            if (name == "record" && given.files.size() != 1)
                throw platform::UsageError("record= names one file; several go in records=[FILE FILE ...].");
            (name == "record" ? one : given.several) = true;
        } else if (name == "record_unit") {
            given.options.unit = records::unit_named(text);
            if (!given.options.unit)
                throw platform::UsageError("record_unit=" + platform::excerpt(text) + ": use g, m/s2, cm/s2 (gal) or mm/s2.");
        } else if (name == "record_dt") {
            auto dt = platform::single_number(text);
            if (!dt || !(*dt > 0) || !std::isfinite(*dt))
                throw platform::UsageError("record_dt=" + platform::excerpt(text) + ": give the time step in seconds.");
            if (std::string fault = records::time_step_fault(*dt); !fault.empty())
                throw platform::UsageError("record_dt=" + platform::excerpt(text) + ": " + fault + ".");
            given.options.time_step = *dt;
        } else {
            rest.emplace_back(std::move(name), std::move(text));
        }
    }
    if (given.files.empty() && (given.options.unit || given.options.time_step))
        throw platform::UsageError("record_unit= and record_dt= go with record= or records=.");
    assignments = std::move(rest);
    return given;
}

std::vector<records::ImportedRecord> import_record_files(const RecordFiles& given) {
    std::vector<records::ImportedRecord> out;
    for (const auto& file : given.files) out.push_back(records::import_record(file, given.options));
    return out;
}

records::Record as_record(const records::ImportedRecord& imported, const std::filesystem::path& file, double scale) {
    records::Record r;
    r.file_name = file.filename().string();
    r.variable = file.stem().string();
    r.short_name = file.stem().string();
    r.acceleration = imported.acceleration * scale;
    r.time = arma::regspace(0, double(r.acceleration.n_elem) - 1) * records::catalogue_step;
    r.points = r.acceleration.n_elem;
    return r;
}

void check_scaled_record(const arma::vec& acceleration, const std::string& name) {
    const double peak = acceleration.is_empty() ? 0 : arma::abs(acceleration).max();
    if (!(peak <= records::largest_acceleration)) {
        char text[160];
        std::snprintf(text, sizeof text, " as scaled reaches %.6g m/s², beyond %.6g m/s²", peak, records::largest_acceleration);
        throw platform::NumericError("the record " + name + text + "; the results would not be finite numbers.");
    }
}

}  // namespace batch
