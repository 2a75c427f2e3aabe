#pragma once
// Comma-separated tables as spreadsheets and scripts read them, and writing them to a file.
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// The text as one field: quoted (quotes doubled) when it holds a comma, a quote or a line break.
std::string csv_field(std::string_view text);

// The shortest text that reads back as the same double, so exported data loses nothing;
// NaN, Inf and -Inf for the special values.
std::string csv_number(double value);

// Writes `content` to `file` (replacing it). Throws platform::Error "cannot write <file>" when
// the file cannot be opened or any part of the write, the last flush included, fails.
void write_text_file(const std::filesystem::path& file, std::string_view content);

}  // namespace platform
