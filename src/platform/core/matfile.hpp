#pragma once
// MAT-file reading and writing over matio: level-5 files (plain or compressed), HDF5-based
// (version 7.3) files and valid version-4 files. Damaged or truncated files are refused with
// a clear message; nothing in here trusts a size read from a file before it has been checked
// against the bytes present.
//
// How file variables become values: every numeric class (double, single, the integer
// classes, logical) reads as a real arma::mat, or arma::cx_mat when complex; a text array of
// one row (1- or 2-byte characters) reads as a std::string in UTF-8; a text array of several
// rows reads as a column TextCell, one text per row with its trailing blanks; a cell of
// single-row texts reads as a TextCell of the same shape. Structures, objects, sparse
// matrices, cells holding anything else and arrays of more than two dimensions have no
// value here.
#include "platform/core/value.hpp"

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

namespace platform::matfile {

// All variables of one file, in the order the file lists them.
struct Variables {
    std::vector<std::pair<std::string, Value>> items;

    // The variable of that exact name, or nullptr.
    const Value* find(const std::string& name) const;
};

// Reads every variable of `file` (the structure load). Throws platform::NumericError naming
// the file when it is missing, unreadable or damaged, and naming the variable when one has
// no value here (a structure, a sparse matrix, ...).
Variables load_struct(const std::filesystem::path& file);

enum class Format {
    level5,  // what the data generators write: readable by every MAT-file reader
    hdf5,    // version 7.3
    v4,      // version 4: matrices and ASCII texts only
};

// Writes the variables to `file`, replacing it only once the new file is complete. Throws
// platform::UsageError for a name that is not a valid variable name, a name given twice or
// a cell or a non-ASCII text in a version-4 file, and platform::Error when the file cannot be written. The
// same variables always give the same bytes (level 5 and version 4).
void save(const std::filesystem::path& file, const std::vector<std::pair<std::string, Value>>& variables,
          Format format = Format::level5);

// A typed program variable that a conditional load may assign.
using Target = std::variant<arma::mat*, TextCell*, Value*>;

struct Binding {
    std::string name;
    Target target;
};

struct ConditionalLoadReport {
    bool file_found = false;
    std::vector<std::string> loaded;   // names assigned, in the order of the bindings
    std::vector<std::string> refused;  // names present but of a type the target cannot hold
    std::string error;                 // non-empty when the file exists but is damaged
};

// The conditional load: for each binding whose name the file holds, assigns the value to
// the target; the others keep their values. A missing file loads nothing (silently). A
// variable the target cannot hold (complex or text into a real matrix, ...) is refused
// with one console line naming the file and the variable, and the target keeps its value.
// A damaged file loads nothing and is reported with one console line; it never throws for a
// file's contents (a binding without a target is a platform::UsageError).
ConditionalLoadReport load_conditional(const std::filesystem::path& file, const std::vector<Binding>& bindings);

}  // namespace platform::matfile
