#include "platform/core/matfile_check.hpp"

#include "platform/core/errors.hpp"
#include "platform/core/memory.hpp"
#include "platform/core/text.hpp"

#include <zlib.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace platform::matfile::detail {
namespace {

// Level-5 element types and array classes, as the format numbers them.
enum ElementType : std::uint32_t {
    mi_int8 = 1, mi_uint8 = 2, mi_int16 = 3, mi_uint16 = 4, mi_int32 = 5, mi_uint32 = 6,
    mi_single = 7, mi_double = 9, mi_int64 = 12, mi_uint64 = 13, mi_matrix = 14,
    mi_compressed = 15, mi_utf8 = 16, mi_utf16 = 17,
};
enum ArrayClass : std::uint32_t {
    class_cell = 1, class_struct = 2, class_object = 3, class_char = 4, class_sparse = 5,
    class_double = 6, class_uint64 = 15,
};
constexpr std::uint32_t complex_flag = 0x0800;
constexpr std::size_t level5_header_size = 128;
constexpr std::size_t v4_header_size = 20;
// Deeper nesting than this is no data the programs could use; it only protects the stack.
constexpr int max_nesting = 32;
// Deflate cannot expand data by more than about 1032:1; a larger declared size is a lie.
constexpr std::uint64_t max_inflate_ratio = 1032;

[[noreturn]] void damaged(const std::string& what) { throw NumericError(what); }

std::uint32_t swap_bytes(std::uint32_t v) { return __builtin_bswap32(v); }
std::uint16_t swap_bytes(std::uint16_t v) { return __builtin_bswap16(v); }

// Bytes of the file in its own byte order.
class ByteView {
public:
    ByteView(std::span<const unsigned char> bytes, bool swap) : bytes_(bytes), swap_(swap) {}

    std::size_t size() const { return bytes_.size(); }
    const unsigned char* data() const { return bytes_.data(); }

    std::uint32_t u32(std::size_t at) const {
        if (at > bytes_.size() || bytes_.size() - at < 4) damaged("a field lies beyond the end of the file");
        std::uint32_t value = 0;
        std::memcpy(&value, bytes_.data() + at, 4);
        return swap_ ? swap_bytes(value) : value;
    }
    std::int32_t i32(std::size_t at) const { return static_cast<std::int32_t>(u32(at)); }
    std::uint16_t u16(std::size_t at) const {
        if (at > bytes_.size() || bytes_.size() - at < 2) damaged("a field lies beyond the end of the file");
        std::uint16_t value = 0;
        std::memcpy(&value, bytes_.data() + at, 2);
        return swap_ ? swap_bytes(value) : value;
    }
    bool swapped() const { return swap_; }

private:
    std::span<const unsigned char> bytes_;
    bool swap_;
};

std::size_t round_up8(std::size_t n) { return (n + 7) & ~std::size_t{7}; }

// Bytes per element of a numeric element type; 0 for any other type.
std::size_t numeric_size(std::uint32_t type) {
    switch (type) {
        case mi_int8: case mi_uint8: return 1;
        case mi_int16: case mi_uint16: return 2;
        case mi_int32: case mi_uint32: case mi_single: return 4;
        case mi_double: case mi_int64: case mi_uint64: return 8;
        default: return 0;
    }
}

// Bytes per character of a text element type that the reader converts; 0 for any other.
std::size_t char_size(std::uint32_t type) {
    switch (type) {
        case mi_int8: case mi_uint8: case mi_utf8: return 1;
        case mi_int16: case mi_uint16: case mi_utf16: return 2;
        default: return 0;
    }
}

struct Element {
    std::uint32_t type;
    std::size_t begin;  // first data byte
    std::size_t size;   // data bytes
    std::size_t next;   // where the following element starts
};

// The element starting at `at` inside [at, end): either the compact form (type and size in
// one word, up to 4 data bytes in the next) or the full form, padded to 8 bytes.
Element read_element(const ByteView& view, std::size_t at, std::size_t end) {
    if (at > end || end - at < 8) damaged("an array ends inside one of its parts");
    const std::uint32_t first = view.u32(at);
    if (first >> 16) {
        const std::size_t size = first >> 16;
        if (size > 4) damaged("a short data element claims more than 4 bytes");
        return {first & 0xffff, at + 4, size, at + 8};
    }
    const std::size_t size = view.u32(at + 4);
    if (size > end - at - 8) damaged("an array part declares more bytes than the array holds");
    const std::size_t padded = round_up8(size);
    const std::size_t next = padded > end - at - 8 ? end : at + 8 + padded;
    return {first, at + 8, size, next};
}

class MatrixChecker {
public:
    explicit MatrixChecker(const ByteView& view) : view_(view) {}

    // The body of one array element (after its tag) occupying [begin, end).
    void check(std::size_t begin, std::size_t end, int depth) const {
        if (begin == end) return;  // an empty array inside a cell or structure
        if (depth > max_nesting) damaged("arrays are nested too deeply");
        const Element flags = read_element(view_, begin, end);
        if (flags.type != mi_uint32 || flags.size != 8) damaged("an array's flags are malformed");
        const std::uint32_t word = view_.u32(flags.begin);
        const std::uint32_t array_class = word & 0xff;
        const bool complex = (word & complex_flag) != 0;

        const Element dims = read_element(view_, flags.next, end);
        if (dims.type != mi_int32 || dims.size < 8 || dims.size % 4 != 0) damaged("an array's dimensions are malformed");
        // Each element of any class takes at least one byte, so a count above the bytes
        // present is damage; checking while multiplying also keeps the product from overflowing.
        const std::uint64_t room = end - begin;
        std::uint64_t count = 1;
        std::int32_t last_dim = 0;
        for (std::size_t at = dims.begin; at < dims.begin + dims.size; at += 4) {
            last_dim = view_.i32(at);
            if (last_dim < 0) damaged("an array has a negative dimension");
            if (last_dim != 0 && count > room / static_cast<std::uint64_t>(last_dim))
                damaged("an array's dimensions exceed the bytes present");
            count *= static_cast<std::uint64_t>(last_dim);
        }

        const Element name = read_element(view_, dims.next, end);
        if (name.type != mi_int8 && name.type != mi_uint8 && name.type != mi_utf8) damaged("an array's name is malformed");

        std::size_t at = name.next;
        switch (array_class) {
            case class_cell: at = check_elements(at, end, count, depth); break;
            case class_struct: at = check_fields(at, end, count, depth); break;
            case class_object: {
                const Element class_name = read_element(view_, at, end);
                if (class_name.type != mi_int8) damaged("an object's class name is malformed");
                at = check_fields(class_name.next, end, count, depth);
                break;
            }
            case class_char:
                if (complex) damaged("a text is marked complex");
                at = check_data(at, end, count, char_size);
                break;
            case class_sparse: at = check_sparse(at, end, static_cast<std::uint64_t>(last_dim), complex); break;
            default:
                if (array_class < class_double || array_class > class_uint64)
                    damaged("an array is of an unknown kind (class " + std::to_string(array_class) + ")");
                at = check_data(at, end, count, numeric_size);
                if (complex) at = check_data(at, end, count, numeric_size);
        }
        if (end - at >= 8) damaged("an array holds more bytes than its parts");
    }

private:
    // One data element of `count` values; its type must be one `size_of` knows.
    std::size_t check_data(std::size_t at, std::size_t end, std::uint64_t count,
                           std::size_t (*size_of)(std::uint32_t)) const {
        if (count == 0 && end - at < 8) return at;  // empty arrays may omit their data
        const Element data = read_element(view_, at, end);
        const std::size_t bytes = size_of(data.type);
        if (bytes == 0) damaged("an array's data has an unknown type (" + std::to_string(data.type) + ")");
        if (data.size != count * bytes) damaged("an array's data does not match its dimensions");
        return data.next;
    }

    // `count` nested array elements (the contents of a cell or the fields of a structure).
    std::size_t check_elements(std::size_t at, std::size_t end, std::uint64_t count, int depth) const {
        if (count > (end - at) / 8) damaged("an array holds fewer elements than its dimensions state");
        for (std::uint64_t i = 0; i < count; ++i) {
            const Element nested = read_element(view_, at, end);
            if (nested.type != mi_matrix) damaged("an element of a cell or structure is not an array");
            check(nested.begin, nested.begin + nested.size, depth + 1);
            at = nested.next;
        }
        return at;
    }

    std::size_t check_fields(std::size_t at, std::size_t end, std::uint64_t count, int depth) const {
        const Element length = read_element(view_, at, end);
        if (length.type != mi_int32 || length.size != 4) damaged("a structure's field names are malformed");
        const std::int32_t name_length = view_.i32(length.begin);
        if (name_length <= 0) damaged("a structure's field names are malformed");
        const Element names = read_element(view_, length.next, end);
        if (names.type != mi_int8 || names.size % static_cast<std::size_t>(name_length) != 0)
            damaged("a structure's field names are malformed");
        const std::uint64_t fields = names.size / static_cast<std::size_t>(name_length);
        if (fields != 0 && count > (end - names.next) / 8 / fields) damaged("a structure holds fewer fields than it names");
        return check_elements(names.next, end, count * fields, depth);
    }

    std::size_t check_sparse(std::size_t at, std::size_t end, std::uint64_t columns, bool complex) const {
        const Element rows = read_element(view_, at, end);
        if (rows.type != mi_int32 || rows.size % 4 != 0) damaged("a sparse array's row indices are malformed");
        const Element starts = read_element(view_, rows.next, end);
        if (starts.type != mi_int32 || starts.size != (columns + 1) * 4) damaged("a sparse array's column starts are malformed");
        const Element values = read_element(view_, starts.next, end);
        const std::size_t bytes = numeric_size(values.type);
        if (bytes == 0 || values.size % bytes != 0) damaged("a sparse array's values are malformed");
        if (!complex) return values.next;
        return check_data(values.next, end, values.size / bytes, numeric_size);
    }

    const ByteView& view_;
};

struct InflateStream {
    z_stream stream{};
    bool open = false;
    InflateStream() { open = inflateInit(&stream) == Z_OK; }
    ~InflateStream() {
        if (open) inflateEnd(&stream);
    }
    InflateStream(const InflateStream&) = delete;
    InflateStream& operator=(const InflateStream&) = delete;

    // Fills [out, out + size) from the input; returns the last status of inflate.
    int fill(unsigned char* out, std::size_t size) {
        stream.next_out = out;
        stream.avail_out = static_cast<uInt>(size);
        int status = Z_OK;
        while (stream.avail_out > 0 && status == Z_OK) status = inflate(&stream, Z_NO_FLUSH);
        return status;
    }
};

// The array stored in one compressed element, inflated, with its tag at offset 0.
std::vector<unsigned char> inflate_array(std::span<const unsigned char> compressed, bool swap) {
    InflateStream zs;
    if (!zs.open) damaged("a compressed variable cannot be unpacked");
    zs.stream.next_in = const_cast<unsigned char*>(compressed.data());
    zs.stream.avail_in = static_cast<uInt>(compressed.size());

    unsigned char tag[8];
    int status = zs.fill(tag, sizeof tag);
    if (zs.stream.avail_out != 0) damaged("a compressed variable is damaged");
    const ByteView tag_view({tag, sizeof tag}, swap);
    if (tag_view.u32(0) != mi_matrix) damaged("a compressed variable does not hold an array");
    const std::uint64_t total = 8 + std::uint64_t{tag_view.u32(4)};
    if (total > max_inflate_ratio * compressed.size() + 64 || total > std::numeric_limits<uInt>::max())
        damaged("a compressed variable declares more data than it can hold");
    if (const auto why = too_large_to_read("a compressed variable unpacks to", static_cast<double>(total)))
        throw Unreadable(*why);

    std::vector<unsigned char> out(static_cast<std::size_t>(total));
    std::memcpy(out.data(), tag, sizeof tag);
    if (status == Z_OK) status = zs.fill(out.data() + 8, out.size() - 8);
    if (zs.stream.avail_out != 0) damaged("a compressed variable is cut short or damaged");
    // The stream must end exactly here, checksum included.
    if (status == Z_OK) {
        unsigned char extra = 0;
        status = zs.fill(&extra, 1);
        if (zs.stream.avail_out != 1) damaged("a compressed variable holds more than its array");
    }
    if (status != Z_STREAM_END) damaged("a compressed variable is damaged");
    return out;
}

CheckedLayout check_level5(std::span<const unsigned char> bytes, bool swap) {
    const ByteView view(bytes, swap);
    std::size_t at = level5_header_size;
    std::size_t count = 0;
    while (at < bytes.size()) {
        ++count;
        const std::string which = "variable " + std::to_string(count);
        if (bytes.size() - at < 8) damaged("the file ends inside " + which);
        const std::uint32_t type = view.u32(at);
        const std::size_t size = view.u32(at + 4);
        if (size > bytes.size() - at - 8)
            damaged(which + " is cut short: it declares " + std::to_string(size) + " bytes, " +
                    std::to_string(bytes.size() - at - 8) + " are present");
        if (size == 0) damaged(which + " is empty");
        if (type == mi_matrix) {
            MatrixChecker(view).check(at + 8, at + 8 + size, 0);
        } else if (type == mi_compressed) {
            const std::vector<unsigned char> inflated = inflate_array(bytes.subspan(at + 8, size), swap);
            const ByteView inner(inflated, swap);
            MatrixChecker(inner).check(8, inflated.size(), 0);
        } else {
            damaged(which + " has an unknown element type (" + std::to_string(type) + ")");
        }
        at += 8 + size;
    }
    return {Layout::level5, count};
}

// Version 4: a run of records, each a 20-byte header (type, rows, columns, imaginary flag,
// name length), the name with its terminating zero, then the real and imaginary parts.
bool valid_v4_type(std::uint32_t type) {
    if (type >= 5000) return false;
    const unsigned machine = type / 1000, zero = type / 100 % 10, precision = type / 10 % 10, kind = type % 10;
    return machine <= 1 && zero == 0 && precision <= 5 && kind <= 2;
}

std::size_t v4_value_size(std::uint32_t type) {
    static constexpr std::size_t sizes[] = {8, 4, 4, 2, 2, 1};
    return sizes[type / 10 % 10];
}

CheckedLayout check_v4(std::span<const unsigned char> bytes) {
    if (bytes.empty()) damaged("the file is empty");
    std::size_t at = 0;
    std::size_t count = 0;
    const bool host_big = std::endian::native == std::endian::big;
    while (at < bytes.size()) {
        ++count;
        const std::string which = "variable " + std::to_string(count);
        if (bytes.size() - at < v4_header_size) damaged("the file ends inside the header of " + which);
        // The type's thousands digit states the byte order (0 little, 1 big endian).
        const ByteView plain(bytes, false), swapped(bytes, true);
        const ByteView* view = nullptr;
        for (const ByteView* candidate : {&plain, &swapped}) {
            const std::uint32_t type = candidate->u32(at);
            const bool file_big = (type / 1000) == 1;
            if (valid_v4_type(type) && (file_big != host_big) == candidate->swapped()) view = candidate;
        }
        if (!view) damaged("it is not a MAT-file (" + which + " has no valid header)");
        const std::uint32_t type = view->u32(at);
        const std::int32_t rows = view->i32(at + 4), columns = view->i32(at + 8);
        const std::int32_t imaginary = view->i32(at + 12), name_length = view->i32(at + 16);
        if (rows < 0 || columns < 0 || (imaginary != 0 && imaginary != 1))
            damaged("it is not a MAT-file (" + which + " has no valid header)");
        if (type % 10 == 1 && imaginary) damaged(which + " is a text marked complex");
        std::size_t left = bytes.size() - at - v4_header_size;
        if (name_length < 1 || static_cast<std::size_t>(name_length) > left) damaged(which + "'s name is cut short");
        if (bytes[at + v4_header_size + name_length - 1] != 0) damaged(which + "'s name is malformed");
        // The reader library sizes a sparse matrix by its largest index, not by the bytes
        // present: a few bytes can ask for gigabytes. The programs read no sparse data.
        if (type % 10 == 2) {
            const char* name = reinterpret_cast<const char*>(bytes.data() + at + v4_header_size);
            throw Unreadable("variable \"" + excerpt(name, 63) + "\" is a sparse matrix, which is not read");
        }
        left -= static_cast<std::size_t>(name_length);
        const std::uint64_t per_value = v4_value_size(type) * (imaginary ? 2 : 1);
        const std::uint64_t values = static_cast<std::uint64_t>(rows) * static_cast<std::uint64_t>(columns);
        if (values > left / per_value) damaged(which + " is cut short: its dimensions exceed the bytes present");
        at += v4_header_size + static_cast<std::size_t>(name_length) + values * per_value;
    }
    return {Layout::v4, count};
}

}  // namespace

std::optional<std::string> too_large_to_read(const std::string& what, double bytes) {
    const auto limit = static_cast<double>(memory_limit());
    if (copies_while_reading * bytes <= limit) return std::nullopt;
    return what + " " + memory_text(bytes) + ", and reading it takes about three times that, more than the " +
           memory_text(limit) + " of memory";
}

CheckedLayout check_layout(std::span<const unsigned char> bytes) {
    if (bytes.size() >= level5_header_size) {
        const unsigned char m0 = bytes[126], m1 = bytes[127];
        if ((m0 == 'I' && m1 == 'M') || (m0 == 'M' && m1 == 'I')) {
            // The marker was written as a 16-bit 'MI' in the writer's byte order.
            const bool file_little = m0 == 'I';
            const bool swap = file_little != (std::endian::native == std::endian::little);
            const std::uint16_t version = ByteView(bytes, swap).u16(124);
            if (version == 0x0100) return check_level5(bytes, swap);
            if (version == 0x0200) return {Layout::hdf5, 0};
            damaged("it declares an unknown MAT-file version");
        }
    }
    return check_v4(bytes);
}

}  // namespace platform::matfile::detail
