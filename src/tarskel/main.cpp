// tarskel_gui: earthquake response spectra, in windows.
#include "platform/graphics/renderer.hpp"
#include "tarskel/tarskel_gui.hpp"

#include <QApplication>

#include <string>
#include <vector>

int main(int argc, char** argv) {
    QApplication application(argc, argv);  // takes the toolkit's own options off the line
    platform::graphics::Graphics graphics;
    platform::graphics::Renderer renderer(graphics);
    return tarskel::run_tarskel(graphics, std::vector<std::string>(argv + 1, argv + argc));
}
