// zelk_gui: the shear-building simulator on the desktop.
#include "platform/graphics/renderer.hpp"
#include "zelk/zelk_gui.hpp"

int main(int argc, char** argv) {
    platform::graphics::Graphics graphics;
    platform::graphics::QtProgram qt(graphics, argc, argv);
    return zelk::run_zelk_gui(graphics, qt.startup());
}
