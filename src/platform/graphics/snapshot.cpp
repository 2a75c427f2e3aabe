#include "platform/graphics/snapshot.hpp"

#include "platform/core/text.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QPixmap>
#include <QWidget>

#include <cctype>
#include <cmath>

namespace platform::graphics {
namespace {

std::string file_part(std::string text) {
    std::string out;
    for (char c : text) {
        bool keep = std::isalnum(static_cast<unsigned char>(c));
        if (keep) out += c;
        else if (!out.empty() && out.back() != '_') out += '_';
    }
    while (!out.empty() && out.back() == '_') out.pop_back();
    return out.empty() ? "untitled" : out;
}

std::string figure_part(Handle h) {
    if (h == std::floor(h)) return platform::num2str(h);
    return "h" + file_part(platform::num2str(-h));  // a non-integer handle
}

}  // namespace

std::vector<std::string> write_snapshots(Renderer& renderer, const std::string& folder, const std::string& prefix) {
    renderer.draw_now();
    QDir().mkpath(QString::fromStdString(folder));
    std::vector<std::string> written;
    Graphics& g = renderer.graphics();
    std::vector<Handle> figures = g.figures();
    for (auto it = figures.rbegin(); it != figures.rend(); ++it) {
        QWidget* window = renderer.window(*it);
        if (!window) continue;
        std::string path = folder + "/" + prefix + "_" + figure_part(*it) + "_" +
                           file_part(figure_title(g, *it)) + ".png";
        if (window->grab().save(QString::fromStdString(path), "PNG")) written.push_back(path);
    }
    return written;
}

}  // namespace platform::graphics
