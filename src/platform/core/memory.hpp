#pragma once
// How much memory a computation may count on, so that sizes a user or a file asks for can be
// refused before anything is allocated instead of ending in an allocation failure or in the
// system stopping the process.
#include <cstdint>
#include <string>

namespace platform {

// The machine's physical memory, lowered to the process's address-space or data-size limit
// and to its control group's memory limit where one of those is smaller, as they stand the
// first time it is asked. Swap is not counted: a computation that only fits with it does not
// finish in useful time.
std::uint64_t memory_limit();

// A number of bytes for people, in decimal units with three significant digits: "512 bytes",
// "4.10 kB", "80.0 MB", "8.00 GB", "1.20 TB".
std::string memory_text(double bytes);

}  // namespace platform
