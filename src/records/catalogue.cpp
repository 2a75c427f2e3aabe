/*
 * Builds the catalogue table as text cells and derives from it what the programs display.
 * build_table sets the constant entries and one points column under a heading row, so a record's
 * table row equals its number. with_imported_records takes such a table and returns it with the
 * rows of imported files rewritten. The display functions measure whatever table they are given,
 * so they show imported values only when called after that step. eq_sc works apart from the table,
 * on record numbers and scale factors alone.
 */
#include "records/catalogue.hpp"

#include "platform/core/errors.hpp"
#include "platform/core/paths.hpp"
#include "platform/core/text.hpp"
#include "records/import.hpp"
#include "records/record.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace records {
namespace {

// Sizes the record list and both points columns. Too many initialisers fail to compile, but too
// few leave null pointers at the end, which build_table would assign to text cells.
constexpr std::size_t record_count = 21;

// The peaks are kept as text so that the table shows them exactly as written here, "-250" and
// "4.41" alike, with no number formatting in between.
struct CatalogueEntry {
    const char* filename;
    const char* short_name;
    const char* description;
    const char* acc;
    const char* vel;
    const char* disp;
};

// Records 1 to 21 in catalogue order; the Num column is the position, the Number of Points
// column belongs to each program's copy.
constexpr std::array<CatalogueEntry, record_count> records = {{
    {"Impval1.mat", "Imperial Valley 1", "Imperial Valley, El Centro, May 18,1940, 270degr.", "341.7", "32.323", "10.86"},
    {"Impval2.mat", "Imperial Valley 2", "Imperial Valley, El Centro, May 18,1940, 180degr.", "210.1", "-36.473",
     "-19.783"},
    {"Mexcit1.mat", "Mexico City 1", "Mexico City, Station 1, Sept.19,1985, 270degr.", "-97.965", "38.739", "19.123"},
    {"Mexcit2.mat", "Mexico City 2", "Mexico City, Station 1, Sept.19,1985, 180degr.", "-167.92", "-60.499", "21.936"},
    {"Nridge1.mat", "Northridge 1", "Northridge, Sylmar County Hosp, Jan.17,1994, 90degr.", "592.639", "-76.936",
     "-15.217"},
    {"Nridge2.mat", "Northridge 2", "Northridge, Santa Monica, City Hall Grounds, Jan.17,1994, 90degr.", "-865.97",
     "41.751", "-14.316"},
    {"Nridge3.mat", "Northridge 3", "Northridge, Arleta and Nordhoff Fire Station, Jan.17,1994, 90degr.", "337.32",
     "-40.362", "8.878"},
    {"Oakwh1.mat", "Oakland Warf 1", "Loma Prieta, Oakland Outer Wharf, Oct.17,1989, 270degr.", "270.361", "-37.574",
     "-7.999"},
    {"Oakwh2.mat", "Oakland Warf 2", "Loma Prieta, Oakland Outer Wharf, Oct.17,1989, 0degr.", "-215.5", "-35.378",
     "8.871"},
    {"Pacoima1.mat", "Pacoima Dam 1", "San Fernando, Pocoima Dam, Feb.9,1971, 196degr.", "1054.9", "-57.499",
     "-10.801"},
    {"Pacoima2.mat", "Pacoima Dam 2", "San Fernando, Pocoima Dam, Feb.9,1971, 286degr.", "-1148.1", "-113.23",
     "37.538"},
    {"Park040.mat", "Parkfield 1", "Parkfield, Cholame, Shandon, June 27,1966, 40degr.", "-232.6", "10.842", "4.41"},
    {"Park130.mat", "Parkfield 2", "Parkfield, Cholame, Shandon, June 27,1966, 130degr.", "-269.6", "11.759", "-3.933"},
    {"Sanfern1.mat", "San Fernando 1", "San Fernando, 8244 Orion Blvd., Feb.9,1971, 90degr.", "-250", "-29.745",
     "-14.789"},
    {"Sanfern2.mat", "San Fernando 2", "San Fernando, 8244 Orion Blvd., Feb.9,1971, 180degr.", "-131.7", "23.933",
     "13.843"},
    {"S_monica.mat", "Santa Monica", "Northridge, Santa Monica City Hall Grounds, Jan.17,1994, 90degr.", "-865.97",
     "41.751", "-14.316"},
    {"Kern1.mat", "Kern County 1", "Kern County, Taft Lincoln Tunnel, July 21,1952, 69degr.", "152.7", "0", "0"},
    {"Kern2.mat", "Kern County 2", "Kern County, Taft Lincoln Tunnel, July 21,1952, 339degr.", "175.9", "0", "0"},
    {"Kobe.mat", "Kobe", "Kobe NS Component", "818.02", "0", "0"},
    {"sin_load.mat", "Sinusoidal", "Sinusoidal Input with frequency = 2*Pi", "918", "0", "0"},
    {"Impval1.mat", "Elcentro", "ElCentro: same as Imperial valley 1", "341.7", "32.323", "10.86"},
}};

using PointsColumn = std::array<const char*, record_count>;

// Matched to the records by position alone, so a reordering must be made in all three lists. The
// last entry, 2689, belongs to the "Elcentro" row, although that row names the same file as the
// first, which has 2688.
constexpr PointsColumn zelk_points = {"2688", "2672", "5000", "5000", "5000", "5000", "5000",
                                      "5000", "5000", "2086", "2088", "1312", "1312", "2976",
                                      "2984", "5000", "2720", "2720", "2567", "3000", "2689"};

// tarskel_gui shows these but reads each record's length from its file.
constexpr PointsColumn tarskel_points = {"2688", "2674", "9006", "9006", "3000", "3000", "3000",
                                         "2000", "2000", "2086", "2088", "1310", "1308", "2975",
                                         "2980", "3000", "2719", "2720", "2566", "3000", "2688"};

platform::TextCell build_table(const PointsColumn& points) {
    namespace col = catalogue_column;
    platform::TextCell table(record_count + 1, 8);
    // Written by position, while the rows below use the named columns, so this order must follow
    // catalogue_column.
    const char* heading[] = {"Num",         "Filename",  "Short name", "Description",
                             "acc[cm/s^2]", "vel[cm/s]", "disp[cm]",   "Number of Points"};
    for (arma::uword c = 0; c < 8; ++c) table(0, c) = heading[c];
    for (std::size_t r = 0; r < record_count; ++r) {
        const CatalogueEntry& e = records[r];
        // Row 0 is the heading: r = 0 fills row 1 and gets the Num "1".
        const arma::uword row = r + 1;
        table(row, col::num) = std::to_string(r + 1);
        table(row, col::filename) = e.filename;
        table(row, col::short_name) = e.short_name;
        table(row, col::description) = e.description;
        table(row, col::acc) = e.acc;
        table(row, col::vel) = e.vel;
        table(row, col::disp) = e.disp;
        table(row, col::points) = points[r];
    }
    return table;
}

// The index is 0-based but the message counts from 1: index 7 on a table of 7 columns reports that
// column 8 is needed.
void require_column(const platform::TextCell& eq_data, arma::uword column) {
    if (column >= eq_data.n_cols)
        throw platform::UsageError("The earthquake record catalogue has " + std::to_string(eq_data.n_cols) +
                                   " columns; column " + std::to_string(column + 1) + " is needed.");
}

// Whether the programs read `file_name` from the user's records folder.
bool imported(const std::string& file_name) {
    // An empty folder path means nothing is imported. Without that test, a bare file name, whose
    // parent path is also empty, would compare equal to it.
    const std::filesystem::path folder = platform::user_records_dir();
    return !folder.empty() && platform::record_file(file_name).parent_path() == folder;
}

// The sample of largest magnitude, with its sign (the first on ties).
double signed_peak(const arma::vec& v) { return v.is_empty() ? 0 : v(arma::abs(v).index_max()); }

// The running trapezoidal integral of samples `step` apart, from 0.
arma::vec integrated(const arma::vec& v, double step) {
    arma::vec out(v.n_elem, arma::fill::zeros);
    // Samples 1, 3, 3 at a step of 0.02 give 0, 0.04, 0.10. An empty input skips the loop and
    // gives an empty result.
    for (arma::uword i = 1; i < v.n_elem; ++i) out(i) = out(i - 1) + 0.5 * step * (v(i - 1) + v(i));
    return out;
}

}  // namespace

platform::TextCell with_imported_records(platform::TextCell eq_data) {
    namespace col = catalogue_column;
    // A table without the points column is returned unchanged instead of raising an error.
    if (eq_data.n_cols <= col::points) return eq_data;
    for (arma::uword row = 1; row < eq_data.n_rows; ++row) {
        const std::string file_name = eq_data(row, col::filename);
        // Rows are judged by file name alone, so an imported Impval1.mat rewrites both row 1 and
        // row 21.
        if (!imported(file_name)) continue;
        Record record;
        try {
            // The row's cells are written only after this succeeds, so a platform::Error leaves
            // the row whole. Other exceptions pass to the caller.
            record = read_record(eq_data, int(row), 1.0, RecordLength::file);
        } catch (const platform::Error&) {
            continue;
        }
        // Both integrations take the samples as catalogue_step apart. The step found from the time
        // column goes only into the Description.
        const arma::vec velocity = integrated(record.acceleration, catalogue_step);
        const arma::vec displacement = integrated(velocity, catalogue_step);
        eq_data(row, col::short_name) = record.variable;
        // A single sample has no second time to subtract, so the catalogue step stands in.
        const double step = record.time.n_elem > 1 ? record.time(1) - record.time(0) : catalogue_step;
        eq_data(row, col::description) = record.variable + ": imported record, " + std::to_string(record.points) +
                                         " points every " + platform::num2str(step) + " s";
        // The factor 100 turns metres into the centimetres of the headings: a peak of -2.5 m/s²
        // becomes -250.
        eq_data(row, col::acc) = platform::num2str(100 * signed_peak(record.acceleration));
        eq_data(row, col::vel) = platform::num2str(100 * signed_peak(velocity));
        eq_data(row, col::disp) = platform::num2str(100 * signed_peak(displacement));
        eq_data(row, col::points) = std::to_string(record.points);
    }
    return eq_data;
}

// Holds the shipped rows only; imported files appear once the result has gone through
// with_imported_records.
platform::TextCell eq_data_zelk() { return build_table(zelk_points); }

platform::TextCell eq_data_tarskel() { return build_table(tarskel_points); }

platform::TextCell padded_column(const platform::TextCell& eq_data, arma::uword column) {
    require_column(eq_data, column);
    std::size_t width = 0;
    // The heading counts towards the width, so Num entries are at least three long and "1" gets
    // two blanks.
    for (arma::uword r = 0; r < eq_data.n_rows; ++r) width = std::max(width, eq_data(r, column).size());
    platform::TextCell padded(eq_data.n_rows, 1);
    for (arma::uword r = 0; r < eq_data.n_rows; ++r) {
        padded[r] = eq_data(r, column);
        // width is the largest size in the column, so this only lengthens a text and never cuts
        // it.
        padded[r].resize(width, ' ');
    }
    return padded;
}

platform::TextCell eq_string_zelk(const platform::TextCell& eq_data) {
    namespace col = catalogue_column;
    const arma::uword shown[] = {col::num, col::description, col::acc, col::vel, col::disp, col::points};
    std::vector<std::string> lines(eq_data.n_rows);
    bool first = true;
    // Lines grow one column at a time, so each column is measured once and starts at the same
    // position in every line. A table lacking one of these columns raises the UsageError of
    // padded_column.
    for (arma::uword column : shown) {
        const platform::TextCell padded = padded_column(eq_data, column);
        for (arma::uword r = 0; r < eq_data.n_rows; ++r) {
            if (!first) lines[r] += ' ';
            lines[r] += padded[r];
        }
        first = false;
    }
    return platform::TextCell::row(std::move(lines));
}

platform::TextCell eq_string_tarskel(const platform::TextCell& eq_data) { return eq_string_zelk(eq_data); }

// 22 for the shipped tables: the heading and 21 records.
double eq_l(const platform::TextCell& eq_data) { return static_cast<double>(eq_data.n_rows); }

platform::TextCell eq_1(const platform::TextCell& eq_data) { return padded_column(eq_data, catalogue_column::num); }

platform::TextCell eq_3(const platform::TextCell& eq_data) {
    return padded_column(eq_data, catalogue_column::short_name);
}

arma::mat eq_sc(const arma::mat& EQ, const arma::mat& SCALE2, double numquakes, arma::uword rows) {
    // The negated comparison also refuses NaN, which fails every comparison. This must come before
    // the cast, as converting a negative or NaN value to an unsigned integer is undefined.
    if (!(numquakes >= 0) || numquakes != std::floor(numquakes))
        throw platform::UsageError("numquakes must be a whole number of records.");
    const auto count = static_cast<arma::uword>(numquakes);
    // Longer inputs are accepted; entries past count are ignored.
    if (EQ.n_elem < count || SCALE2.n_elem < count)
        throw platform::UsageError("EQ and SCALE2 must hold numquakes = " + std::to_string(count) + " entries.");
    arma::mat scales(rows, 1, arma::fill::ones);
    for (arma::uword i = 0; i < count; ++i) {
        const double record = EQ(i);
        if (!(record >= 1 && record <= static_cast<double>(rows)) || record != std::floor(record))
            throw platform::UsageError("EQ holds a record number outside 1.." + std::to_string(rows) + ".");
        // Later entries overwrite earlier ones: EQ = 3, 5, 3 with SCALE2 = 2, 1.5, 4 leaves 4 for
        // record 3 (index 2), 1.5 for record 5 and 1 elsewhere.
        scales(static_cast<arma::uword>(record) - 1) = SCALE2(i);
    }
    return scales;
}

}  // namespace records
