#pragma once
// The headless runner of the spectra computation: the same state, defaults, record files and
// computation as the window program, driven by NAME=VALUE words instead of windows.
//
//   tarskel_batch option=1 RECORD=1 SCALE1=1 damp=[0.02 0.05]
//   tarskel_batch option=2 EQ=[1 5 10] SCALE2=[1 2 1] DAMP=0.02 --csv out
//
// JSON goes to `out`: {"PERIOD": [...], "SD": [[...], ...], "SV", "PSV", "SA", "TIME": [...],
// "ACCEL": [[...], ...]}: PERIOD and TIME as flat lists, the others one list per row as the
// program holds them, NaN as null.
#include <iosfwd>
#include <string>
#include <vector>

namespace batch {

// Runs one computation from the command-line words after the program name; returns the exit
// status (batch/toolkit.hpp). Messages (bad
// arguments, read failures, warnings of the record reader) go to `err`.
int run_tarskel_batch(const std::vector<std::string>& words, std::ostream& out, std::ostream& err);

}  // namespace batch
