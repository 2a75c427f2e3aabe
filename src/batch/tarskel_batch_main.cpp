// tarskel_batch: the spectra computation without a display; see batch/tarskel_batch.hpp.
// A build without the Qt renderer (ZELK_BATCH_PNG undefined) refuses the picture options.
#include "batch/suite_batch.hpp"
#include "batch/tarskel_batch.hpp"

#ifdef ZELK_BATCH_PNG
#include "platform/graphics/renderer.hpp"
#include "platform/graphics/snapshot.hpp"
#include "tarskel/tarskel_gui.hpp"
#include "batch/suite_plots.hpp"

#include <stdexcept>
#endif

#include <csignal>
#include <iostream>
#include <string>
#include <vector>

namespace {

#ifdef ZELK_BATCH_PNG
// Draws what the program shows after a computation, off screen: its result window and the
// five figures the window's buttons open, one picture each in every format asked for.
void render_pictures(const std::vector<batch::PictureFolder>& folders, const tarskel::Tarskel& state) {
    const platform::graphics::OffscreenApplication app("tarskel_batch");
    platform::graphics::Graphics graphics;
    platform::graphics::Renderer renderer(graphics);
    tarskel::TarskelSession session{state, graphics};
    const bool option1 = state.option.n_elem == 1 && state.option(0) == 1;
    auto window = option1 ? tarskel::tarskel_gui07 : tarskel::tarskel_gui08;
    window(session, 0);
    for (int figure = 4; figure <= 8; ++figure) window(session, figure);
    renderer.flush();
    for (const batch::PictureFolder& f : folders)
        if (platform::graphics::write_snapshots(renderer, f.folder.string(), "tarskel", f.format).size() != 6)
            throw std::runtime_error("the figures could not all be written to " + f.folder.string());
}

const batch::TarskelPictureRenderer picture_renderer = render_pictures;
const batch::SuitePlotter suite_plotter = batch::draw_suite_plots;
#else
const batch::TarskelPictureRenderer picture_renderer = nullptr;
const batch::SuitePlotter suite_plotter = nullptr;
#endif

}  // namespace

int main(int argc, char** argv) {
    // Past a file-size limit a write fails with EFBIG (and the runner names the file, keeping
    // the earlier one) instead of the signal ending the program with a file cut half-way.
    std::signal(SIGXFSZ, SIG_IGN);
    const std::vector<std::string> words(argv + 1, argv + argc);
    if (batch::is_suite_command(words)) return batch::run_suite_batch(words, std::cout, std::cerr, suite_plotter);
    return batch::run_tarskel_batch(words, std::cout, std::cerr, picture_renderer);
}
