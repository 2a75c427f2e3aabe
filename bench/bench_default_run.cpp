// The default building run in one process, as the Python package calls it: the arguments read
// and checked, the run, its figures. The package's benchmark script holds building.run() to it.
#include "batch/zelk_batch.hpp"
#include "engine/run.hpp"
#include "platform/core/console.hpp"

#include <benchmark/benchmark.h>

namespace {

void BM_default_run_in_process(benchmark::State& state) {
    for (auto _ : state) {
        platform::ThreadConsoleCapture console;
        const batch::Arguments arguments = batch::parse_arguments({});
        const engine::RunInputs inputs = batch::checked_inputs(arguments);
        auto figures = batch::run_figures(arguments, engine::plan_run(inputs));
        benchmark::DoNotOptimize(figures);
    }
}
BENCHMARK(BM_default_run_in_process)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
