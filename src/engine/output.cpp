/*
 * Turns a run's console lines and figure descriptions into one JSON object, and the figures'
 * series into CSV files, one per figure, named by the figure's number. Small helpers fix how a
 * double is written: JSON has no NaN or infinity, so these become null there, while the CSV prints
 * them as text. The two outputs share no state and need no order between them.
 */
#include "engine/output.hpp"

#include "platform/core/errors.hpp"

#include <cmath>
#include <cstdio>
#include <fstream>

namespace engine {
namespace {

nlohmann::json number(double x) {
    if (!std::isfinite(x)) return nullptr;
    return x;
}

nlohmann::json numbers(const arma::rowvec& row) {
    nlohmann::json a = nlohmann::json::array();
    for (double x : row) a.push_back(number(x));
    return a;
}

// An empty row gives null, not an empty array.
nlohmann::json ticks(const arma::rowvec& row) { return row.is_empty() ? nlohmann::json(nullptr) : numbers(row); }

// Seventeen significant digits are enough to read back the same double; the longest result, such
// as -1.7976931348623157e+308, has 24 characters and fits the buffer.
std::string csv_number(double x) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.17g", x);
    return buffer;
}

}  // namespace

nlohmann::json run_json(const std::vector<std::string>& console, const std::vector<FigureDescription>& figures) {
    nlohmann::json out;
    out["console"] = console;
    nlohmann::json list = nlohmann::json::array();
    for (const FigureDescription& f : figures) {
        nlohmann::json j;
        j["number"] = f.number;
        j["name"] = f.name ? nlohmann::json(*f.name) : nlohmann::json(nullptr);
        j["title"] = f.title;
        j["xlabel"] = f.xlabel;
        j["ylabel"] = f.ylabel;
        j["xscale"] = f.xscale;
        j["yscale"] = f.yscale;
        j["xtick"] = ticks(f.xtick);
        j["ytick"] = ticks(f.ytick);
        nlohmann::json series = nlohmann::json::array();
        for (const Series& s : f.series) series.push_back({{"x", numbers(s.x)}, {"y", numbers(s.y)}, {"style", s.style}});
        j["series"] = series;
        j["legend"] = f.legend ? nlohmann::json{{"labels", f.legend->labels}, {"location", f.legend->location}}
                               : nlohmann::json(nullptr);
        list.push_back(j);
    }
    out["figures"] = list;
    return out;
}

void write_csv(const std::filesystem::path& dir, const std::vector<FigureDescription>& figures) {
    std::error_code ec;
    // The error code keeps this call from throwing; a directory that could not be made shows up
    // when a file below fails to open.
    std::filesystem::create_directories(dir, ec);
    for (const FigureDescription& f : figures) {
        const std::filesystem::path file = dir / ("figure_" + std::to_string(f.number) + ".csv");
        std::ofstream out(file);
        if (!out) throw platform::Error("cannot write " + file.string());
        arma::uword rows = 0;
        for (std::size_t s = 0; s < f.series.size(); ++s) {
            out << (s ? "," : "") << 'x' << s + 1 << ",y" << s + 1;
            // The longest x or y of the figure sets the row count; shorter ones leave empty cells,
            // so every row keeps two cells per series.
            rows = std::max({rows, f.series[s].x.n_elem, f.series[s].y.n_elem});
        }
        out << '\n';
        for (arma::uword r = 0; r < rows; ++r) {
            for (std::size_t s = 0; s < f.series.size(); ++s) {
                const Series& series = f.series[s];
                if (s) out << ',';
                if (r < series.x.n_elem) out << csv_number(series.x(r));
                out << ',';
                if (r < series.y.n_elem) out << csv_number(series.y(r));
            }
            out << '\n';
        }
        if (!out) throw platform::Error("cannot write " + file.string());
    }
}

}  // namespace engine
