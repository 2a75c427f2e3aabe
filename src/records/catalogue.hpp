#pragma once
// The earthquake record catalogue both programs offer, the display values derived from it,
// and the reading of one record file. Both programs ship the same 21 records; each keeps its
// own copy of the table, which differs only in the Number of Points column.
#include "platform/core/value.hpp"

#include <armadillo>
#include <string>

namespace records {

// Columns of the catalogue table (0-based).
namespace catalogue_column {
inline constexpr arma::uword num = 0;
inline constexpr arma::uword filename = 1;
inline constexpr arma::uword short_name = 2;
inline constexpr arma::uword description = 3;
inline constexpr arma::uword acc = 4;
inline constexpr arma::uword vel = 5;
inline constexpr arma::uword disp = 6;
inline constexpr arma::uword points = 7;
}  // namespace catalogue_column

// The 22-by-8 table of texts of zelk_gui: a heading row, then records 1 to 21.
platform::TextCell eq_data_zelk();

// The table of tarskel_gui: the same, except its own Number of Points column.
platform::TextCell eq_data_tarskel();

// One display line per table row (1-by-n, heading line first): the Num, Description, acc,
// vel, disp and Number of Points columns, each blank-padded on the right to the longest text
// of its column, joined by single blanks. Filename and Short name are not shown.
platform::TextCell eq_string_zelk(const platform::TextCell& eq_data);

// tarskel_gui builds its display lines by the same rule.
platform::TextCell eq_string_tarskel(const platform::TextCell& eq_data);

// One column of the table as a text matrix: n-by-1, every text blank-padded on the right to
// the longest of the column, so all rows have the same length.
platform::TextCell padded_column(const platform::TextCell& eq_data, arma::uword column);

// tarskel_gui's derived values: EQ_l (row count of the table, heading included), EQ_1 (the
// padded Num column) and EQ_3 (the padded Short name column).
double eq_l(const platform::TextCell& eq_data);
platform::TextCell eq_1(const platform::TextCell& eq_data);
platform::TextCell eq_3(const platform::TextCell& eq_data);

// EQ_SC: the last scale factor given to each record in option 2, indexed by record number.
// A rows-by-1 column of ones, then entry EQ(i) := SCALE2(i) for i = 1..numquakes.
// Throws platform::UsageError when EQ or SCALE2 hold fewer than numquakes entries or a
// record number lies outside 1..rows.
arma::mat eq_sc(const arma::mat& EQ, const arma::mat& SCALE2, double numquakes, arma::uword rows = 22);

// How many samples of a record the caller uses.
enum class RecordLength {
    catalogue,  // the table's Number of Points (zelk_gui's run); never more than the file holds
    file,       // every row of the file (tarskel_gui); the Number of Points column is not read
};

// One earthquake record as read from its file.
struct Record {
    std::string file_name;   // as the table names it, e.g. "Mexcit2.mat"
    std::string variable;    // the file name without ".mat", e.g. "Mexcit2"
    std::string short_name;  // table column 3, used in figure titles
    arma::vec time;          // column 1 of every row of the file, s
    arma::vec acceleration;  // scale × column 2 of every row of the file
    arma::uword points = 0;  // number of leading samples to use
    // The Number of Points the table states (RecordLength::catalogue only; 0 otherwise).
    arma::uword catalogue_points = 0;
};

// Reads record `record_number` (1-based; table row record_number + 1) from its file beside
// the program: the structure load, the variable named after the file, time and scaled
// acceleration columns, and the number of samples to use.
//
// With RecordLength::catalogue the number of samples is the table's Number of Points; a file
// holding fewer rows is used as far as it goes (points = its row count) and a console
// warning says so. With RecordLength::file it is the file's row count.
//
// Failures: a record number outside the table, or a table row without the needed columns,
// throws platform::UsageError. A missing or damaged file, a file without the variable named
// after it, a variable that is not a real matrix of at least one row and two columns, and a
// Number of Points that is not a positive whole number throw platform::NumericError naming
// the file.
Record read_record(const platform::TextCell& eq_data, int record_number, double scale,
                   RecordLength length = RecordLength::catalogue);

}  // namespace records
