// tarskel_batch: the spectra computation without a display; see batch/tarskel_batch.hpp.
#include "batch/tarskel_batch.hpp"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    return batch::run_tarskel_batch(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
