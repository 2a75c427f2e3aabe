#pragma once
// Comma-separated tables as spreadsheets and scripts read them, and writing them to a file.
#include <armadillo>

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// The text as one field: quoted (quotes doubled) when it holds a comma, a quote or a line break.
std::string csv_field(std::string_view text);

// The shortest text that reads back as the same double, so exported data loses nothing;
// NaN, Inf and -Inf for the special values.
std::string csv_number(double value);

// The one layout of a figure's data, from a figure window's export and from the runners alike:
// the header, then one row per plotted point, `axes,line,label,x,y` (axes and lines numbered
// from 1 in the order they were made; the line's legend label as shown, without the blanks
// that pad shorter legend rows).
inline constexpr std::string_view plotted_data_header = "axes,line,label,x,y\n";
// Appends the rows of one line: the first min(x, y) points of its data.
void append_plotted_line(std::string& csv, int axes, int line, std::string_view label, const arma::mat& x,
                         const arma::mat& y);

// Writes `content` to `file` through platform::write_file_replacing (a private file renamed
// over the name, never through a link). Throws platform::Error "cannot write <file>: <why>"
// when any part of the write, the last byte on the device included, fails; the earlier file
// is then kept.
void write_text_file(const std::filesystem::path& file, std::string_view content);

}  // namespace platform
