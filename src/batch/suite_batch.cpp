/*
 * Computes response spectra and intensity measures for a suite of ground-motion records and writes
 * them as JSON, with optional CSV tables and figures. run_suite_batch turns the command's words
 * into a Request, which the worker threads then share read-only. run_items has compute_item work
 * on one record or pair per item and hands the outcomes back in item order on the calling thread,
 * which does the writing and gathers the ordinates. The suite's median, log standard deviation and
 * scaled statistics follow once the last item is delivered. An error in one record is reported in
 * that record's own output and the others carry on, but the exit status then tells of the failure.
 */
#include "batch/suite_batch.hpp"

#include "batch/toolkit.hpp"
#include "platform/core/csv.hpp"
#include "platform/core/errors.hpp"
#include "platform/core/files.hpp"
#include "platform/core/text.hpp"
#include "records/import.hpp"
#include "spectrum/suite.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <sstream>
#include <system_error>
#include <thread>

namespace batch {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using BadArguments = platform::UsageError;

namespace {

// Goes to standard output when help is asked for, and to the error stream after a usage error.
// Names and defaults stated here are not tied to the code, so a change in parameter_names() or in
// Request's defaults has to be repeated in this text.
constexpr const char* kUsage =
    "usage: tarskel_batch suite=DIR | suite=[FILE FILE ...] [record_unit=g|m/s2|gal|mm/s2] [record_dt=S]\n"
    "                     [periods=[T1 T2 ...]] [damping=z | damping=[z1 z2 ...]] [pairs=1]\n"
    "                     [target=ec8 ag=A ground=A..E spectrum_type=1|2]\n"
    "                     [target=two_period SDS=S SD1=S TL=T] [target=FILE] [match=[Ta Tb]]\n"
    "                     [inelastic=1 [ductility=[m1 m2 ...]] [hardening=a]]\n"
    "                     [threads=N] [--jsonl] [--csv DIR] [--png DIR] [--pdf DIR] [--svg DIR]\n"
    "Spectra (SD, SV, PSV, PSA) and intensity measures of every record of a folder or a list, each\n"
    "at its own time step and full length. Periods default to 100 log-spaced values from 0.01 to\n"
    "10 s, damping to 0.05 (ratios in [0, 1)). pairs=1 takes the records two by two as the\n"
    "horizontal components of one station and adds RotD50 and RotD100 of PSA. The suite's median\n"
    "and log standard deviation are of PSA (RotD50 with pairs). Targets: the European elastic\n"
    "spectrum (ag in m/s²), the two-period spectrum (SDS, SD1 in g, TL in s), or a file of period\n"
    "and PSA (m/s²) lines; match=[Ta Tb] scales each record (pair) to the target over [Ta, Tb] s.\n"
    "inelastic=1 adds constant-ductility spectra (Cy, R_mu, C_mu; ductilities default to 1 1.5 2 3 4\n"
    "6 8, hardening to 0) at the first damping ratio.\n"
    "JSON on standard output (--jsonl: one line per record); --csv DIR writes records.csv,\n"
    "spectra.csv, rotd.csv (pairs), inelastic.csv (inelastic=1) and suite.csv; --png DIR draws\n"
    "the suite's figures there, --pdf DIR and --svg DIR the same as vector drawings.\n"
    "The user's guide: docs/guide/suites.md (HTML: build/docs/html/guide/suites.html).";

// The names read_request accepts, in the order its message for an unknown name lists them. A name
// added here but not read there would be accepted and have no effect.
const std::vector<std::string>& parameter_names() {
    static const std::vector<std::string> names{"suite", "record_unit", "record_dt", "periods", "damping",
                                                "pairs", "target", "ag", "ground", "spectrum_type",
                                                "SDS", "SD1", "TL", "match", "threads",
                                                "inelastic", "ductility", "hardening"};
    return names;
}

// Chosen in read_request from the text of target=; each code spectrum also brings the three
// parameters that must come with it.
enum class TargetKind { none, eurocode, two_period, file };

// What one command asks for. read_request fills most of it and run_suite_batch adds the folders,
// the JSON form and the final thread count. After that it no longer changes, which is why the
// workers can read it through a const reference without a lock.
struct Request {
    std::vector<fs::path> files;
    records::ImportOptions reading = runner_import_options();
    arma::rowvec periods = suite::log_periods();
    // The order matters: the first ratio is the one used for matching to the target, for the
    // inelastic spectra and for the figures.
    arma::vec damping{0.05};
    bool pairs = false;
    TargetKind target = TargetKind::none;
    std::string target_name;
    arma::mat target_rows;  // one row per damping ratio
    std::optional<std::pair<double, double>> match;
    // 0 stands for not given; run_suite_batch passes it through usable_threads before any thread
    // is started.
    unsigned threads = 0;
    bool inelastic = false;
    arma::vec ductility{1, 1.5, 2, 3, 4, 6, 8};
    double hardening = 0;
    bool jsonl = false;
    // Empty without --csv; compute_item then skips building the table rows altogether.
    std::optional<fs::path> csv;
    std::vector<PictureFolder> pictures;
    std::vector<std::string> warnings;  // in the JSON's "warnings" and on standard error
};

// The range of the suite's periods and damping ratios: the free-vibration tail of an
// oscillator lasts half its damped period (suite::tail_steps), so these bound the time a record
// takes; beyond them the spectral ordinates leave the range of a double.
constexpr double shortest_period = 1e-3, longest_period = 1e3;  // s
// Stricter than the rule of staying below 1: a ratio of 0.995 passes that test and is then refused
// by this one, with its own message.
constexpr double largest_damping = 0.99;

// Ends the reading of the request with one message of the form name=text: rule. The full stop is
// added here, so rules are passed without one. Being noreturn, it lets callers go on as if the
// value had been checked.
[[noreturn]] void refuse(const std::string& name, const std::string& text, const std::string& rule) {
    throw BadArguments(name + "=" + platform::excerpt(text) + ": " + rule + ".");
}

// A number in a message: six significant digits.
std::string shown(double x) {
    // Six digits with sign, point and exponent take far fewer than 32 characters, so the text is
    // not cut. The bound 1e-3 shows as 0.001 and 1e3 as 1000.
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", x);
    return text;
}

double one_number(const std::string& name, const std::string& text, const std::string& rule) {
    const auto x = platform::single_number(text);
    // A text that is no single number, and one that reads as infinite or NaN, are refused alike,
    // so callers only have to test the range.
    if (!x || !std::isfinite(*x)) refuse(name, text, rule);
    return *x;
}

// Takes a row, a column or a single number and gives a row in each case, so damping=0.05 becomes a
// list of one. An empty list, a real matrix or an entry that is not finite is refused with the
// caller's rule.
arma::rowvec number_list(const std::string& name, const std::string& text, const std::string& rule) {
    const arma::mat m = platform::text_to_matrix(text);
    if (m.is_empty() || !m.is_finite() || (m.n_rows != 1 && m.n_cols != 1)) refuse(name, text, rule);
    return arma::vectorise(m).t();
}

// The files of suite=DIR (every file in it whose name does not start with a dot, by name) or
// suite=[FILE FILE ...] (in the order given).
std::vector<fs::path> suite_files(const std::string& text) {
    std::vector<fs::path> files;
    if (!text.empty() && text.front() == '[') {
        // A lone "[" is refused here too, since its last character is not "]". From here on the
        // text has at least two characters, which the length size() - 2 below relies on.
        if (text.back() != ']') refuse("suite", text, "give a folder or the files as suite=[FILE FILE ...]");
        // Names are split at white space: "[a.txt b.txt]" gives a.txt and b.txt. A file whose name
        // holds a space can therefore not be given in a list, only through its folder.
        std::istringstream words(text.substr(1, text.size() - 2));
        for (std::string w; words >> w;) files.emplace_back(w);
        if (files.empty()) refuse("suite", text, "the list names no file");
        return files;
    }
    std::error_code ec;
    if (!fs::is_directory(text, ec)) refuse("suite", text, "not a folder; give a folder or suite=[FILE FILE ...]");
    // Every entry but folders is a record: a link to nothing, a pipe or a device is listed too,
    // and the reader reports it on its own line, so that no entry goes unmentioned whatever the
    // order of the folder.
    fs::directory_iterator entry(text, ec);
    // Both the constructor and increment turn the iterator into the end one on an error, so the
    // loop stops and the error is still in ec for the test after it.
    for (; !ec && entry != fs::directory_iterator(); entry.increment(ec)) {
        const std::string name = entry->path().filename().string();
        std::error_code type_error;
        // The folder test has an error code of its own: an entry whose type cannot be found out
        // stays in the list and does not disturb ec, which belongs to the walk through the folder.
        if (name.empty() || name.front() == '.' || fs::is_directory(entry->path(), type_error)) continue;
        files.push_back(entry->path());
    }
    if (ec) refuse("suite", text, "the folder cannot be read (" + ec.message() + ")");
    // A folder is walked in no defined order, so sorting makes the output repeatable and decides
    // which files form a pair. The order is by characters, not by number: rec10.txt comes before
    // rec2.txt.
    std::sort(files.begin(), files.end());
    if (files.empty()) refuse("suite", text, "the folder holds no record file");
    return files;
}

// Period and PSA (m/s²) from a text file: every line holding exactly two numbers is a point;
// other lines (headings, comments) are passed over.
arma::rowvec target_from_file(const std::string& file, const arma::rowvec& periods) {
    constexpr std::uintmax_t largest_target = 64u << 20;
    platform::FileBytes content;
    try {
        content = platform::read_regular_file(file, largest_target, largest_target);
    } catch (const platform::Error& e) {
        refuse("target", file, std::string("neither ec8, two_period nor a file that can be read: ") + e.what());
    }
    if (content.size > largest_target) refuse("target", file, "the file is larger than 64 MB; not a spectrum");
    // Lines end in LF, CRLF or CR alone; a byte-order mark at the head is no text.
    std::string text = std::move(content.bytes);
    if (text.rfind("\xef\xbb\xbf", 0) == 0) text.erase(0, 3);
    std::vector<double> T, psa;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // getline has already split at LF, so a CR left in the line is either half of a CRLF or a
        // line end by itself. Turned into LF and split once more, "0.1 2\r" gives the one piece
        // "0.1 2", and "0.1 2\r0.2 3" gives two.
        std::replace(line.begin(), line.end(), '\r', '\n');
        std::istringstream parts(line);
        for (std::string piece; std::getline(parts, piece);) {
            // Semicolon-separated columns are taken as well: "0.1;2.5" is read as "0.1 2.5", the
            // point T = 0.1 s with a PSA of 2.5 m/s².
            std::replace(piece.begin(), piece.end(), ';', ' ');
            const arma::mat numbers = platform::str2num(piece);
            if (numbers.n_elem == 2) {
                T.push_back(numbers(0));
                psa.push_back(numbers(1));
            }
        }
    }
    try {
        return suite::loglog_interpolate(arma::vec(T), arma::vec(psa), periods);
    } catch (const suite::SuiteError& e) {
        // Points the interpolation does not accept are reported as a fault of target=, with the
        // reason it gives.
        refuse("target", file, e.what());
    }
}

// Checks the assignments and turns them into a Request. The order of the blocks matters: periods
// and damping come before the target, which is evaluated on them, the target comes before match,
// which reads its first row, and inelastic comes before the two parameters that need it. The items
// must include suite.
Request read_request(const std::vector<std::pair<std::string, std::string>>& items) {
    Request r;
    std::map<std::string, std::string> given;
    for (const auto& [name, text] : items) {
        if (std::find(parameter_names().begin(), parameter_names().end(), name) == parameter_names().end()) {
            std::string list;
            for (const auto& n : parameter_names()) list += (list.empty() ? "" : ", ") + n;
            throw BadArguments("unknown parameter \"" + platform::excerpt(name) + "\" (names are case-sensitive: " + list + ").");
        }
        // A repeated name is refused rather than letting the later value win unnoticed.
        if (given.count(name)) throw BadArguments(name + " is given twice.");
        given[name] = text;
    }
    auto has = [&](const char* name) { return given.count(name) > 0; };
    r.files = suite_files(given.at("suite"));

    // The record options as the other runners read them.
    std::vector<std::pair<std::string, std::string>> reading{{"records", "[suite]"}};
    // take_record_files expects a list of records, so a placeholder stands in for it. Only the
    // reading options are kept from its result; the files themselves come from suite_files.
    for (const char* name : {"record_unit", "record_dt"})
        if (has(name)) reading.emplace_back(name, given[name]);
    r.reading = take_record_files(reading).options;

    if (has("periods")) {
        r.periods = number_list("periods", given["periods"], "give positive periods in s, increasing");
        for (arma::uword j = 0; j < r.periods.n_elem; ++j) {
            // Equal neighbours are refused as well, so the grid rises strictly: [0.5 0.2] and [0.2
            // 0.2] both fail here. A list such as [0.0005 1] gets past this test and is stopped by
            // the range test below.
            if (!(r.periods(j) > 0) || (j > 0 && !(r.periods(j) > r.periods(j - 1))))
                refuse("periods", given["periods"], "give positive periods in s, increasing");
            if (r.periods(j) < shortest_period || r.periods(j) > longest_period)
                refuse("periods", given["periods"],
                       "the period " + shown(r.periods(j)) + " s is outside " + shown(shortest_period) + " s to " +
                           shown(longest_period) + " s");
        }
    }
    if (has("damping")) {
        // number_list gives a row and the ratios are kept as a column, hence the transpose.
        r.damping = number_list("damping", given["damping"], "give damping ratios from 0 up to (not including) 1").t();
        for (double z : r.damping) {
            if (!(z >= 0 && z < 1)) refuse("damping", given["damping"], "give damping ratios from 0 up to (not including) 1");
            if (z > largest_damping)
                refuse("damping", given["damping"],
                       "the damping ratio " + shown(z) + " is above " + shown(largest_damping));
        }
    }
    if (has("pairs")) {
        const double p = one_number("pairs", given["pairs"], "give pairs=1 or pairs=0");
        if (p != 0 && p != 1) refuse("pairs", given["pairs"], "give pairs=1 or pairs=0");
        r.pairs = p == 1;
        // compute_item takes files 2i and 2i + 1 for item i, so an odd count, say 5, would leave
        // the last item reaching past the end of the list.
        if (r.pairs && r.files.size() % 2)
            throw BadArguments("pairs=1 takes the records two by two; the suite holds " + std::to_string(r.files.size()) + ".");
    }
    if (has("threads")) {
        const double n = one_number("threads", given["threads"], "give a whole number of threads from 1 to 1024");
        if (n < 1 || n > 1024 || n != std::floor(n)) refuse("threads", given["threads"], "give a whole number of threads from 1 to 1024");
        r.threads = static_cast<unsigned>(n);
    }

    // The target, and the parameters that belong to it only.
    const std::string target = has("target") ? given["target"] : "";
    const std::vector<std::string> eurocode{"ag", "ground", "spectrum_type"}, two_period{"SDS", "SD1", "TL"};
    // An empty target= counts as no target. The two code names are compared exactly, and any other
    // text is taken as a file, so a file that is itself called ec8 can still be given as ./ec8.
    r.target = target.empty() ? TargetKind::none
               : target == "ec8" ? TargetKind::eurocode
               : target == "two_period" ? TargetKind::two_period
                                        : TargetKind::file;
    for (const auto& [owner, names] : {std::pair{TargetKind::eurocode, eurocode}, std::pair{TargetKind::two_period, two_period}})
        for (const auto& name : names) {
            // With target=ec8, a TL is refused here because it goes with two_period, and a missing
            // ground is refused below with all three names listed. Neither kind of mistake is left
            // for the spectrum functions to meet.
            if (r.target != owner && has(name.c_str()))
                throw BadArguments(name + " goes with target=" + (owner == TargetKind::eurocode ? "ec8" : "two_period") + ".");
            if (r.target == owner && !has(name.c_str()))
                throw BadArguments("target=" + target + " needs " + names[0] + ", " + names[1] + " and " + names[2] + ".");
        }
    // The target at one damping ratio; the code spectra are read from their items once here.
    std::function<arma::rowvec(double zeta)> spectrum;
    if (r.target == TargetKind::eurocode) {
        const double ag = one_number("ag", given["ag"], "give the design ground acceleration in m/s²");
        const std::string ground = given["ground"];
        if (ground.size() != 1) refuse("ground", ground, "give a ground type from A to E");
        const double type = one_number("spectrum_type", given["spectrum_type"], "give 1 or 2");
        const int code_type = type == 1 ? 1 : type == 2 ? 2 : 0;  // 0: refused by the spectrum
        const char ground_type = static_cast<char>(std::toupper(static_cast<unsigned char>(ground[0])));
        // The numbers are copied into the function and r is held by reference. That is enough
        // because spectrum is called only further down in this same function, while r is alive and
        // its periods are already final.
        spectrum = [=, &r](double zeta) { return suite::eurocode_spectrum(r.periods, ag, ground_type, code_type, zeta); };
        r.target_name = "ec8 ag=" + given["ag"] + " ground " + ground_type + " type " + given["spectrum_type"];
    } else if (r.target == TargetKind::two_period) {
        const double SDS = one_number("SDS", given["SDS"], "give SDS in g"), SD1 = one_number("SD1", given["SD1"], "give SD1 in g");
        const double TL = one_number("TL", given["TL"], "give TL in s");
        spectrum = [=, &r](double) { return suite::two_period_spectrum(r.periods, SDS, SD1, TL); };
        r.target_name = "two-period SDS=" + given["SDS"] + " SD1=" + given["SD1"] + " TL=" + given["TL"];
    } else if (r.target == TargetKind::file) {
        const arma::rowvec points = target_from_file(target, r.periods);
        // A target from a file has no damping of its own, so the same points serve for each
        // damping ratio, as the two-period spectrum does above.
        spectrum = [points](double) { return points; };
        r.target_name = fs::path(target).filename().string();
    }
    if (spectrum) {
        // Row d belongs to damping ratio d and column k to period k, the layout the response
        // spectra have too. Two ratios with the default periods give a 2 x 100 matrix. It stays
        // empty without a target, and later code tests for that.
        r.target_rows.set_size(r.damping.n_elem, r.periods.n_elem);
        try {
            for (arma::uword d = 0; d < r.damping.n_elem; ++d) r.target_rows.row(d) = spectrum(r.damping(d));
        } catch (const suite::SuiteError& e) {
            throw BadArguments("target=" + platform::excerpt(target) + ": " + e.what() + ".");
        }
    }

    if (has("inelastic")) {
        const double x = one_number("inelastic", given["inelastic"], "give inelastic=1 or inelastic=0");
        if (x != 0 && x != 1) refuse("inelastic", given["inelastic"], "give inelastic=1 or inelastic=0");
        r.inelastic = x == 1;
    }
    // Tested after inelastic has been read, so inelastic=0 together with ductility is refused just
    // as if inelastic had been left out.
    if ((has("ductility") || has("hardening")) && !r.inelastic)
        throw BadArguments(std::string(has("ductility") ? "ductility" : "hardening") + " goes with inelastic=1.");
    if (has("ductility")) {
        const char* rule = "give target ductilities of at least 1";
        r.ductility = number_list("ductility", given["ductility"], rule).t();
        for (double mu : r.ductility)
            if (!(mu >= 1)) refuse("ductility", given["ductility"], rule);
    }
    if (has("hardening")) {
        r.hardening = one_number("hardening", given["hardening"], "give the post-yield stiffness ratio in [0, 1)");
        if (!(r.hardening >= 0 && r.hardening < 1)) refuse("hardening", given["hardening"], "give the post-yield stiffness ratio in [0, 1)");
    }
    if (has("match")) {
        const arma::rowvec m = number_list("match", given["match"], "give match=[Ta Tb] with 0 < Ta <= Tb in s");
        if (m.n_elem != 2 || !(m(0) > 0) || !(m(1) >= m(0))) refuse("match", given["match"], "give match=[Ta Tb] with 0 < Ta <= Tb in s");
        if (r.target == TargetKind::none) throw BadArguments("match=[Ta Tb] needs a target=.");
        // The range may lie between two grid points: with periods=[0.1 1], match=[0.2 0.5] covers
        // neither of them and there would be nothing to fit.
        if (!arma::any(r.periods >= m(0) && r.periods <= m(1)))
            refuse("match", given["match"], "no period of the grid lies in the range");
        r.match = std::pair{m(0), m(1)};
        // The target where the matching reads it: nowhere is a refusal, part of the range a warning.
        const arma::rowvec target = r.target_rows.row(0);
        // in_range counts the periods of the grid within the range, with_value those where the
        // target is also positive and finite. A NaN, zero or infinite ordinate fails the
        // comparisons and drops out, so fewer values than periods brings the warning, and none at
        // all the refusal.
        const arma::uvec in_range = arma::find(r.periods >= m(0) && r.periods <= m(1));
        const arma::uvec with_value = arma::find(r.periods >= m(0) && r.periods <= m(1) && target > 0 && target < HUGE_VAL);
        const arma::rowvec covered = r.periods.elem(with_value).t();
        if (covered.is_empty())
            refuse("match", given["match"], "the target has no positive value over the range, so no record can be scaled to it");
        if (covered.n_elem < in_range.n_elem)
            r.warnings.push_back("match=" + platform::excerpt(given["match"]) + ": the target has values at " +
                                 std::to_string(covered.n_elem) + " of the " + std::to_string(in_range.n_elem) +
                                 " periods of the range (from " + platform::num2str(covered.min()) + " s to " +
                                 platform::num2str(covered.max()) + " s); the scale factors are fitted there only");
    }
    return r;
}

// One record read and computed, or the reason it could not be.
struct RecordOutcome {
    fs::path file;
    // Empty means the record was computed; otherwise the other fields may be only partly filled
    // and must not be used.
    std::string error;
    double dt = 0;
    arma::uword points = 0;
    arma::vec acceleration;  // kept only until the pair's RotD is done
    suite::IntensityMeasures measures;
    suite::ResponseSpectra spectra;
    std::optional<suite::InelasticSpectra> inelastic;  // at the first damping ratio
};

// A work item: one record, or the two components of a pair, with everything written for it.
struct ItemOutcome {
    std::vector<std::string> lines;  // one JSON object per record
    std::string csv_records, csv_spectra, csv_rotd, csv_inelastic;
    bool failed = false;
    // Left empty when the item failed, which keeps a failed record or pair out of the suite's
    // statistics.
    arma::mat ordinate;  // the suite's ordinate (PSA or RotD50), one row per damping ratio
    // Stays NaN when no match was asked for or the item failed.
    double scale = std::nan("");
    std::vector<std::string> errors;  // "FILE: reason"
    std::string name;
};

// Reading MAT-files goes through one library that is not known to be safe on several threads
// at once; text files are read in parallel. A file is taken as binary when its first bytes
// hold a NUL (the version field of a MAT-file heading does) or the heading's endian mark.
// A file that cannot be opened as a regular one is left to the reader, which says why.
bool binary_file(const fs::path& file) {
    std::string head;
    try {
        head = platform::read_regular_file(file, 512).bytes;
    } catch (const platform::Error&) {
        return false;
    }
    // The mark sits in bytes 126 and 127 of the heading, in either order depending on the byte
    // order of the machine that wrote the file. The size test comes first, so a shorter file is
    // not read past its end.
    if (head.size() >= 128 && ((head[126] == 'I' && head[127] == 'M') || (head[126] == 'M' && head[127] == 'I'))) return true;
    // A text file in UTF-16 usually holds NUL bytes as well. It then merely waits for the lock
    // like a binary one, and is read by the same reader.
    return head.find('\0') != std::string::npos;
}

// Reads one record and computes its measures and spectra on the calling worker. The exceptions
// caught here become the outcome's error text, so a bad file does not end the suite. binary_reader
// has to be the one mutex shared by all workers, or two MAT-files could be read at once.
RecordOutcome compute_record(const fs::path& file, const Request& r, std::mutex& binary_reader) {
    RecordOutcome o;
    o.file = file;
    try {
        records::ImportedRecord imported;
        if (binary_file(file)) {
            // Held for the reading only; the spectra below are computed without it, side by side
            // with those of other records.
            std::lock_guard lock(binary_reader);
            imported = records::read_record_file(file, r.reading);
        } else {
            imported = records::read_record_file(file, r.reading);
        }
        o.dt = imported.file_time_step;
        o.points = imported.acceleration.n_elem;
        o.acceleration = std::move(imported.acceleration);
        // The measures and spectra use the file's own time step, so it has to be set before them.
        o.measures = suite::intensity_measures(o.acceleration, o.dt);
        o.spectra = suite::response_spectra(o.acceleration, o.dt, r.periods, r.damping);
        if (r.inelastic)
            o.inelastic = suite::constant_ductility_spectra(o.acceleration, o.dt, r.periods, r.ductility, r.damping(0), r.hardening);
    } catch (const std::bad_alloc&) {
        o.error = "there is not enough memory for this record";
    } catch (const records::ImportError& e) {
        o.error = e.reason();  // the file is named beside it
    } catch (const std::exception& e) {
        o.error = e.what();
    }
    return o;
}

// A file name or a reader's message need not be UTF-8; JSON text must be, so bytes that are
// not are replaced rather than failing the record.
std::string text_of(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

// One inner list per matrix row: per damping ratio for the spectra, per ductility for the
// inelastic results.
Json rows(const arma::mat& m) {
    Json list = Json::array();
    for (arma::uword r = 0; r < m.n_rows; ++r) list.push_back(json_numbers<Json>(m.row(r)));
    return list;
}

std::string csv_line(std::initializer_list<std::string> fields) {
    std::string line;
    // The comma is left out as long as the line is empty, so the first field must not be empty or
    // the row would lose a column. The callers begin with a file, a pair number or a damping
    // ratio; later fields may be empty.
    for (const auto& f : fields) line += (line.empty() ? "" : ",") + f;
    return line + '\n';
}

std::string number(double x) { return platform::csv_number(x); }

// Computes work item `index` and writes its JSON lines and CSV rows.
ItemOutcome compute_item(std::size_t index, const Request& r, std::mutex& binary_reader) {
    const std::size_t width = r.pairs ? 2 : 1;
    std::vector<RecordOutcome> parts;
    // With pairs, item 3 takes files 6 and 7; without them, item i is simply file i. Both
    // components are computed by the same worker, one after the other.
    for (std::size_t i = 0; i < width; ++i) parts.push_back(compute_record(r.files[index * width + i], r, binary_reader));

    ItemOutcome item;
    item.name = parts[0].file.filename().string();
    const bool all_read = std::all_of(parts.begin(), parts.end(), [](const auto& p) { return p.error.empty(); });
    // A pair whose components are both read but cannot be combined is reported on both; a
    // component that cannot be read is reported on its own, and the other keeps its results.
    std::optional<suite::RotatedSpectra> rotd;
    std::string pair_error;
    if (r.pairs) item.name += " + " + parts[1].file.filename().string();
    if (r.pairs && all_read) {
        // The steps may differ by rounding, up to one part in 1e9: for 0.01 s that is 1e-11 s. A
        // larger difference is an error, because the rotation combines the two accelerations
        // sample by sample.
        if (std::fabs(parts[0].dt - parts[1].dt) > 1e-9 * parts[0].dt) {
            pair_error = "the components of a pair must share one time step (" + platform::num2str(parts[0].dt) + " s and " +
                         platform::num2str(parts[1].dt) + " s)";
        } else {
            try {
                rotd = suite::rotd_spectra(parts[0].acceleration, parts[1].acceleration, parts[0].dt, r.periods, r.damping);
            } catch (const std::bad_alloc&) {
                pair_error = "there is not enough memory for the pair's RotD";
            } catch (const std::exception& e) {
                pair_error = e.what();
            }
        }
    }
    // One unreadable component fails the whole pair: it gets no ordinate and no scale, though the
    // readable component still has its own spectra written below.
    item.failed = !all_read || !pair_error.empty();
    if (!item.failed) {
        item.ordinate = rotd ? rotd->RotD50 : parts[0].spectra.PSA;
        // The factor is fitted at the first damping ratio only, and for a pair on RotD50, so both
        // components share one factor and keep their proportion to each other.
        if (r.match) item.scale = suite::match_scale(item.ordinate.row(0), r.target_rows.row(0), r.periods, r.match->first, r.match->second);
    }

    for (std::size_t i = 0; i < parts.size(); ++i) {
        const RecordOutcome& p = parts[i];
        const std::string file = p.file.string();
        Json j = Json::object();
        j["file"] = file;
        // The two errors cannot both be set, since a pair is combined only when both components
        // were read. A pair error is non-empty for both, so both take the branch below and their
        // spectra are not written.
        const std::string error = p.error.empty() ? pair_error : p.error;
        if (!error.empty()) {
            j["error"] = error;
            item.errors.push_back(file + ": " + error);
            // Twelve empty fields between the file and the error keep the row at the 14 columns of
            // records.csv's heading.
            if (r.csv)
                item.csv_records += csv_line({platform::csv_field(file), "", "", "", "", "", "", "", "", "", "", "", "", platform::csv_field(error)});
            item.lines.push_back(text_of(j));
            continue;
        }
        const suite::IntensityMeasures& m = p.measures;
        j["dt"] = p.dt;
        j["points"] = p.points;
        j["PGA"] = json_number<Json>(m.PGA);
        j["PGV"] = json_number<Json>(m.PGV);
        j["PGD"] = json_number<Json>(m.PGD);
        j["Arias"] = json_number<Json>(m.Arias);
        j["D5_95"] = json_number<Json>(m.D5_95);
        j["CAV"] = json_number<Json>(m.CAV);
        j["CAV_gs"] = json_number<Json>(m.CAV_gs);
        j["CAVstd"] = json_number<Json>(m.CAVstd);
        j["SD"] = rows(p.spectra.SD);
        j["SV"] = rows(p.spectra.SV);
        j["PSV"] = rows(p.spectra.PSV);
        j["PSA"] = rows(p.spectra.PSA);
        if (r.pairs) {
            j["pair"] = index + 1;
            // Null when the other component could not be read, so a line of a paired suite has the
            // same members whether or not its pair was combined.
            j["RotD50"] = rotd ? rows(rotd->RotD50) : Json(nullptr);
            j["RotD100"] = rotd ? rows(rotd->RotD100) : Json(nullptr);
        }
        if (r.match) j["scale"] = item.failed ? Json(nullptr) : json_number<Json>(item.scale);
        if (p.inelastic)
            j["inelastic"] = {{"damping", r.damping(0)},        {"hardening", r.hardening},
                              {"ductility", json_numbers<Json>(r.ductility.t())}, {"Cy", rows(p.inelastic->Cy)},
                              {"R_mu", rows(p.inelastic->R_mu)}, {"C_mu", rows(p.inelastic->C_mu)}};
        item.lines.push_back(text_of(j));
        // The JSON line is complete at this point; the rows below are needed only for the tables.
        if (!r.csv) continue;
        // The fields must follow the heading that CsvTables writes for records.csv. Pair and scale
        // are left empty where they do not apply, and the last field, the error, is empty for a
        // record that was read.
        item.csv_records += csv_line({platform::csv_field(file), number(p.dt), std::to_string(p.points), number(m.PGA),
                                      number(m.PGV), number(m.PGD), number(m.Arias), number(m.D5_95), number(m.CAV),
                                      number(m.CAV_gs), number(m.CAVstd),
                                      r.pairs ? std::to_string(index + 1) : "", r.match && !item.failed ? number(item.scale) : "", ""});
        // One row per damping ratio and period: two ratios and 100 periods give 200 rows for each
        // record.
        for (arma::uword d = 0; d < r.damping.n_elem; ++d)
            for (arma::uword k = 0; k < r.periods.n_elem; ++k)
                item.csv_spectra += csv_line({platform::csv_field(file), number(r.damping(d)), number(r.periods(k)),
                                              number(p.spectra.SD(d, k)), number(p.spectra.SV(d, k)),
                                              number(p.spectra.PSV(d, k)), number(p.spectra.PSA(d, k))});
        if (p.inelastic)
            for (arma::uword d = 0; d < r.ductility.n_elem; ++d)
                for (arma::uword k = 0; k < r.periods.n_elem; ++k)
                    item.csv_inelastic += csv_line({platform::csv_field(file), number(r.ductility(d)), number(r.periods(k)),
                                                    number(p.inelastic->Cy(d, k)), number(p.inelastic->R_mu(d, k)),
                                                    number(p.inelastic->C_mu(d, k))});
    }
    // Written once per pair, outside the loop over the components, and only when the two could be
    // combined.
    if (rotd && r.csv)
        for (arma::uword d = 0; d < r.damping.n_elem; ++d)
            for (arma::uword k = 0; k < r.periods.n_elem; ++k)
                item.csv_rotd += csv_line({std::to_string(index + 1), platform::csv_field(parts[0].file.string()),
                                           platform::csv_field(parts[1].file.string()), number(r.damping(d)),
                                           number(r.periods(k)), number(rotd->RotD50(d, k)), number(rotd->RotD100(d, k))});
    return item;
}

// Runs compute_item over every item on `threads` threads and hands the outcomes to `deliver`
// in item order, on the calling thread, as soon as each and those before it are done. Workers
// run at most a window of items ahead of delivery, so a slow item does not let finished ones
// pile up without bound.
void run_items(std::size_t count, unsigned threads, const std::function<ItemOutcome(std::size_t)>& compute,
               const std::function<void(ItemOutcome&&)>& deliver) {
    // With 4 threads the window is 64: items 0 to 63 may be claimed at once, and item 64 waits
    // until item 0 has been delivered.
    const std::size_t window = 16 * static_cast<std::size_t>(threads);
    // One slot per item: the worker that computed it fills the slot, and the calling thread
    // empties it on delivery, which frees the rows and texts. The slots and the counters below are
    // shared under `lock`.
    std::vector<std::optional<ItemOutcome>> done(count);
    std::mutex lock;
    std::condition_variable changed;
    std::size_t next_claim = 0, delivered = 0;
    bool stop = false;
    auto worker = [&] {
        for (;;) {
            std::size_t index;
            {
                std::unique_lock guard(lock);
                // The tests for stop and for no items left are part of the wait, so that a worker
                // held back by the window also wakes up to leave.
                changed.wait(guard, [&] { return stop || next_claim >= count || next_claim < delivered + window; });
                if (stop || next_claim >= count) return;
                index = next_claim++;
            }
            ItemOutcome outcome;
            try {
                // Runs without the lock, which is what lets the items be computed side by side.
                outcome = compute(index);
            } catch (const std::exception& e) {
                // compute_item reports what it expects in the item; anything else still must
                // not end the other items.
                outcome.failed = true;
                // The outcome has no ordinate, so the item is reported and counted as failed
                // without entering the statistics.
                outcome.errors.push_back("item " + std::to_string(index + 1) + ": " + e.what());
                outcome.lines.push_back(text_of(Json{{"item", index + 1}, {"error", e.what()}}));
            }
            {
                std::lock_guard guard(lock);
                done[index] = std::move(outcome);
            }
            // Workers waiting for the window and the calling thread waiting for its next item
            // share this condition variable. Waking just one of them could wake one that has
            // nothing to do, so all are woken.
            changed.notify_all();
        }
    };
    // Declared after the state the workers use, so it is destroyed first, and a jthread joins on
    // destruction: the workers have ended before the mutex and the slots go.
    std::vector<std::jthread> pool;
    try {
        for (unsigned t = 0; t < threads; ++t) pool.emplace_back(worker);
    } catch (const std::system_error& e) {
        // The workers started stop at their next item; the suite fails as a whole.
        {
            std::lock_guard guard(lock);
            // Without this the join on leaving would not end: nothing would be delivered any more,
            // and workers at the edge of the window would wait for ever.
            stop = true;
        }
        changed.notify_all();
        throw platform::Error("thread " + std::to_string(pool.size() + 1) + " of " + std::to_string(threads) +
                              " cannot be started (" + e.what() + "); give fewer with threads=N");
    }
    try {
        while (delivered < count) {
            ItemOutcome ready;
            {
                std::unique_lock guard(lock);
                changed.wait(guard, [&] { return done[delivered].has_value(); });
                ready = std::move(*done[delivered]);
                done[delivered].reset();
            }
            // Called without the lock, so that workers can go on claiming and storing items while
            // this one is being written.
            deliver(std::move(ready));
            {
                std::lock_guard guard(lock);
                // Raised only after the item has been written, so items still being written count
                // against the window, and slow output holds the workers back.
                ++delivered;
            }
            changed.notify_all();
        }
    } catch (...) {
        {
            // deliver threw, for instance because a table could not take its rows. The workers are
            // told to stop after their current item, and the exception goes on to the caller once
            // they have been joined.
            std::lock_guard guard(lock);
            stop = true;
        }
        changed.notify_all();
        throw;
    }
}

// The tidy tables of --csv, written row by row as the items are delivered, each into a private
// file that replaces the table's name only when the suite is done (platform::ReplacingFile):
// a suite that fails leaves the earlier tables as they were.
class CsvTables {
public:
    CsvTables(const fs::path& dir, bool pairs, bool inelastic)
        : records_(dir / "records.csv"), spectra_(dir / "spectra.csv") {
        // The columns must stay in the order in which compute_item builds its rows; nothing else
        // checks that the two agree.
        records_.write("file,dt,points,PGA,PGV,PGD,Arias,D5_95,CAV,CAV_gs,CAVstd,pair,scale,error\n");
        spectra_.write("file,damping,period,SD,SV,PSV,PSA\n");
        if (pairs) {
            rotd_.emplace(dir / "rotd.csv");
            rotd_->write("pair,file1,file2,damping,period,RotD50,RotD100\n");
        }
        if (inelastic) {
            inelastic_.emplace(dir / "inelastic.csv");
            inelastic_->write("file,ductility,period,Cy,R_mu,C_mu\n");
        }
    }
    // Throws platform::Error naming the table that cannot take the rows.
    void add(const ItemOutcome& item) {
        // Called once per item in delivery order, so the rows come out in the order of the suite
        // whichever worker finished first.
        records_.write(item.csv_records);
        spectra_.write(item.csv_spectra);
        if (rotd_) rotd_->write(item.csv_rotd);
        if (inelastic_) inelastic_->write(item.csv_inelastic);
    }
    // Puts the tables in place; throws platform::Error naming one that could not be written whole.
    void close() {
        records_.commit();
        spectra_.commit();
        if (rotd_) rotd_->commit();
        if (inelastic_) inelastic_->commit();
    }

private:
    platform::ReplacingFile records_, spectra_;
    std::optional<platform::ReplacingFile> rotd_, inelastic_;
};

}  // namespace

// Looks only at how a word begins, so suite= with nothing after it is still a suite command, and
// read_request is left to refuse it.
bool is_suite_command(const std::vector<std::string>& words) {
    return std::any_of(words.begin(), words.end(), [](const std::string& w) { return w.rfind("suite=", 0) == 0; });
}

// Runs the whole command and returns its exit status: bad arguments for anything found wrong
// before the computing starts, failed for an error during it or for a record that could not be
// used. `draw` may be empty, and then the picture options are refused.
int run_suite_batch(const std::vector<std::string>& words, std::ostream& out, std::ostream& err, const SuitePlotter& draw) {
    Request r;
    try {
        std::vector<std::string> rest;
        bool jsonl = false;
        for (const auto& w : words) {
            // Taken out before the command line is read, since the options passed to
            // read_command_line are only those that name a folder.
            if (w == "--jsonl") jsonl = true;
            else rest.push_back(w);
        }
        const CommandLine line = read_command_line(rest, {.folder_options = {"--csv", "--png", "--pdf", "--svg"}});
        if (line.help) return write_output(out, kUsage) ? status_ok : status_failed;
        std::vector<PictureFolder> pictures = picture_folders(line);
        if (!pictures.empty() && !draw) throw BadArguments("--" + pictures.front().format + " is not available in this build");
        r = read_request(line.assignments);
        r.pictures = std::move(pictures);
        r.jsonl = jsonl;
        if (line.folders.count("--csv")) r.csv = line.folders.at("--csv");
        // Done after the range test in read_request, so a number outside 1 to 1024 is refused
        // there, not quietly changed.
        r.threads = usable_threads(r.threads);
    } catch (const BadArguments& bad) {
        err << "tarskel_batch: " << bad.what() << '\n' << kUsage << '\n';
        return status_bad_arguments;
    } catch (const std::exception& e) {
        // An exception other than a usage error gives its message alone, without the usage text.
        err << "tarskel_batch: " << e.what() << '\n';
        return status_bad_arguments;
    }

    for (const std::string& warning : r.warnings) err << "tarskel_batch: warning: " << warning << '\n';
    const std::size_t width = r.pairs ? 2 : 1, items = r.files.size() / width;
    const arma::uword D = r.damping.n_elem, P = r.periods.n_elem;
    const Json target = r.target_rows.is_empty() ? Json(nullptr) : rows(r.target_rows);
    bool failed = false, output_ok = true;
    // Once a write has failed, nothing more is sent to the output, but the computing goes on so
    // that the tables and figures are still made. The failure is reported at the end.
    auto emit = [&](const std::string& text) { output_ok = output_ok && static_cast<bool>(out << text); };
    try {
        std::optional<CsvTables> csv;
        if (r.csv) {
            // The folders are prepared before the first output and the first record, so one that
            // cannot be used is reported at once and not after a long computation.
            prepare_output_folder(*r.csv, "--csv");
            csv.emplace(*r.csv, r.pairs, r.inelastic);
        }
        for (const PictureFolder& p : r.pictures) prepare_output_folder(p.folder, "--" + p.format);

        if (r.jsonl) {
            // In this form the first line carries the grid and the target, then come the records,
            // one per line, and last the statistics.
            emit(Json{{"periods", json_numbers<Json>(r.periods)}, {"damping", json_numbers<Json>(r.damping)}, {"target", target}}.dump() + '\n');
        } else {
            // The object is written by hand and left open after "records":[ so that the records
            // can follow as they are finished. The text written after the statistics closes it.
            emit("{\"periods\":" + json_numbers<Json>(r.periods).dump() + ",\"damping\":" + json_numbers<Json>(r.damping).dump() +
                 ",\"records\":[");
        }
        // The suite's ordinates (per damping ratio, one record or pair read after the other, in
        // item order), gathered as the columns of a P x n matrix, so that adding a record appends
        // and never copies what is already there.
        std::vector<std::vector<double>> gathered(D);
        // scales, names and the columns in `gathered` grow together, one entry per item that
        // succeeded, so the same index means the same record or pair in each.
        std::vector<double> scales;
        std::vector<std::string> names;
        bool first_line = true;
        std::mutex binary_reader;
        // The first function runs on the workers, the second on this thread, so the streams, the
        // tables and the gathered values need no lock. No more threads are started than there are
        // items: 3 records on 8 threads start 3.
        run_items(
            items, static_cast<unsigned>(std::min<std::size_t>(r.threads, std::max<std::size_t>(items, 1))),
            [&](std::size_t i) { return compute_item(i, r, binary_reader); },
            [&](ItemOutcome&& item) {
                for (const auto& line : item.lines) {
                    emit(r.jsonl ? line + '\n' : (first_line ? "" : ",") + line);
                    first_line = false;
                }
                // Lets a program reading the lines see each record as soon as it is delivered.
                if (r.jsonl) out.flush();
                for (const auto& e : item.errors) err << "tarskel_batch: " << e << '\n';
                if (csv) csv->add(item);
                failed = failed || item.failed;
                // A failed item has its lines, errors and rows written above but adds nothing to
                // the statistics.
                if (item.ordinate.is_empty()) return;
                for (arma::uword d = 0; d < D; ++d)
                    gathered[d].insert(gathered[d].end(), item.ordinate.begin_row(d), item.ordinate.end_row(d));
                scales.push_back(item.scale);
                names.push_back(item.name);
            });
        if (csv) csv->close();
        std::vector<arma::mat> ordinates;
        for (arma::uword d = 0; d < D; ++d) {
            // No record read: no rows (the statistics are then NaN, written as null).
            ordinates.push_back(gathered[d].empty() ? arma::mat(0, P)
                                                    : arma::mat(gathered[d].data(), P, gathered[d].size() / P).t());
            // Gives back the gathered copy before the next ratio is converted, so not all of the
            // values are held twice.
            gathered[d] = {};
        }

        // Statistics of the suite as read, and of the suite scaled to the target.
        arma::mat median(D, P), logstd(D, P), scaled_median(D, P), scaled_logstd(D, P);
        // One factor per row of the ordinates, in the same order. Without match the factors are
        // NaN and are not used.
        const arma::vec scale(scales);
        for (arma::uword d = 0; d < D; ++d) {
            // P is passed along so that a suite without a single readable record still gives rows
            // of the right width.
            const suite::SuiteStatistics s = suite::suite_statistics(ordinates[d], P);
            median.row(d) = s.median;
            logstd.row(d) = s.logstd;
            if (r.match) {
                // With no record read there is nothing to scale (and no column to scale it by).
                const suite::SuiteStatistics t =
                    ordinates[d].is_empty() ? s : suite::suite_statistics(ordinates[d].each_col() % scale, P);
                // Each record keeps the factor fitted at the first damping ratio, so at the other
                // ratios the scaled median need not lie on the target.
                scaled_median.row(d) = t.median;
                scaled_logstd.row(d) = t.logstd;
            }
        }
        Json tail = Json::object();
        tail["median"] = rows(median);
        tail["logstd"] = rows(logstd);
        tail["target"] = target;
        if (r.match) {
            tail["match"] = {r.match->first, r.match->second};
            tail["scaled_median"] = rows(scaled_median);
            tail["scaled_logstd"] = rows(scaled_logstd);
        }
        if (!r.warnings.empty()) tail["warnings"] = r.warnings;
        if (r.jsonl) {
            emit(text_of(tail) + '\n');
        } else {
            const std::string text = text_of(tail);
            // The tail is an object of its own, {"median":...}. Without its opening brace it
            // continues the object begun above, and its closing brace ends that object:
            // ],"median":...}.
            emit("]," + text.substr(1) + '\n');
        }
        out.flush();

        if (r.csv) {
            std::ostringstream table;
            table << "damping,period,median,logstd,target,scaled_median,scaled_logstd\n";
            for (arma::uword d = 0; d < D; ++d)
                for (arma::uword k = 0; k < P; ++k)
                    table << csv_line({number(r.damping(d)), number(r.periods(k)), number(median(d, k)), number(logstd(d, k)),
                                       r.target_rows.is_empty() ? "" : number(r.target_rows(d, k)),
                                       r.match ? number(scaled_median(d, k)) : "", r.match ? number(scaled_logstd(d, k)) : ""});
            platform::write_text_file(*r.csv / "suite.csv", table.str());
        }
        // There is at least one damping ratio, so ordinates[0] exists even when no record was
        // read; it then has no rows and there is nothing to draw.
        if (!r.pictures.empty() && ordinates[0].n_rows == 0) {
            err << "tarskel_batch: no record could be read; the suite's figures are not drawn.\n";
        } else if (!r.pictures.empty()) {
            SuitePlot plot;
            plot.periods = r.periods;
            plot.damping = r.damping(0);
            plot.ordinate = r.pairs ? "RotD50" : "PSA";
            plot.names = names;
            plot.spectra = ordinates[0];
            plot.median = median.row(0);
            plot.logstd = logstd.row(0);
            if (!r.target_rows.is_empty()) plot.target = r.target_rows.row(0);
            plot.target_name = r.target_name;
            if (r.match) {
                // The same product as for the scaled statistics, at the first damping ratio, so
                // the curves drawn agree with the scaled median beside them.
                plot.scaled = ordinates[0].each_col() % scale;
                plot.scaled_median = scaled_median.row(0);
                plot.match_from = r.match->first;
                plot.match_to = r.match->second;
            }
            draw(r.pictures, plot);
        }
    } catch (const std::bad_alloc&) {
        err << "tarskel_batch: there is not enough memory for the suite.\n";
        return status_failed;
    } catch (const std::exception& e) {
        err << "tarskel_batch: " << e.what() << '\n';
        return status_failed;
    }
    if (!output_ok) {
        err << "tarskel_batch: the JSON cannot be written to standard output.\n";
        return status_failed;
    }
    // One failed record or pair is enough for the failed status, even though the others were
    // written and counted in the statistics.
    return failed ? status_failed : status_ok;
}

}  // namespace batch
