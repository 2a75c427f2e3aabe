#pragma once
// Result figures as data: which figures a run produces, in which order, with which series,
// texts, ticks and legends. The window program draws this list; the batch runner writes it.
#include "engine/run.hpp"

#include <armadillo>
#include <optional>
#include <string>
#include <vector>

namespace engine {

struct Series {
    arma::rowvec x, y;
    std::string style;  // line style text; empty: a solid line in the next default colour
};

struct Legend {
    std::vector<std::string> labels;
    int location = 1;  // 1 upper right, 4 lower right corner
};

// The axis that carries a figure's response quantity: x on a profile, whose y axis numbers the
// nodes, elements or dampers; y on every other figure.
enum class ResponseAxis { x, y };

struct FigureDescription {
    int number = 0;                   // figure number, 2 for the first result figure
    std::optional<std::string> name;  // window name; none: the platform's default title
    std::string title, xlabel, ylabel;
    std::string xscale = "linear", yscale = "linear";
    arma::rowvec xtick, ytick;        // empty: automatic ticks
    std::vector<Series> series;
    std::optional<Legend> legend;
    ResponseAxis response_axis = ResponseAxis::y;
};

// The listing window's number and name.
inline constexpr int listing_figure = 1;
inline constexpr const char* listing_name = "LISTING OF FIGURES";

// The standard gravity used to show accelerations in g.
inline constexpr double g_shown = 9.86;

// Every result figure of the run in production order, numbered from 2, selected by the
// figure-group switches the run received (a switch is on when it equals 1).
std::vector<FigureDescription> result_figures(const RunResult& r);

}  // namespace engine
