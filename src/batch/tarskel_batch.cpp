#include "batch/tarskel_batch.hpp"

#include "batch/toolkit.hpp"
#include "platform/core/console.hpp"
#include "platform/core/csv.hpp"
#include "platform/core/errors.hpp"
#include "platform/core/text.hpp"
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
    "usage: tarskel_batch option=1 [RECORD=r] [SCALE1=s] [damp=[z1 z2 ...]] [numdamp=n] [--csv DIR]\n"
    "       tarskel_batch option=2 [EQ=[r1 r2 ...]] [SCALE2=[s1 s2 ...]] [DAMP=z] [numquakes=n] [--csv DIR]\n"
    "Option 1: one record (1..21), its scale factor, 1 to 9 damping ratios in [0, 1].\n"
    "Option 2: 1 to 9 records, one scale factor per record, one damping ratio in [0, 1].\n"
    "Values not given keep the program's defaults; SCALE2 defaults to each record's remembered factor.\n"
    "JSON on standard output; --csv DIR also writes PERIOD.csv, SD.csv, SV.csv, PSV.csv, SA.csv,\n"
    "TIME.csv and ACCEL.csv into DIR.";

const std::vector<std::string>& parameter_names() {
    static const std::vector<std::string> names{"option", "RECORD", "SCALE1",    "numdamp", "damp",
                                                "EQ",     "SCALE2", "numquakes", "DAMP"};
    return names;
}

// The parameters given, by name.
using Given = std::map<std::string, arma::mat>;

Given given_parameters(const CommandLine& line) {
    Given values;
    for (const auto& [name, text] : line.assignments) {
        if (std::find(parameter_names().begin(), parameter_names().end(), name) == parameter_names().end()) {
            std::string list;
            for (const auto& n : parameter_names()) list += (list.empty() ? "" : ", ") + n;
            throw BadArguments("unknown parameter \"" + name + "\" (names are case-sensitive: " + list + ").");
        }
        if (values.count(name)) throw BadArguments(name + " is given twice.");
        arma::mat value = platform::text_to_matrix(text);
        if (value.is_empty() || !value.is_finite())
            throw BadArguments(name + "=" + text + " is not a number or a list of numbers.");
        values[name] = std::move(value);
    }
    return values;
}

double one_number(const Given& given, const std::string& name) {
    if (auto x = platform::held_number(given.at(name))) return *x;
    throw BadArguments(name + " must be a single number.");
}

bool whole(double x) { return x == std::floor(x); }

void check_record_numbers(const arma::mat& records, const std::string& name) {
    for (double r : records)
        if (!whole(r) || r < 1 || r > 21) throw BadArguments(name + " must hold record numbers 1 to 21.");
}

void check_ratios(const arma::mat& ratios, const std::string& name) {
    for (double z : ratios)
        if (!(z >= 0 && z <= 1)) throw BadArguments(name + " must hold damping ratios from 0 to 1.");
}

// Applies the command line to the defaults, with the checks of the option windows.
void apply_parameters(const Given& line, Tarskel& t) {
    if (!line.count("option")) throw BadArguments("option=1 or option=2 must be given.");
    const double option = one_number(line, "option");
    if (option != 1 && option != 2) throw BadArguments("option must be 1 or 2.");
    t.option = {option};
    auto given = [&](const char* name) { return line.count(name) > 0; };

    if (given("RECORD")) {
        const double r = one_number(line, "RECORD");
        check_record_numbers(arma::mat{r}, "RECORD");
        t.RECORD = {r};
    }
    if (given("SCALE1")) t.SCALE1 = {one_number(line, "SCALE1")};
    if (given("damp")) {
        const arma::mat& d = line.at("damp");
        check_ratios(d, "damp");
        t.damp = arma::mat(arma::vectorise(d).t());
        t.numdamp = {static_cast<double>(d.n_elem)};
    }
    if (given("numdamp")) {
        const double n = one_number(line, "numdamp");
        if (!whole(n) || n < 1 || n > 9) throw BadArguments("numdamp must be a whole number from 1 to 9.");
        if (given("damp") && n != t.damp.n_elem)
            throw BadArguments("numdamp must equal the number of ratios in damp.");
        t.numdamp = {n};
        t.damp.resize(1, static_cast<arma::uword>(n));  // as the window does: new ratios start at 0
    }
    if (t.numdamp(0) > 9) throw BadArguments("damp must hold 1 to 9 damping ratios.");

    if (given("EQ")) {
        const arma::mat& e = line.at("EQ");
        check_record_numbers(e, "EQ");
        if (e.n_elem > 9) throw BadArguments("EQ must hold 1 to 9 record numbers.");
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
        const arma::mat& s = line.at("SCALE2");
        if (s.n_elem != t.EQ.n_elem) throw BadArguments("SCALE2 must hold one scale factor per record of EQ.");
        t.SCALE2 = arma::mat(arma::vectorise(s).t());
    }
    if (given("numquakes") && one_number(line, "numquakes") != t.EQ.n_elem)
        throw BadArguments("numquakes must equal the number of records in EQ.");
    if (given("DAMP")) {
        const double z = one_number(line, "DAMP");
        check_ratios(arma::mat{z}, "DAMP");
        t.DAMP = {z};
    }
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
    std::filesystem::create_directories(dir);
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

int run_tarskel_batch(const std::vector<std::string>& words, std::ostream& out, std::ostream& err) {
    Tarskel t;
    CommandLine line;
    try {
        line = read_command_line(words, {.folder_options = {"--csv"}});
        if (line.help) {
            out << kUsage << '\n';
            return status_ok;
        }
        assign_defaults(t);
        apply_parameters(given_parameters(line), t);
    } catch (const BadArguments& bad) {
        err << "tarskel_batch: " << bad.what() << '\n' << kUsage << '\n';
        return status_bad_arguments;
    }

    // Warnings of the record reader must not mix with the JSON on standard output.
    platform::ConsoleCapture console;
    auto forward_console = [&] {
        for (const auto& l : console.lines()) err << l << '\n';
    };
    try {
        store_results(t, compute(t));
        if (line.folders.count("--csv")) write_csv(line.folders.at("--csv"), t);
    } catch (const std::exception& e) {
        forward_console();
        err << "tarskel_batch: " << e.what() << '\n';
        return status_failed;
    }
    forward_console();

    Json result = Json::object();
    for (const Quantity& q : quantities(t)) result[q.name] = q.flat ? json_numbers<Json>(*q.value) : rows(*q.value);
    out << result.dump() << '\n';
    return out ? status_ok : status_failed;
}

}  // namespace batch
