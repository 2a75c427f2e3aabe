#pragma once
// The register of zelk_gui's parameters as data, for the user's guide's parameter reference:
// `zelk_batch --parameters` prints it, so the reference is made from the register and the
// window rules themselves and cannot drift from them.
#include <nlohmann/json.hpp>

namespace batch {

// One object per parameter of the register that a window or a name=value argument sets, in
// the register's order: "name"; "window" (the window function that reads it, null for none);
// "default" (the start-up value as rows of numbers, null where the program builds it);
// "rule" (what the windows admit, in the words of their error window, with any bound that
// follows other parameters taken at the defaults); "bound_follows" ("storeys", "storeys and
// dampers" or null); "rounded" (counts and nodes are rounded before the check); "run_input"
// (its position among the run's inputs, 0 for none); "parameter_file" and "settable" (whether
// the parameter file and a name=value argument may set it).
nlohmann::json parameter_listing();

}  // namespace batch
