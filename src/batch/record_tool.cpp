#include "batch/record_tool.hpp"

#include "batch/toolkit.hpp"
#include "platform/core/errors.hpp"
#include "platform/core/matfile.hpp"
#include "platform/core/paths.hpp"
#include "records/catalogue.hpp"
#include "records/import.hpp"

#include <cstdio>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <sstream>

namespace batch {
namespace {

// The files this tool wrote into a folder, one name a line.
constexpr const char* manifest_name = "imported_records.manifest";

const char* const usage =
    "usage: zelk_record import FILE --as NAME [--unit g|m/s2|gal] [--dt S] [--to DIR] [--force]\n"
    "  FILE   an AT2 file, time and acceleration in two columns (text or CSV), acceleration in one\n"
    "         column (give --dt), or a MAT-file of time and acceleration (m/s2)\n"
    "  NAME   the record's name in the catalogue (Impval1, Kobe, ...): the programs then use the\n"
    "         record under that catalogue number\n"
    "  --to   the folder to write NAME.mat into (default: the user's records folder)\n"
    "  --force  replace a NAME.mat this tool did not write\n";

std::set<std::string> manifest(const std::filesystem::path& folder) {
    std::set<std::string> names;
    std::ifstream in(folder / manifest_name);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) names.insert(line);
    return names;
}

void add_to_manifest(const std::filesystem::path& folder, const std::string& file) {
    std::set<std::string> names = manifest(folder);
    if (!names.insert(file).second) return;
    std::ofstream out(folder / manifest_name, std::ios::app);
    out << file << '\n';
    out.close();
    if (!out) throw platform::Error("the list of imported records in " + folder.string() + " could not be written");
}

// The catalogue number of the record file NAME.mat, if the catalogue lists it.
std::optional<int> catalogue_number(const std::string& file) {
    platform::TextCell table = records::eq_data_zelk();
    for (arma::uword r = 1; r < table.n_rows; ++r)
        if (table(r, records::catalogue_column::filename) == file) return int(r);
    return std::nullopt;
}

std::string fixed(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

std::string general(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

}  // namespace

int run_record_tool(const std::vector<std::string>& words, std::ostream& out, std::ostream& err) {
    if (words.empty() || words[0] == "--help" || words[0] == "-h") {
        (words.empty() ? err : out) << usage;
        return words.empty() ? status_bad_arguments : status_ok;
    }
    auto bad = [&](const std::string& what) {
        err << "zelk_record: " << what << "\n" << usage;
        return status_bad_arguments;
    };
    if (words[0] != "import") return bad("unknown command \"" + words[0].substr(0, 40) + "\"");
    std::optional<std::filesystem::path> file, folder;
    std::optional<std::string> name;
    records::ImportOptions options;
    bool force = false;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& w = words[i];
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= words.size()) return std::nullopt;
            return words[++i];
        };
        if (w == "--force") {
            force = true;
        } else if (w == "--as" || w == "--unit" || w == "--dt" || w == "--to") {
            auto v = value();
            if (!v) return bad(w + " needs a value");
            if (w == "--as") {
                name = *v;
            } else if (w == "--to") {
                folder = *v;
            } else if (w == "--unit") {
                options.unit = records::unit_named(*v);
                if (!options.unit) return bad("unknown unit \"" + v->substr(0, 40) + "\": use g, m/s2 or gal");
            } else {
                char* end = nullptr;
                double dt = std::strtod(v->c_str(), &end);
                if (v->empty() || end != v->c_str() + v->size() || !(dt > 0) || !std::isfinite(dt))
                    return bad("--dt \"" + v->substr(0, 40) + "\" is not a positive number of seconds");
                options.time_step = dt;
            }
        } else if (!w.empty() && w[0] == '-') {
            return bad("unknown option \"" + w.substr(0, 40) + "\"");
        } else if (!file) {
            file = w;
        } else {
            return bad("one file at a time (\"" + w.substr(0, 40) + "\" is a second one)");
        }
    }
    if (!file) return bad("no file to import");
    if (!name) return bad("no name: give --as NAME (Impval1, Kobe, ...)");
    if (!std::regex_match(*name, std::regex("[A-Za-z][A-Za-z0-9_]{0,62}")))
        return bad("\"" + name->substr(0, 40) + "\" is not a record name (a letter, then letters, digits or _)");
    if (!folder) {
        folder = platform::user_records_dir();
        if (folder->empty()) return bad("no records folder (HOME is not set): give --to DIR");
    }

    records::ImportedRecord record;
    try {
        record = records::import_record(*file, options);
    } catch (const records::ImportError& e) {
        err << "zelk_record: " << e.what() << "\nNothing was written.\n";
        return status_failed;
    }
    out << "Read " << file->string() << " (" << record.format << (record.description.empty() ? "" : ", ")
        << record.description << "): " << record.file_points << " points every " << general(record.file_time_step)
        << " s, " << fixed(record.file_time_step * double(record.file_points - 1), 2) << " s, peak "
        << general(record.file_peak) << " m/s² (" << general(record.file_peak / records::standard_gravity)
        << " g)\n";

    const std::string target_name = *name + ".mat";
    const std::filesystem::path target = *folder / target_name;
    try {
        std::error_code ec;
        std::filesystem::create_directories(*folder, ec);
        if (ec) throw platform::Error("the folder " + folder->string() + " could not be made: " + ec.message());
        if (std::filesystem::exists(target, ec) && !force && !manifest(*folder).count(target_name)) {
            err << "zelk_record: " << target.string()
                << " is there already and was not written by zelk_record; --force replaces it.\nNothing was written.\n";
            return status_failed;
        }
        platform::matfile::save(target, {{*name, platform::Value(record.catalogue_matrix())}});
        add_to_manifest(*folder, target_name);
    } catch (const platform::Error& e) {
        err << "zelk_record: " << e.what() << "\n";
        return status_failed;
    }
    out << "Wrote " << target.string() << ": " << record.acceleration.n_elem << " points every 0.02 s, "
        << fixed(record.duration(), 2) << " s, peak " << general(record.peak()) << " m/s²";
    if (record.file_time_step != records::catalogue_step) out << " (resampled)";
    out << "\n";
    if (auto number = catalogue_number(target_name))
        out << "Both programs now use it as record " << *number << " of the catalogue.\n";
    else
        out << "The catalogue lists no record " << *name << "; run it with record=" << target.string() << ".\n";
    return status_ok;
}

}  // namespace batch
