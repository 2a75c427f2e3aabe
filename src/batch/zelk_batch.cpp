// zelk_batch: the run of zelk_gui without a display, for scripts, comparisons and benchmarks.
//   zelk_batch [PARAMETER_FILE.mat] [name=value ...] [--csv DIR] [--png DIR]
#include "batch/zelk_batch_core.hpp"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const batch::Outcome outcome = batch::zelk_batch(args);
    if (!outcome.error.empty()) std::cerr << "zelk_batch: " << outcome.error << '\n';
    if (!outcome.json.empty()) std::cout << outcome.json << '\n';
    return outcome.status;
}
