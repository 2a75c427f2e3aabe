// zelk_batch: the run of zelk_gui without a display, for scripts, comparisons and benchmarks.
//   zelk_batch [PARAMETER_FILE.mat] [name=value ...] [--csv DIR] [--png DIR] [--pdf DIR] [--svg DIR]
// A build without the Qt renderer (ZELK_BATCH_PNG undefined) refuses the picture options.
#include "batch/parameter_listing.hpp"
#include "batch/study.hpp"
#include "batch/toolkit.hpp"
#include "batch/zelk_batch.hpp"
#include "platform/core/blas_threads.hpp"

#ifdef ZELK_BATCH_PNG
#include "platform/core/errors.hpp"
#include "platform/core/paths.hpp"

#include <dlfcn.h>
#endif

#include <csignal>
#include <iostream>
#include <string>
#include <vector>

namespace {

#ifdef ZELK_BATCH_PNG
// The renderer lives in a module beside the program, loaded on the first run that asks for
// pictures: the windowing and plotting libraries it needs are not loaded by any other run.
using RenderPictures = void (*)(const std::vector<batch::PictureFolder>&, const std::vector<engine::FigureDescription>&);

void render_pictures(const std::vector<batch::PictureFolder>& folders,
                     const std::vector<engine::FigureDescription>& figures) {
    static RenderPictures render = [] {
        const std::string module = platform::beside_program(ZELK_BATCH_PICTURES_MODULE).string();
        void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) throw platform::Error("the picture renderer cannot be loaded: " + std::string(dlerror()));
        void* entry = dlsym(handle, "zelk_batch_render_pictures");
        if (entry == nullptr) throw platform::Error("the picture renderer " + module + " has no entry point.");
        return reinterpret_cast<RenderPictures>(entry);
    }();
    render(folders, figures);
}

const batch::PictureRenderer picture_renderer = render_pictures;
#else
const batch::PictureRenderer picture_renderer = nullptr;
#endif

}  // namespace

int main(int argc, char** argv) {
    // A run keeps to one BLAS thread but where large products pay for more; the study runner
    // does throughout.
    // Past a file-size limit a write fails with EFBIG (and the runner names the file, keeping
    // the earlier one) instead of the signal ending the program with a file cut half-way.
    std::signal(SIGXFSZ, SIG_IGN);
    platform::one_blas_thread_from_now();
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && args[0] == "--parameters") {
        std::cout << batch::parameter_listing().dump(1) << '\n';
        return std::cout ? 0 : 1;
    }
    if (batch::is_study(args)) return batch::run_study(args, std::cin, std::cout, std::cerr);
    return batch::zelk_batch(args, std::cout, std::cerr, picture_renderer);
}
