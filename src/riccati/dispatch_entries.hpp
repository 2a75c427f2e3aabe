#pragma once
// Callback dispatch entries of the Riccati layer: calls by name with positional values.
// Each entry converts its values, calls the typed interface of riccati.hpp and hands back as
// many outputs as were requested. The program's table installer adds them in its own order
// with the declared counts below.
#include "platform/core/dispatch.hpp"

#include <vector>

namespace riccati {

platform::Outputs givens_entry(int nargout, const platform::Args& args);
platform::Outputs schord_entry(int nargout, const platform::Args& args);
platform::Outputs qzexch_entry(int nargout, const platform::Args& args);
platform::Outputs qzeig_entry(int nargout, const platform::Args& args);
platform::Outputs abcdchk_entry(int nargout, const platform::Args& args);
platform::Outputs care_entry(int nargout, const platform::Args& args);
platform::Outputs dare_entry(int nargout, const platform::Args& args);

// The layer's table: the seven entries above with their declared inputs (-(n+1): n fixed
// inputs and a variable list) and outputs, in the relative order the program installs them:
// givens, schord, qzexch, qzeig, abcdchk, dare, care.
std::vector<platform::DispatchEntry> dispatch_entries();

}  // namespace riccati
