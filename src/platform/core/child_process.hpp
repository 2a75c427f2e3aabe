#pragma once
// Work that a library does on untrusted input, run in a child process of its own. Some
// libraries trust what they read so far that no check made before them can rule out a crash,
// an endless loop or a runaway allocation on a damaged file; in a child, any of these ends
// the child only, and the caller learns why it got no result.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace platform {

struct ChildLimits {
    std::uint64_t memory_bytes = 0;        // address space the child may take beyond what it inherits
    std::uint64_t output_bytes = 0;        // the most bytes of result the caller takes
    std::chrono::milliseconds time{5000};  // wall-clock time before the child is stopped
};

struct ChildOutcome {
    std::optional<std::string> output;  // the bytes the work returned, when it returned
    std::string failure;                // otherwise what befell the child, e.g. "stopped on signal 11 (Segmentation fault)"
};

// Runs `work` in a forked child under `limits` and returns the bytes it returned. The child
// writes nothing to the standard output or error, leaves no core file and ends without
// running exit handlers. Its output is accepted up to `limits.output_bytes`. An exception
// escaping `work` counts as a failure: work that can fail in expected ways encodes that in
// its output.
ChildOutcome run_in_child(const std::function<std::string()>& work, const ChildLimits& limits);

}  // namespace platform
