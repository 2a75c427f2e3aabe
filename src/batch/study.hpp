#pragma once
// Parameter studies: many runs of zelk_gui's model in one process, side by side on the
// machine's cores, read as JSON Lines and written as JSON Lines.
//
//   zelk_batch [PARAMETER_FILE.mat] [name=value ...] --runs FILE|- [--jobs N] [--shard K/N] [--figures]
//
// Each input line is one JSON object of parameter names and values, as the command line takes
// them (a number, a text such as "[20 19; 19 18]", a list of numbers or a list of lists for a
// matrix), applied over the defaults, the parameter file and the command line's own name=value
// pairs; "id" (any JSON value) is handed back. Blank lines are no runs. Each run gives one line
// out, in input order:
//   {"line": n, "id": ..., "status": "ok" | "refused" | "failed", "message": "..." (not ok),
//    "summary": [{"number", "title", "peaks": [largest |y| of each series]}, ...],
//    "figures": [...] (with --figures, as the single run writes them)}
// "refused" is a run the input windows would refuse or that cannot fit in memory (a single
// run's status 2), "failed" one that could not be completed (status 1). A line that is not a
// JSON object is refused, as is one that is not UTF-8, longer than 64 MB, nested more than 64
// deep, or that names something other than a parameter ("--csv") or holds a NUL in a text;
// each refusal is that line's output, and the others run. Lines are read as they come; at most
// 4 x jobs are read and not yet written, so the study's memory does not grow with its length.
// --jobs beyond the machine's hardware threads runs as many as it has. --shard K/N runs only the lines whose index (the line number less
// one) is K modulo N, so that N processes, on one machine or many, share a study; their
// outputs sorted by "line" are the whole study's.
#include <iosfwd>
#include <string>
#include <vector>

namespace batch {

// True when the words ask for a study (--runs among them).
bool is_study(const std::vector<std::string>& words);

// Runs the study the words describe; `in` is read for "--runs -". Returns status_ok when every
// run was ok, status_failed when any was refused or failed or the file of runs could not be
// read to its end, status_bad_arguments (with the message on `err`) when the study itself
// cannot start (a file of runs that is a folder or cannot be opened).
int run_study(const std::vector<std::string>& words, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace batch
