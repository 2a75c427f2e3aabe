#pragma once
// The checks the input windows make when they store their entries, made at once on a whole
// parameter state, so that a run without windows refuses exactly what the windows refuse, in
// the same words.
#include "zelk/state.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelk {

// Where the values of a parameter state came from, for the messages that name them.
struct ValueSources {
    std::vector<std::pair<std::string, std::string>> assignments;  // name=value as given, in order
    std::optional<std::filesystem::path> parameter_file;
    std::vector<std::string> from_file;  // the names the parameter file replaced
};

// How a message names the value of parameter `name`: "ndof=0" as it was given (the last time),
// "nodloc = 21 from the parameter file "p.mat"", or "nodloc = 20" for the program's own value;
// long values cut to a readable length.
std::string value_origin(const Zelk& z, const ValueSources& sources, std::string_view name);

// The welcome window's check of the number of storeys, made before the rows are rebuilt from
// it. Throws as check_as_the_windows.
void check_welcome_entry(Zelk& z, const ValueSources& sources);

// Goes through the welcome, system properties, analysis type, loading, control and time history data
// windows as a user who confirms each of them with these values: every entry a window reads is
// checked by its parameter's rule (every entry of a row; one number where the window has one
// box), stored rounded where the rule rounds, and the rows a count counts are fitted to it as
// the window fits them; a window's own conditions (an analysis, a load, a kind of control
// force) are checked where that window checks them. Without a time history analysis the
// loading, control and time history data windows are not reached and check nothing; a value
// given as name=value is checked by its box's rule all the same, wherever it is. What the
// windows set on the way is set too: the number of modes lowered to the degrees of freedom
// unless it was given, no modal formulation without the eigenvalue analysis, the time step of
// 0.02 s under an earthquake record. Throws platform::UsageError at the first refusal:
// "<value origin>: Please Select Correctly or Specify Valid Numbers (<what the entry must be>)."
void check_as_the_windows(Zelk& z, const ValueSources& sources);

}  // namespace zelk
