#pragma once
// Machine-readable output of a run: the console lines and the figure descriptions as JSON,
// and one CSV file per figure.
#include "engine/figures.hpp"

#include <filesystem>
#include <ostream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace batch {

// {"console": [...], "figures": [{"number", "name", "title", "xlabel", "ylabel", "xscale",
// "yscale", "xtick", "ytick", "series": [{"x", "y", "style"}], "legend"}]}. Numbers keep
// their full double precision; NaN and infinities become null; absent ticks, names and
// legends are null.
nlohmann::json run_json(const std::vector<std::string>& console, const std::vector<engine::FigureDescription>& figures);

// Writes the text of run_json(console, figures).dump() to `out` as it is produced, without
// building the document: the same characters, numbers formatted by the same routine. Texts
// that are not UTF-8 (a record file's name) are written with U+FFFD in place of their bad
// bytes, as dump() with error_handler_t::replace writes them; nothing throws. Returns whether
// everything was written.
bool write_run_json(std::ostream& out, const std::vector<std::string>& console,
                    const std::vector<engine::FigureDescription>& figures);

// Writes DIR/figure_<number>.csv for every figure (creating DIR), each through
// platform::write_text_file (never through a link), in the layout of a figure window's "Export data as CSV" (axes,line,label,x,y: one row per
// plotted point), written by the same code.
// Throws platform::Error when a file cannot be written.
void write_figures_csv(const std::filesystem::path& dir, const std::vector<engine::FigureDescription>& figures);

}  // namespace batch
