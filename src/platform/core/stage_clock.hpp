#pragma once
// Seconds spent in a stage of a computation, for the profiling counters of the benchmarks.
#include <chrono>

namespace platform {

// Adds the seconds of its lifetime to *target (nothing when target is null).
class StageClock {
public:
    explicit StageClock(double* target) : target_(target), start_(std::chrono::steady_clock::now()) {}
    ~StageClock() {
        if (target_) *target_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }
    StageClock(const StageClock&) = delete;
    StageClock& operator=(const StageClock&) = delete;

private:
    double* target_;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace platform
