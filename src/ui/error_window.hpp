#pragma once
// The error window both programs open when an entry fails its check: one fixed message and a
// BACK button. It drives the program's error flag: 1 from the moment a window opens until the
// BACK of any error window is pressed. Each program passes its own title, callback name, flag
// and colour map.
#include "platform/graphics/graphics.hpp"

#include <armadillo>
#include <string>

namespace ui {

struct ErrorWindowNames {
    std::string title;     // figure Name, e.g. "ZELK: Error"
    std::string function;  // the program's error window function; BACK calls it with 1
};

// call 0: err := 1 and the error window opens, or, when one is open already, that one comes
//         to the front (one at a time, however often a check fails); the calling window and
//         every other figure are left as they are.
// call 1: its BACK: err := 0 and the current figure (the error window whose BACK was pressed)
//         closes.
// Any other call does nothing.
void error_window(platform::graphics::Graphics& g, const ErrorWindowNames& names, arma::mat& err,
                  const arma::mat& mat0, double call);

// The test every input window makes before it leaves (DONE, BACK): an error window is still
// pending while err holds 1.
bool error_pending(const arma::mat& err);

}  // namespace ui
