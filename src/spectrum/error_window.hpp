#pragma once
// The small window an input window opens when a check fails: one fixed message and a BACK
// button, driving the program's error flag. Written once for any program: the window's
// title, its BACK callback and the flag it drives are parameters.
#include "platform/graphics/graphics.hpp"

#include <armadillo>
#include <string>

namespace tarskel {

struct ErrorWindow {
    std::string name;      // figure Name, e.g. "TARSKEL: Error"
    std::string callback;  // the window function's name; BACK calls it with 1
};

// call 0: err := 1 and a new error window opens (the caller's window is left as it is);
// call 1 (its BACK): err := 0 and the current figure, the error window itself, closes;
// any other call does nothing.
void error_window(platform::graphics::Graphics& g, const ErrorWindow& window, arma::mat& err,
                  const arma::mat& colormap, double call);

}  // namespace tarskel
