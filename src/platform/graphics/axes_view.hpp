#pragma once
// Draws one axes of the model into a QCustomPlot that covers its figure's canvas: the plot box
// sits at the axes' Position, the curves, patches and texts are rebuilt from the model.
#include "platform/graphics/graphics.hpp"

#include <map>
#include <utility>
#include <vector>

class QCustomPlot;

namespace platform::graphics {

// The earlier outlines (XData, YData) of lines and patches drawn with EraseMode "none": moving
// such an object does not erase where it was, so a bar grown in steps shows every step.
using Trails = std::map<Handle, std::vector<std::pair<arma::mat, arma::mat>>>;

// Places the plot box at its tabulated margins, moved in where its tick labels, axis labels or
// wrapped title would otherwise leave the window. Runs before every replot, so a zoomed axis fits too.
void fit_margins(QCustomPlot& plot);

void draw_axes(const Graphics& graphics, Handle axes, QCustomPlot& plot, const Trails& trails = {});

}  // namespace platform::graphics
