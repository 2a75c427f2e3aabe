#pragma once
// zelk_record: brings a record from a strong-motion file into the catalogue's layout.
//
//   zelk_record import FILE --as NAME [--unit g|m/s2|gal] [--dt S] [--to DIR] [--force]
//
// writes NAME.mat (one variable NAME: time and acceleration in m/s² every 0.02 s) into the
// user's records folder, or DIR, where both programs find it before their own records. It never
// replaces a file it did not write itself unless --force is given, prints what it read and
// wrote, and refuses a malformed file with a message that names the line (nothing written).
#include <ostream>
#include <string>
#include <vector>

namespace batch {

// Returns the exit status: 0 written, 1 refused (malformed file, a file in the way, a write
// that failed), 2 bad arguments.
int run_record_tool(const std::vector<std::string>& words, std::ostream& out, std::ostream& err);

}  // namespace batch
