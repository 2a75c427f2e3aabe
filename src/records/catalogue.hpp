#pragma once
// The earthquake record catalogue both programs offer and the display values derived from it.
// Both programs ship the same 21 records; each keeps its own copy of the table, which differs
// only in the Number of Points column.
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

// The table with every row whose record file the user has imported (a file of that name in
// the user's records folder, which both programs read before their own) describing that file
// instead of the shipped record: Short name the name given at import (the file name without
// ".mat"), a Description saying it is imported with its length and step, the signed peak
// acceleration (cm/s²), velocity (cm/s) and displacement (cm) of its samples (the velocity and
// displacement integrated from rest by the trapezoidal rule at 0.02 s), and Number of Points its
// row count. Rows of shipped records stay as they are; a file that cannot be read leaves its
// row as it is (reading the record reports the file). Both programs' copies go through it.
platform::TextCell with_imported_records(platform::TextCell eq_data);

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

}  // namespace records
