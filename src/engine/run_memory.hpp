#pragma once
// The memory a run needs for what grows with its number of time steps, known from its inputs
// before anything is allocated, so that a run that cannot fit is refused at its entry instead
// of failing part way or being stopped by the system.
#include "engine/run_inputs.hpp"

namespace engine {

// Bytes of what grows with the number of steps, numsteps + 1 values each: the state history
// of a pass (2·nst rows), the control forces, the response and modal coordinate rows and the
// result figures drawn from them, with the steps a record caps (the catalogue's Number of
// Points) taken into account. 0 when no load acts, or the inputs are not numbers the run
// accepts (the run refuses those itself).
double run_memory_need(const RunInputs& in);

// Throws platform::NumericError naming numsteps, the memory needed and the memory there is
// when run_memory_need exceeds platform::memory_limit().
void check_run_memory(const RunInputs& in);

}  // namespace engine
