// tarskel_gui: earthquake response spectra, in windows.
#include "platform/graphics/renderer.hpp"
#include "tarskel/tarskel_gui.hpp"

int main(int argc, char** argv) {
    platform::graphics::Graphics graphics;
    platform::graphics::QtProgram qt(graphics, argc, argv);
    return tarskel::run_tarskel(graphics, qt.startup());
}
