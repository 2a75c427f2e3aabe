#pragma once
// One earthquake record as both programs read it from its file beside the program.
#include "platform/core/value.hpp"

#include <armadillo>
#include <string>

namespace records {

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
// throws platform::UsageError. A missing or damaged file, a path that is not a regular file
// (a directory, a named pipe), a file without the variable named after it, a variable that is
// not a real matrix of at least one row and two columns, a time or acceleration sample that
// is NaN or infinite (named by row and column), and a Number of Points that is not a
// positive whole number throw platform::NumericError naming the file.
Record read_record(const platform::TextCell& eq_data, int record_number, double scale,
                   RecordLength length = RecordLength::catalogue);

}  // namespace records
