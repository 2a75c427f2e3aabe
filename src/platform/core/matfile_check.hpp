#pragma once
// Structural check of MAT-file bytes, made before the bytes reach the reader library. The
// library trusts the sizes and counts it reads: a file cut inside its last variable reads as
// if it were whole, and a damaged size makes it allocate or read past what the file holds.
// This check walks every element of a level-5 or version-4 file and proves that each
// declared size, dimension and count fits the bytes actually present, so the library only
// ever sees files whose layout is sound. It interprets nothing beyond sizes and kinds.
#include "platform/core/errors.hpp"

#include <cstddef>
#include <span>

namespace platform::matfile::detail {

// A file whose layout is sound but which holds what is not read here: a version-4 sparse
// matrix, a variable that cannot fit in memory. Not damage, so reported in other words.
class Unreadable : public NumericError {
public:
    using NumericError::NumericError;
};

enum class Layout { level5, hdf5, v4 };

struct CheckedLayout {
    Layout layout = Layout::level5;
    // Top-level variables found (level 5 and version 4); the HDF5 container is left to its
    // own library, which reports damage itself, so the count is not known for it.
    std::size_t variables = 0;
};

// Throws platform::NumericError with a short lower-case description of the first fault
// ("the file ends inside variable 2", ...) when the bytes cannot be a whole MAT-file, and
// Unreadable, described alike, when they are a whole file that holds what is not read here.
CheckedLayout check_layout(std::span<const unsigned char> bytes);

}  // namespace platform::matfile::detail
