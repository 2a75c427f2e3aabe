#include "batch/record_tool.hpp"

#include "batch/toolkit.hpp"
#include "platform/core/csv.hpp"
#include "platform/core/errors.hpp"
#include "platform/core/files.hpp"
#include "platform/core/matfile.hpp"
#include "platform/core/paths.hpp"
#include "records/catalogue.hpp"
#include "records/import.hpp"

#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>

namespace batch {
namespace {

// The files this tool wrote into a folder: one line each, the file's name, its size and the
// hash of its bytes, separated by tabs. Lines of a name alone come from earlier versions.
constexpr const char* manifest_name = "imported_records.manifest";
// Imports into one folder take this lock in turn, from the check of the target to the listing.
constexpr const char* lock_name = ".imported_records.lock";

const char* const usage =
    "usage: zelk_record import FILE --as NAME [--unit g|m/s2|gal|mm/s2] [--dt S] [--to DIR] [--force]\n"
    "  FILE   an AT2 file, time and acceleration in two columns (text or CSV), acceleration in one\n"
    "         column (give --dt), or a MAT-file of time and acceleration (m/s2)\n"
    "  NAME   the record's name in the catalogue (Impval1, Kobe, ...): the programs then use the\n"
    "         record under that catalogue number\n"
    "  --to   the folder to write NAME.mat into (default: the user's records folder)\n"
    "  --force  replace a NAME.mat this tool did not write\n"
    "The user's guide: docs/guide/records.md (HTML: build/docs/html/guide/records.html).\n";

// What the manifest says of one file: its digest, or nothing beyond its name (older lists).
using Manifest = std::map<std::string, std::optional<platform::FileDigest>>;

Manifest read_manifest(const std::filesystem::path& folder) {
    Manifest entries;
    std::ifstream in(folder / manifest_name);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        std::istringstream fields(line);
        std::string name, size, hash;
        std::getline(fields, name, '\t');
        std::getline(fields, size, '\t');
        std::getline(fields, hash, '\t');
        char* end = nullptr;
        const unsigned long long bytes = std::strtoull(size.c_str(), &end, 10);
        if (!size.empty() && end == size.c_str() + size.size() && hash.size() == 16)
            entries[name] = platform::FileDigest{bytes, hash};
        else if (size.empty())
            entries.emplace(name, std::nullopt);
    }
    return entries;
}

std::string manifest_text(const Manifest& entries) {
    std::string text;
    for (const auto& [name, digest] : entries) {
        text += name;
        if (digest) text += '\t' + std::to_string(digest->size) + '\t' + digest->hash;
        text += '\n';
    }
    return text;
}

// Whether `target` is a file this tool wrote and nobody changed since: its size and hash are
// the ones listed. A name listed alone (by an earlier version) vouches for a file that carries
// the platform's MAT-file header, which no other writer puts there.
bool written_by_this_tool(const std::filesystem::path& target, const Manifest& entries) {
    const auto entry = entries.find(target.filename().string());
    if (entry == entries.end() || std::filesystem::is_symlink(target)) return false;
    if (entry->second) return platform::file_digest(target) == *entry->second;
    std::ifstream in(target, std::ios::binary);
    char head[116] = {};
    in.read(head, sizeof head);
    return std::string(head, sizeof head).find("written by the zelkarion platform") != std::string::npos;
}

// Writes `text` to `file` and flushes it to the device; throws platform::Error.
void write_synced(const std::filesystem::path& file, const std::string& text) {
    platform::write_text_file(file, text);
    platform::sync_to_device(file);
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
                if (!options.unit) return bad("unknown unit \"" + v->substr(0, 40) + "\": use g, m/s2, cm/s2 (gal) or mm/s2");
            } else {
                char* end = nullptr;
                double dt = std::strtod(v->c_str(), &end);
                if (v->empty() || end != v->c_str() + v->size() || !(dt > 0) || !std::isfinite(dt))
                    return bad("--dt \"" + v->substr(0, 40) + "\" is not a positive number of seconds");
                if (std::string fault = records::time_step_fault(dt); !fault.empty()) return bad("--dt: " + fault);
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
    const arma::mat written = record.catalogue_matrix();
    try {
        std::error_code ec;
        std::filesystem::create_directories(*folder, ec);
        if (ec) throw platform::Error("the folder " + folder->string() + " could not be made: " + ec.message());
        platform::FileLock lock(*folder / lock_name);
        Manifest entries = read_manifest(*folder);
        if (std::filesystem::symlink_status(target, ec).type() != std::filesystem::file_type::not_found && !force &&
            !written_by_this_tool(target, entries)) {
            err << "zelk_record: " << target.string()
                << " is there already and was not written by zelk_record (or was changed since); --force replaces "
                   "it.\nNothing was written.\n";
            return status_failed;
        }
        // Both files are made whole in a private folder first, the record read back to its last
        // value; only then are they moved into place, the list first, so that a failure at any
        // point leaves the earlier record listed and whole.
        platform::ScratchFolder scratch(*folder);
        const std::filesystem::path new_record = scratch / target_name, new_manifest = scratch / manifest_name;
        platform::matfile::save(new_record, {{*name, platform::Value(written)}});
        platform::sync_to_device(new_record);
        platform::matfile::Variables read_back;
        try {
            read_back = platform::matfile::load_struct(new_record);
        } catch (const platform::Error& e) {
            throw platform::Error(target_name + " could not be written whole: " + e.what());
        }
        const platform::Value* back = read_back.find(*name);
        const auto* matrix = back ? std::get_if<arma::mat>(back) : nullptr;
        if (!matrix || matrix->n_rows != written.n_rows || matrix->n_cols != written.n_cols ||
            arma::any(arma::vectorise(*matrix != written)))
            throw platform::Error(target_name + " could not be written whole: what was read back differs.");
        const Manifest before = entries;
        entries[target_name] = platform::file_digest(new_record);
        write_synced(new_manifest, manifest_text(entries));
        platform::move_over(new_manifest, *folder / manifest_name);
        try {
            platform::move_over(new_record, target);
        } catch (const platform::Error&) {
            try {
                write_synced(new_manifest, manifest_text(before));
                platform::move_over(new_manifest, *folder / manifest_name);
            } catch (const platform::Error&) {
                // The list then names a digest no file has: the next import asks for --force.
            }
            throw;
        }
    } catch (const std::exception& e) {  // platform errors and the file system's alike
        err << "zelk_record: " << e.what() << "\nNothing was written; " << target.string()
            << (std::filesystem::exists(target) ? " is as it was.\n" : " was not made.\n");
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
