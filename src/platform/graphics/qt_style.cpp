/*
 * Turns stored property values into Qt colours and fonts. For an object's font, object_font()
 * reads the four font properties and combines the family, pixel size, weight and slant into one
 * QFont. The renderer uses that font both to show text and to measure it, so a change here also
 * moves layouts.
 */
#include "platform/graphics/qt_style.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace platform::graphics {

QColor to_qcolor(const Value& value) {
    const auto* m = std::get_if<arma::mat>(&value);
    if (!m || m->n_elem != 3) return QColor(Qt::transparent);
    return QColor::fromRgbF(float((*m)(0)), float((*m)(1)), float((*m)(2)));
}

QString font_family(const std::string& name) {
    std::string key(name);
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (key == "time" || key == "times" || key == "times new roman") return QStringLiteral("Liberation Serif");
    if (key == "fixedsys" || key == "courier" || key == "courier new") return QStringLiteral("DejaVu Sans Mono");
    return QStringLiteral("DejaVu Sans");
}

// Rounds to the nearest pixel: 10 points are 13.33, so 13, and 8 points are 10.67, so 11. The
// lower bound is needed because QFont::setPixelSize() requires a size above zero.
int font_pixels(double points) { return std::max(1, int(std::lround(points * 96.0 / 72.0))); }

bool fixed_cell_font(const std::string& name) {
    std::string key(name);
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return key == "fixedsys";
}

QFont object_font(const Graphics& g, Handle h) {
    const std::string name = g.get_text(h, "FontName");
    QFont font(font_family(name));
    // Fixedsys is a one-size screen font of 8-pixel character cells whatever size is asked for;
    // the tabulated boxes hold their texts at that pitch.
    font.setPixelSize(fixed_cell_font(name) ? fixed_cell_pixels : font_pixels(g.get_number(h, "FontSize")));
    std::string weight = g.get_text(h, "FontWeight");
    font.setWeight(weight == "light"  ? QFont::Light
                   : weight == "demi" ? QFont::DemiBold
                   : weight == "bold" ? QFont::Bold
                                      : QFont::Normal);
    // Both "italic" and "oblique" select the italic face.
    font.setItalic(g.get_text(h, "FontAngle") != "normal");
    return font;
}

}  // namespace platform::graphics
