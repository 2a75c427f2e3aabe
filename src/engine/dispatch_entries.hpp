#pragma once
// The engine's entries of the callback dispatch table, as adapters from positional values to
// the typed engine.
#include "platform/core/dispatch.hpp"

#include <vector>

namespace engine {

// The layer's table: ground(a, N, dt) -> a_c, v_g, x_g (rows of N), declared 3 inputs and 3
// outputs.
std::vector<platform::DispatchEntry> dispatch_entries();

}  // namespace engine
