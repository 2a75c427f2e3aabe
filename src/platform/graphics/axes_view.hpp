#pragma once
// Draws one axes of the model into a QCustomPlot that covers its figure's canvas: the plot box
// sits at the axes' Position, the curves, patches and texts are rebuilt from the model.
#include "platform/graphics/graphics.hpp"

class QCustomPlot;

namespace platform::graphics {

void draw_axes(const Graphics& graphics, Handle axes, QCustomPlot& plot);

}  // namespace platform::graphics
