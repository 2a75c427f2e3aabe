// Work in a child process: what it returns comes back; a crash, a hang, a runaway allocation
// or an oversized result ends the child only and is told apart.
#include "platform/core/child_process.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <thread>

namespace {

using namespace std::chrono_literals;
using platform::ChildLimits;

// Asks for `bytes` from the allocator and touches them.
std::string allocate(std::size_t bytes) {
    // The volatile writes keep the compiler from dropping the malloc and free pair, which would
    // report "granted" without asking the allocator. Only the first and last byte are touched, so
    // bytes must be at least 1.
    auto* p = static_cast<volatile char*>(std::malloc(bytes));
    if (!p) return "refused";
    p[0] = 1;
    p[bytes - 1] = 1;
    std::free(const_cast<char*>(p));
    return "granted";
}

TEST(ChildProcess, ResultsComeBackAndEveryFailureEndsTheChildOnly) {
    // In order: the memory ceiling, the largest result and the time allowed. Here 64 MiB lets 16
    // MiB through and refuses 256 MiB.
    const ChildLimits small{64u << 20, 16u << 20, 10s};
    struct Case {
        const char* what;
        std::function<std::string()> work;
        ChildLimits limits;
        std::optional<std::string> output;
        std::string failure;
    };
    // Success pairs an output with an empty failure text; failure pairs nullopt with a reason. The
    // refused allocation counts as success, because malloc returns null and the work goes on to
    // return "refused". The hang would sleep 60 s but is cut off at 200 ms.
    const Case cases[] = {
        {"bytes, zeros included", [] { return std::string("a\0b", 3); }, small, std::string("a\0b", 3), ""},
        {"a result of a megabyte", [] { return std::string(1u << 20, 'x'); }, small, std::string(1u << 20, 'x'), ""},
        {"an allocation within the ceiling", [] { return allocate(16u << 20); }, small, std::string("granted"), ""},
        {"an allocation beyond the ceiling", [] { return allocate(256u << 20); }, small, std::string("refused"), ""},
        {"a crash", []() -> std::string { std::raise(SIGSEGV); return ""; }, small, std::nullopt,
         "stopped on signal 11 (Segmentation fault)"},
        {"an abort", []() -> std::string { std::abort(); }, small, std::nullopt, "stopped on signal 6 (Aborted)"},
        {"a hang", []() -> std::string { std::this_thread::sleep_for(60s); return ""; }, {64u << 20, 16u << 20, 200ms},
         std::nullopt, "took longer than 0.2 s"},
        {"a result beyond its limit", [] { return std::string(2u << 20, 'x'); }, {64u << 20, 1u << 20, 10s},
         std::nullopt, "sent more data than its result may hold"},
        {"an exception", []() -> std::string { throw std::runtime_error("no"); }, small, std::nullopt,
         "failed with exit status 3"},
    };
    for (const Case& c : cases) {
        // The cases run one after another in this process, so a crash or abort that escaped its
        // child would end the loop here.
        const platform::ChildOutcome outcome = platform::run_in_child(c.work, c.limits);
        EXPECT_EQ(outcome.output, c.output) << c.what;
        EXPECT_EQ(outcome.failure, c.failure) << c.what;
    }
}

}  // namespace
