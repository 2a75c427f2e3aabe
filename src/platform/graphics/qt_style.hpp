#pragma once
// Conversions from model values to Qt: colours, fonts, the font families the programs name.
#include "platform/graphics/graphics.hpp"

#include <QColor>
#include <QFont>
#include <QString>

namespace platform::graphics {

// [r g b] in 0..1 to a colour; "none" or anything else that is not a colour is transparent.
QColor to_qcolor(const Value& value);
// The installed family for a font name: "Time" is Liberation Serif, "Fixedsys" DejaVu Sans
// Mono, everything else a sans-serif face.
QString font_family(const std::string& name);
// Fixedsys: a 13-pixel monospaced face, about 8 pixels per character.
constexpr int fixed_cell_pixels = 13;
bool fixed_cell_font(const std::string& name);
// The object's FontName, FontSize (points, 96/72 pixels each; Fixedsys keeps its one size),
// FontWeight and FontAngle.
QFont object_font(const Graphics& graphics, Handle h);
// Pixel size of a point size on the platform's fixed 96/72 scale.
int font_pixels(double points);

}  // namespace platform::graphics
