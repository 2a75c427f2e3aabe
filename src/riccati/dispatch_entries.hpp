#pragma once
// Callback dispatch entries of the Riccati layer: calls by name with positional values.
// Each entry converts its values, calls the typed interface of riccati.hpp and hands back as
// many outputs as were requested. The program's table installer adds them in its own order
// with the declared counts below.
#include "platform/core/dispatch.hpp"

#include <string_view>
#include <vector>

namespace riccati {

platform::Outputs givens_entry(int nargout, const platform::Args& args);
platform::Outputs schord_entry(int nargout, const platform::Args& args);
platform::Outputs qzexch_entry(int nargout, const platform::Args& args);
platform::Outputs qzeig_entry(int nargout, const platform::Args& args);
platform::Outputs abcdchk_entry(int nargout, const platform::Args& args);
platform::Outputs care_entry(int nargout, const platform::Args& args);
platform::Outputs dare_entry(int nargout, const platform::Args& args);

// Declared inputs (-(n+1): n fixed inputs and a variable list) and outputs of each entry.
struct DeclaredCounts {
    std::string_view name;
    int inputs;
    int outputs;
};
inline constexpr DeclaredCounts givens_counts{"givens", 2, 1};
inline constexpr DeclaredCounts schord_counts{"schord", 3, 2};
inline constexpr DeclaredCounts qzexch_counts{"qzexch", 4, 3};
inline constexpr DeclaredCounts qzeig_counts{"qzeig", 2, 1};
inline constexpr DeclaredCounts abcdchk_counts{"abcdchk", 4, 5};
inline constexpr DeclaredCounts dare_counts{"dare", -4, 4};
inline constexpr DeclaredCounts care_counts{"care", -4, 4};

// The complete table entry of one of the names above (throws platform::UsageError for any
// other name).
platform::DispatchEntry dispatch_entry(std::string_view name);

// All seven entries in the relative order the program installs them:
// givens, schord, qzexch, qzeig, abcdchk, dare, care.
std::vector<platform::DispatchEntry> dispatch_entries();

}  // namespace riccati
