#include "riccati/blas_threads.hpp"

#include <dlfcn.h>

namespace riccati {

namespace {

using GetThreads = int (*)();
using SetThreads = void (*)(int);

// OpenBLAS's own entry points, looked up in the process rather than linked, so that any BLAS
// the system provides still works.
struct OpenBlasThreads {
    GetThreads get = reinterpret_cast<GetThreads>(dlsym(RTLD_DEFAULT, "openblas_get_num_threads"));
    SetThreads set = reinterpret_cast<SetThreads>(dlsym(RTLD_DEFAULT, "openblas_set_num_threads"));
    bool available() const { return get != nullptr && set != nullptr; }
    // The count the process started with (its first look comes before any guard changes it).
    int initial = available() ? get() : 1;
};

const OpenBlasThreads& openblas() {
    static const OpenBlasThreads entries;
    return entries;
}

}  // namespace

SingleThreadedBlas::SingleThreadedBlas() {
    const OpenBlasThreads& blas = openblas();
    if (!blas.available()) return;
    const int count = blas.get();
    if (count > 1) {
        blas.set(1);
        previous_ = count;
    }
}

SingleThreadedBlas::~SingleThreadedBlas() {
    if (previous_ > 0) openblas().set(previous_);
}

AllBlasThreads::AllBlasThreads(bool wanted) {
    const OpenBlasThreads& blas = openblas();
    if (!wanted || !blas.available()) return;
    const int count = blas.get();
    if (count < blas.initial) {
        blas.set(blas.initial);
        previous_ = count;
    }
}

AllBlasThreads::~AllBlasThreads() {
    if (previous_ > 0) openblas().set(previous_);
}

}  // namespace riccati
