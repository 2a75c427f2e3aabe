// zelk_record: imports strong-motion records into the catalogue's layout; see batch/record_tool.hpp.
#include "batch/record_tool.hpp"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    return batch::run_record_tool(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
