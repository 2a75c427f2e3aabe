#include "batch/tarskel_batch.hpp"

#include "batch/toolkit.hpp"
#include "platform/core/console.hpp"
#include "platform/core/csv.hpp"
#include "platform/core/errors.hpp"
#include "platform/core/text.hpp"
#include "tarskel/entries.hpp"
#include "records/catalogue.hpp"
#include "tarskel/state.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <map>
#include <optional>
#include <ostream>

namespace batch {

using namespace tarskel;
// A bad command line: the message says what was wrong and what is allowed.
using BadArguments = platform::UsageError;

namespace {

constexpr const char* kUsage =
    "usage: tarskel_batch option=1 [RECORD=r | record=FILE] [SCALE1=s] [damp=[z1 z2 ...]] [numdamp=n]\n"
    "                     [--csv DIR] [--png DIR] [--pdf DIR] [--svg DIR]\n"
    "       tarskel_batch option=2 [EQ=[r1 r2 ...] | records=[FILE ...]] [SCALE2=[s1 s2 ...]] [DAMP=z]\n"
    "                     [numquakes=n] [--csv DIR] [--png DIR] [--pdf DIR] [--svg DIR]\n"
    "Option 1: one record (1..21), its scale factor, 1 to 9 damping ratios in [0, 1].\n"
    "Option 2: 1 to 9 records, one scale factor per record, one damping ratio in [0, 1].\n"
    "Values not given keep the program's defaults; SCALE2 defaults to each record's remembered factor.\n"
    "JSON on standard output; --csv DIR also writes PERIOD.csv, SD.csv, SV.csv, PSV.csv, SA.csv,\n"
    "TIME.csv and ACCEL.csv into DIR; --png DIR draws the result window and its five figures there,\n"
    "--pdf DIR and --svg DIR the same as vector drawings.\n"
    "record=FILE (option 1) or records=[FILE FILE ...] (option 2) run record files instead of the\n"
    "catalogue's (AT2, two-column or one-column text, MAT-file; record_unit=g|m/s2|gal|mm/s2 and\n"
    "record_dt=S for files that do not state them).\n"
    "tarskel_batch suite=DIR | suite=[FILE FILE ...] ... computes the spectra and intensity measures of a\n"
    "whole record suite; tarskel_batch suite= --help lists its options.\n"
    "The user's guide: docs/guide/runners.md (HTML: cmake --build build --target docs, then\n"
    "build/docs/html/guide/runners.html).";

const std::vector<std::string>& parameter_names() {
    static const std::vector<std::string> names{"option", "RECORD", "SCALE1",    "numdamp", "damp",
                                                "EQ",     "SCALE2", "numquakes", "DAMP"};
    return names;
}

// A parameter as given: its numbers and the text they were read from.
struct GivenValue {
    arma::mat value;
    std::string text;
};
using Given = std::map<std::string, GivenValue>;

// What each parameter must be, as the option windows admit it; `records` is the last record
// number the catalogue offers.
std::string expectation(const std::string& name, double records) {
    const std::string record_numbers = "record numbers from 1 to " + platform::num2str(records);
    if (name == "RECORD") return "RECORD must be one of the " + record_numbers;
    if (name == "SCALE1") return "SCALE1 must be one finite number";
    if (name == "numdamp") return "numdamp must be a whole number from 1 to 9";
    if (name == "damp") return "damp must hold 1 to 9 damping ratios from 0 to 1";
    if (name == "EQ") return "EQ must hold 1 to 9 " + record_numbers;
    if (name == "SCALE2") return "SCALE2 must hold one finite scale factor per record of EQ";
    if (name == "DAMP") return "DAMP must be one damping ratio from 0 to 1";
    if (name == "numquakes") return "numquakes must equal the number of records in EQ";
    return "option must be 1 or 2";
}

// A value the option windows refuse, in the words of their error window.
[[noreturn]] void refuse(const Given& given, const std::string& name, double records) {
    const GivenValue& v = given.at(name);
    throw BadArguments(name + "=" + platform::excerpt(v.text) + ": " + platform::invalid_entry_message + " (" +
                       expectation(name, records) + ").");
}

Given given_parameters(const CommandLine& line, double records) {
    Given values;
    for (const auto& [name, text] : line.assignments) {
        if (std::find(parameter_names().begin(), parameter_names().end(), name) == parameter_names().end()) {
            std::string list;
            for (const auto& n : parameter_names()) list += (list.empty() ? "" : ", ") + n;
            throw BadArguments("unknown parameter \"" + platform::excerpt(name) + "\" (names are case-sensitive: " +
                               list + ").");
        }
        if (values.count(name)) throw BadArguments(name + " is given twice.");
        values[name] = {platform::text_to_matrix(text), text};
        if (values[name].value.is_empty() || !values[name].value.is_finite()) refuse(values, name, records);
    }
    return values;
}

// Applies the command line to the defaults, with the checks of the option windows.
void apply_parameters(const Given& line, Tarskel& t) {
    const double records = static_cast<double>(t.EQ_data.n_rows) - 1;
    auto given = [&](const char* name) { return line.count(name) > 0; };
    auto value = [&](const char* name) -> const arma::mat& { return line.at(name).value; };
    // The one number of a parameter the windows read from a single box.
    auto one = [&](const char* name) {
        if (value(name).n_elem != 1) refuse(line, name, records);
        return value(name)(0);
    };

    if (!given("option")) throw BadArguments("option=1 or option=2 must be given.");
    const double option = one("option");
    if (option != 1 && option != 2) refuse(line, "option", records);
    t.option = {option};

    if (given("RECORD")) {
        if (!is_record(one("RECORD"), t.EQ_data)) refuse(line, "RECORD", records);
        t.RECORD = {one("RECORD")};
    }
    if (given("SCALE1")) t.SCALE1 = {one("SCALE1")};
    if (given("damp")) {
        const arma::mat& d = value("damp");
        if (static_cast<double>(d.n_elem) > max_damping_ratios) refuse(line, "damp", records);
        for (double z : d)
            if (!damping_ratio(z)) refuse(line, "damp", records);
        t.damp = arma::mat(arma::vectorise(d).t());
        t.numdamp = {static_cast<double>(d.n_elem)};
    }
    if (given("numdamp")) {
        const auto n = damping_ratio_count(one("numdamp"));
        if (!n) refuse(line, "numdamp", records);
        if (given("damp") && *n != t.damp.n_elem)
            throw BadArguments("numdamp must equal the number of ratios in damp.");
        t.numdamp = {*n};
        t.damp.resize(1, static_cast<arma::uword>(*n));  // as the window does: new ratios start at 0
    }

    if (given("EQ")) {
        const arma::mat& e = value("EQ");
        if (static_cast<double>(e.n_elem) > max_records) refuse(line, "EQ", records);
        for (double r : e)
            if (!is_record(r, t.EQ_data)) refuse(line, "EQ", records);
        t.EQ = arma::mat(arma::vectorise(e).t());
        t.numquakes = {static_cast<double>(e.n_elem)};
        if (!given("SCALE2")) {
            // Each record keeps the factor it was last given, as the scale factors window shows.
            t.SCALE2.set_size(1, t.EQ.n_elem);
            for (arma::uword i = 0; i < t.EQ.n_elem; ++i)
                t.SCALE2(i) = t.EQ_SC(static_cast<arma::uword>(t.EQ(i)) - 1);
        }
    }
    if (given("SCALE2")) {
        if (value("SCALE2").n_elem != t.EQ.n_elem) refuse(line, "SCALE2", records);
        t.SCALE2 = arma::mat(arma::vectorise(value("SCALE2")).t());
    }
    if (given("numquakes") && one("numquakes") != t.EQ.n_elem) refuse(line, "numquakes", records);
    if (given("DAMP")) {
        const auto z = damping_ratio(one("DAMP"));
        if (!z) refuse(line, "DAMP", records);
        t.DAMP = {*z};
    }
}

// Reads the record files given and lists them after the catalogue's records, under their file
// names, as the records of this run: RECORD for record=FILE (option 1), EQ for records=[...]
// (option 2), each at scale 1 unless SCALE1 or SCALE2 says otherwise.
std::vector<records::ImportedRecord> add_record_files(const RecordFiles& files, const CommandLine& line, Tarskel& t) {
    auto named = [&](const char* name) {
        return std::any_of(line.assignments.begin(), line.assignments.end(), [&](const auto& a) { return a.first == name; });
    };
    auto option = std::find_if(line.assignments.begin(), line.assignments.end(),
                               [](const auto& a) { return a.first == "option"; });
    const bool option2 = option != line.assignments.end() && platform::single_number(option->second) == 2.0;
    if (!option2 && files.several) throw BadArguments("records=[...] goes with option=2; option 1 takes record=FILE.");
    if (option2 && !files.several) throw BadArguments("record=FILE goes with option=1; option 2 takes records=[...].");
    if (files.files.size() > static_cast<std::size_t>(max_records))
        throw BadArguments("records=[...] holds at most 9 files.");
    if (named("RECORD") || named("EQ") || named("numquakes"))
        throw BadArguments("record files replace RECORD, EQ and numquakes; give one or the other.");
    std::vector<records::ImportedRecord> imported = import_record_files(files);
    const arma::uword first = t.EQ_data.n_rows, count = files.files.size();
    platform::TextCell table(first + count, t.EQ_data.n_cols);
    for (arma::uword r = 0; r < first; ++r)
        for (arma::uword c = 0; c < t.EQ_data.n_cols; ++c) table(r, c) = t.EQ_data(r, c);
    for (arma::uword i = 0; i < count; ++i) {
        const auto& file = files.files[i];
        table(first + i, records::catalogue_column::num) = std::to_string(first + i);
        table(first + i, records::catalogue_column::filename) = file.filename().string();
        table(first + i, records::catalogue_column::short_name) = file.stem().string();
        table(first + i, records::catalogue_column::description) =
            imported[i].description.empty() ? file.filename().string() : imported[i].description;
    }
    t.EQ_data = table;
    t.EQ_1 = records::eq_1(t.EQ_data);
    t.EQ_3 = records::eq_3(t.EQ_data);
    arma::mat numbers = arma::regspace<arma::rowvec>(double(first), double(first + count - 1));
    if (option2) {
        t.EQ = numbers;
        t.numquakes = {double(count)};
        t.SCALE2 = arma::ones(1, count);
        t.EQ_SC = records::eq_sc(t.EQ, t.SCALE2, double(count), t.EQ_data.n_rows);
    } else {
        t.RECORD = {numbers(0)};
    }
    return imported;
}

using Json = nlohmann::ordered_json;

Json rows(const arma::mat& m) {
    Json list = Json::array();
    for (arma::uword r = 0; r < m.n_rows; ++r) list.push_back(json_numbers<Json>(m.row(r)));
    return list;
}

struct Quantity {
    const char* name;
    const arma::mat* value;
    bool flat;
};

std::vector<Quantity> quantities(const Tarskel& t) {
    return {{"PERIOD", &t.PERIOD, true}, {"SD", &t.SD, false},    {"SV", &t.SV, false},      {"PSV", &t.PSV, false},
            {"SA", &t.SA, false},        {"TIME", &t.TIME, true}, {"ACCEL", &t.ACCEL, false}};
}

void write_csv(const std::filesystem::path& dir, const Tarskel& t) {
    for (const Quantity& q : quantities(t)) {
        std::ostringstream os;
        for (arma::uword r = 0; r < q.value->n_rows; ++r) {
            for (arma::uword c = 0; c < q.value->n_cols; ++c) os << (c ? "," : "") << platform::csv_number((*q.value)(r, c));
            os << '\n';
        }
        platform::write_text_file(dir / (std::string(q.name) + ".csv"), os.str());
    }
}

}  // namespace

int run_tarskel_batch(const std::vector<std::string>& words, std::ostream& out, std::ostream& err,
                      const TarskelPictureRenderer& draw) {
    Tarskel t;
    CommandLine line;
    RecordFiles files;
    std::vector<records::ImportedRecord> imported;
    arma::uword catalogue_rows = 0;
    try {
        line = read_command_line(words, {.folder_options = {"--csv", "--png", "--pdf", "--svg"}});
        if (const auto pictures = picture_folders(line); !pictures.empty() && !draw)
            throw BadArguments("--" + pictures.front().format + " is not available in this build");
        if (line.help) return write_output(out, kUsage) ? status_ok : status_failed;
        assign_defaults(t);
        files = take_record_files(line.assignments);
        catalogue_rows = t.EQ_data.n_rows;
        if (!files.files.empty()) imported = add_record_files(files, line, t);
        apply_parameters(given_parameters(line, static_cast<double>(t.EQ_data.n_rows) - 1), t);
    } catch (const BadArguments& bad) {
        err << "tarskel_batch: " << bad.what() << '\n' << kUsage << '\n';
        return status_bad_arguments;
    } catch (const records::ImportError& e) {
        err << "tarskel_batch: " << e.what() << '\n';
        return status_failed;
    } catch (const std::bad_alloc&) {
        err << "tarskel_batch: there is not enough memory to read the arguments.\n";
        return status_failed;
    } catch (const std::exception& e) {
        err << "tarskel_batch: " << e.what() << '\n';
        return status_failed;
    }

    // Warnings of the record reader must not mix with the JSON on standard output.
    platform::ConsoleCapture console;
    auto forward_console = [&] {
        for (const auto& l : console.lines()) err << l << '\n';
    };
    const auto csv = line.folders.find("--csv");
    std::string json;
    try {
        if (csv != line.folders.end()) prepare_output_folder(csv->second, "--csv");
        const auto pictures = picture_folders(line);
        for (const PictureFolder& p : pictures) prepare_output_folder(p.folder, "--" + p.format);
        // Every record as the computation reads it, refused where its scale factor carries it
        // beyond what a record may hold; rows past the catalogue are the files given.
        const RecordReader read = [&](int number, double scale) -> arma::vec {
            arma::vec acceleration;
            if (number >= static_cast<int>(catalogue_rows) && !imported.empty())
                acceleration = imported.at(static_cast<std::size_t>(number) - catalogue_rows).acceleration * scale;
            else
                acceleration = catalogue_record(t, number, scale);
            check_scaled_record(acceleration, std::to_string(number) + " (" +
                                                  t.EQ_data(static_cast<arma::uword>(number), records::catalogue_column::filename) + ")");
            return acceleration;
        };
        store_results(t, compute(t, {}, read));
        if (csv != line.folders.end()) write_csv(csv->second, t);
        if (!pictures.empty()) draw(pictures, t);
        Json result = Json::object();
        for (const Quantity& q : quantities(t)) result[q.name] = q.flat ? json_numbers<Json>(*q.value) : rows(*q.value);
        json = result.dump();
    } catch (const std::bad_alloc&) {
        forward_console();
        err << "tarskel_batch: there is not enough memory for the computation.\n";
        return status_failed;
    } catch (const std::exception& e) {
        forward_console();
        err << "tarskel_batch: " << e.what() << '\n';
        return status_failed;
    }
    forward_console();
    if (write_output(out, json)) return status_ok;
    err << "tarskel_batch: the JSON cannot be written to standard output.\n";
    return status_failed;
}

}  // namespace batch
