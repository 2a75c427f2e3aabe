#include "platform/core/blas_threads.hpp"

#include <atomic>
#include <thread>

#include <dlfcn.h>

namespace platform {

namespace {

using GetThreads = int (*)();
using SetThreads = void (*)(int);
using Shutdown = int (*)();

// OpenBLAS's own entry points, looked up in the process rather than linked, so that any BLAS
// the system provides still works.
struct OpenBlasThreads {
    GetThreads get = reinterpret_cast<GetThreads>(dlsym(RTLD_DEFAULT, "openblas_get_num_threads"));
    SetThreads set = reinterpret_cast<SetThreads>(dlsym(RTLD_DEFAULT, "openblas_set_num_threads"));
    // The shutdown of the pool of worker threads (the one OpenBLAS takes before a fork); a later
    // count above one builds the pool again. Null in versions without it.
    Shutdown shutdown = reinterpret_cast<Shutdown>(dlsym(RTLD_DEFAULT, "blas_thread_shutdown_"));
    bool available() const { return get != nullptr && set != nullptr; }
};

const OpenBlasThreads& openblas() {
    static const OpenBlasThreads entries;
    return entries;
}

// Living SideBySideBlas guards: while there are any, the count stays at one.
std::atomic<int> side_by_side_guards{0};

// The choice set_side_by_side made: -1 none, else 0 or 1.
std::atomic<int> side_by_side_choice{-1};

// Sets the count to `count` when it differs; returns the count to restore, 0 for none.
int switch_to(int count) {
    const OpenBlasThreads& blas = openblas();
    if (!blas.available() || side_by_side_guards.load() > 0) return 0;
    const int now = blas.get();
    if (now == count) return 0;
    blas.set(count);
    return now;
}

void restore(int previous) {
    if (previous > 0) openblas().set(previous);
}

}  // namespace

SingleThreadedBlas::SingleThreadedBlas() : previous_(switch_to(1)) {}
SingleThreadedBlas::~SingleThreadedBlas() { restore(previous_); }

SideBySideBlas::SideBySideBlas() : previous_(switch_to(1)) { ++side_by_side_guards; }
SideBySideBlas::~SideBySideBlas() {
    --side_by_side_guards;
    restore(previous_);
}

bool side_by_side() {
    const int choice = side_by_side_choice.load();
    if (choice >= 0) return choice == 1;
    static const bool pays = std::thread::hardware_concurrency() >= 2;
    return pays;
}

void set_side_by_side(std::optional<bool> choice) { side_by_side_choice = choice ? (*choice ? 1 : 0) : -1; }

void one_blas_thread_from_now() {
    // The pool's idle workers poll for work, yielding the processor between looks, for a while
    // before they sleep: stopped here, they would otherwise keep the other cores busy beside a
    // short run.
    if (switch_to(1) > 0 && openblas().shutdown) openblas().shutdown();
}

}  // namespace platform
