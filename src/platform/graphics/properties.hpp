#pragma once
// The property tables of the graphics objects: which names each type knows, what kind of value
// each takes and its factory default. Values are checked and brought to one canonical form
// when stored (choices lower-case, colours as 1-by-3 rows), so readers never re-parse them.
#include "platform/graphics/graphics.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace platform::graphics::detail {

enum class Kind {
    text,        // a character row
    lines,       // a text, a cell of texts or a text matrix (several lines)
    scalar,      // a 1-by-1 real
    matrix,      // any real matrix
    position,    // a 1-by-4 real row with non-negative width and height
    limits,      // a 1-by-2 increasing real row
    color,       // [r g b] in 0..1 or a colour name/letter
    color_none,  // as color, or "none"
    choice,      // one of `choices`, case-insensitive
    handle,      // an existing handle or empty
    read_only,   // the model alone writes it
};

struct PropertySpec {
    std::string name;  // canonical spelling
    Kind kind;
    Value factory;
    std::vector<std::string> choices;  // lower-case, for Kind::choice
};

const std::vector<PropertySpec>& schema(ObjectType type);
const PropertySpec* find_spec(ObjectType type, std::string_view name);

// The canonical form of a value for the property, or platform::UsageError naming the property.
Value checked_value(ObjectType type, const PropertySpec& spec, const Value& value);

std::string lower(std::string_view text);
bool same_value(const Value& a, const Value& b);

}  // namespace platform::graphics::detail
