#pragma once
// Level-5 MAT-files as other writers store them by default: each top-level variable deflated
// into its own compressed element. The platform's writer does not compress, so tests make
// such files from the bytes it writes. Link ZLIB::ZLIB.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace testing_support {

// The bytes of a little-endian level-5 file with every top-level variable deflated.
inline std::vector<unsigned char> deflate_variables(const std::vector<unsigned char>& plain) {
    std::vector<unsigned char> out(plain.begin(), plain.begin() + 128);
    for (std::size_t at = 128; at + 8 <= plain.size();) {
        std::uint32_t size = 0;
        std::memcpy(&size, plain.data() + at + 4, 4);
        uLongf packed_size = compressBound(8 + size);
        std::vector<unsigned char> packed(packed_size);
        EXPECT_EQ(compress2(packed.data(), &packed_size, plain.data() + at, 8 + size, 6), Z_OK);
        const std::uint32_t tag[2] = {15, static_cast<std::uint32_t>(packed_size)};
        out.insert(out.end(), reinterpret_cast<const unsigned char*>(tag), reinterpret_cast<const unsigned char*>(tag) + 8);
        out.insert(out.end(), packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(packed_size));
        at += 8 + size;
    }
    return out;
}

}  // namespace testing_support
