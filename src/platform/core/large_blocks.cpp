#include "platform/core/large_blocks.hpp"

#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

namespace {

std::mutex guard;
int depth = 0;

#if defined(__GLIBC__)
// The C library's default trim threshold.
constexpr int default_trim_threshold = 128 * 1024;
// Its largest allowed mapping threshold on 64-bit systems (a matrix of order 2000 fits), which
// its own adaptive threshold also tends to under matrix work; it stays set afterwards.
constexpr int held_mmap_threshold = 32 * 1024 * 1024;
constexpr int held_trim_threshold = 1024 * 1024 * 1024;
#endif

}  // namespace

LargeBlockReuse::LargeBlockReuse() {
    const std::lock_guard<std::mutex> lock(guard);
    if (depth++ > 0) return;
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, held_mmap_threshold);
    mallopt(M_TRIM_THRESHOLD, held_trim_threshold);
#endif
}

LargeBlockReuse::~LargeBlockReuse() {
    const std::lock_guard<std::mutex> lock(guard);
    if (--depth > 0) return;
#if defined(__GLIBC__)
    mallopt(M_TRIM_THRESHOLD, default_trim_threshold);
    malloc_trim(0);
#endif
}

}  // namespace platform
