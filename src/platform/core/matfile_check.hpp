#pragma once
// Structural check of MAT-file bytes, made before the bytes reach the reader library. The
// library trusts the sizes and counts it reads: a file cut inside its last variable reads as
// if it were whole, and a damaged size makes it allocate or read past what the file holds.
// This check walks every element of a level-5 or version-4 file and proves that each
// declared size, dimension and count fits the bytes actually present, so the library only
// ever sees files whose layout is sound. It interprets nothing beyond sizes and kinds.
#include "platform/core/errors.hpp"

#include <cstddef>
#include <optional>
#include <span>
#include <string>

namespace platform::matfile::detail {

// A file whose layout is sound but which holds what is not read here: a version-4 sparse
// matrix, a variable that cannot fit in memory. Not damage, so reported in other words.
class Unreadable : public NumericError {
public:
    using NumericError::NumericError;
};

// Reading data holds it about three times at once: the file's bytes (unpacked where they are
// compressed), the reader library's copy and the program's value. Data is refused unread when
// that much does not fit in memory.
inline constexpr double copies_while_reading = 3;

// "<what> <size>, and reading it takes about three times that, more than the <limit> of memory",
// when that is so.
std::optional<std::string> too_large_to_read(const std::string& what, double bytes);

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
