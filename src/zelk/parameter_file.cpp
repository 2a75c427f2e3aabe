#include "zelk/state.hpp"

#include "platform/core/paths.hpp"

namespace zelk {

platform::matfile::ConditionalLoadReport load_parameter_file(Zelk& z, WelcomeLocals& locals) {
    return platform::matfile::load_conditional(platform::beside_program("zelk_gui.mat"),
                                               parameter_file_bindings(z, locals));
}

}  // namespace zelk
