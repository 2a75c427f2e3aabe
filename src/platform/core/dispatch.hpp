#pragma once
// The callback dispatch table: functions reachable by name from callback texts such as
// "zelk_gui02(3)" and from calls by name with a list of values. Each entry declares how many
// inputs and outputs it takes; a call through the table checks both before the body runs.
#include "platform/core/value.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

using Args = std::vector<Value>;     // the inputs given, in order (their count is nargin)
using Outputs = std::vector<Value>;  // at least as many values as outputs were requested

// The body of an entry: receives the number of outputs requested and the given inputs.
using EntryFunction = std::function<Outputs(int nargout, const Args& args)>;

struct DispatchEntry {
    std::string name;
    EntryFunction function;
    // Declared inputs; -(n+1) means n fixed inputs followed by a variable list, for which no
    // input count is checked.
    int inputs = 0;
    int outputs = 0;
    // The line number the argument-count messages name.
    int line = 1;
};

class DispatchTable {
public:
    // Appends an entry (installation order is kept). A second entry of the same name is a
    // programming error and throws platform::UsageError.
    void add(DispatchEntry entry);

    // Lookup by exact name; nullptr when absent.
    const DispatchEntry* find(std::string_view name) const;

    // Calls the entry through its argument-count checks. Throws platform::UsageError with
    // the exact run-time message when too many inputs or outputs are involved, and for a
    // name the table does not hold.
    Outputs call(std::string_view name, const Args& args, int nargout) const;

    const std::vector<DispatchEntry>& entries() const { return entries_; }

private:
    std::vector<DispatchEntry> entries_;
};

// Each layer exports its callable functions as one such list (name, declared counts,
// function); a program installs the entries it wants, by name, in its own order.
// The entry named `name` in a list; throws platform::UsageError when there is none.
const DispatchEntry& entry_named(const std::vector<DispatchEntry>& entries, std::string_view name);

// A program's table: the entries of `available` named in `order`, installed in that order.
DispatchTable table_in_order(const std::vector<DispatchEntry>& available, const std::vector<std::string_view>& order);

// "Run-time Error: File: N Line: L Column: 0 The function "N" was called with more than the
// declared number of <what> (D)", where what is "inputs" or "outputs".
std::string count_error_message(std::string_view name, int line, std::string_view what, int declared);

// A callback text name(integer), e.g. "zelk_gui02(3)" or "figure(5)". Blanks around the
// parts are allowed; anything else is not a callback text.
struct CallbackText {
    std::string name;
    double argument = 0;
};
std::optional<CallbackText> parse_callback(std::string_view text);

}  // namespace platform
