#include "batch/figure_output.hpp"

#include "batch/toolkit.hpp"
#include "platform/core/csv.hpp"

#include <cmath>
#include <sstream>

namespace batch {

using engine::FigureDescription;
using engine::Series;

namespace {

nlohmann::json ticks(const arma::rowvec& row) { return row.is_empty() ? nlohmann::json(nullptr) : json_numbers(row); }

}  // namespace

nlohmann::json run_json(const std::vector<std::string>& console, const std::vector<engine::FigureDescription>& figures) {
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
        for (const Series& s : f.series) series.push_back({{"x", json_numbers(s.x)}, {"y", json_numbers(s.y)}, {"style", s.style}});
        j["series"] = series;
        j["legend"] = f.legend ? nlohmann::json{{"labels", f.legend->labels}, {"location", f.legend->location}}
                               : nlohmann::json(nullptr);
        list.push_back(j);
    }
    out["figures"] = list;
    return out;
}

void write_figures_csv(const std::filesystem::path& dir, const std::vector<engine::FigureDescription>& figures) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    for (const FigureDescription& f : figures) {
        std::ostringstream out;
        arma::uword rows = 0;
        for (std::size_t s = 0; s < f.series.size(); ++s) {
            out << (s ? "," : "") << 'x' << s + 1 << ",y" << s + 1;
            rows = std::max({rows, f.series[s].x.n_elem, f.series[s].y.n_elem});
        }
        out << '\n';
        for (arma::uword r = 0; r < rows; ++r) {
            for (std::size_t s = 0; s < f.series.size(); ++s) {
                const Series& series = f.series[s];
                if (s) out << ',';
                if (r < series.x.n_elem) out << platform::csv_number(series.x(r));
                out << ',';
                if (r < series.y.n_elem) out << platform::csv_number(series.y(r));
            }
            out << '\n';
        }
        platform::write_text_file(dir / ("figure_" + std::to_string(f.number) + ".csv"), out.str());
    }
}

}  // namespace batch
