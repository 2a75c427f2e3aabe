#pragma once
// The run's entries of the callback dispatch table, as adapters from positional values to
// the typed engine. The program's table installer adds them in its own order.
#include "platform/core/dispatch.hpp"

namespace engine {

// ground(a, N, dt) -> a_c, v_g, x_g (rows of N). Declared 3 inputs, 3 outputs.
platform::Outputs ground_entry(int nargout, const platform::Args& args);

inline constexpr int ground_inputs = 3;
inline constexpr int ground_outputs = 3;

}  // namespace engine
