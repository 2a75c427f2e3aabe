// zelk_gui: the shear-building simulator on the desktop.
#include "zelk/zelk_gui.hpp"
#include "platform/graphics/renderer.hpp"

#include <QApplication>

#include <optional>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    platform::graphics::Graphics graphics;
    std::optional<QApplication> qt;
    std::optional<platform::graphics::Renderer> renderer;
    const zelk::GraphicsStartup startup{
        .initialise =
            [&] {
                // Qt takes its own options (-platform, -display, ...) out of argv here, so
                // only the words meant for the program remain.
                qt.emplace(argc, argv);
                renderer.emplace(graphics);
                return std::vector<std::string>(argv + 1, argv + argc);
            },
        .terminate =
            [&] {
                renderer.reset();
                qt.reset();
            },
    };
    return zelk::run_zelk_gui(graphics, startup);
}
