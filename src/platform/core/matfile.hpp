#pragma once
// MAT-file (level 5 / 7.3) reading and writing over matio. Damaged or truncated files are
// refused with a clear message; nothing in here trusts a size read from a file before it
// has been checked against the bytes present.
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
// the file when it is missing, unreadable or damaged. Variables of a class this layer does
// not represent (structures, sparse, integer classes other than those converted to double)
// are refused the same way.
Variables load_struct(const std::filesystem::path& file);

// Writes the variables to `file` as a level-5 MAT-file, replacing it. Throws
// platform::Error when the file cannot be written.
void save(const std::filesystem::path& file, const std::vector<std::pair<std::string, Value>>& variables);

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
// A damaged file loads nothing and is reported with one console line; it never throws.
ConditionalLoadReport load_conditional(const std::filesystem::path& file, const std::vector<Binding>& bindings);

}  // namespace platform::matfile
