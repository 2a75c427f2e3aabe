// Whole runs of the engine without drawing: parameters as a run without windows builds them,
// the run, and the figure descriptions. S5 also reports the process's peak resident memory.
#include "engine/figures.hpp"
#include "engine/run.hpp"
#include "platform/core/console.hpp"
#include "zelk/parameters.hpp"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <string>
#include <vector>

namespace {

using Assignments = std::vector<std::pair<std::string, std::string>>;

std::string row(arma::uword count, const std::function<double(arma::uword)>& value) {
    std::string text = "[";
    for (arma::uword i = 0; i < count; ++i) text += (i ? " " : "") + std::to_string(value(i));
    return text + "]";
}

engine::RunInputs inputs_of(const Assignments& assignments) {
    return zelk::run_inputs(zelk::headless_parameters(assignments));
}

void whole_run(benchmark::State& state, const Assignments& assignments) {
    const engine::RunInputs inputs = inputs_of(assignments);
    platform::ConsoleCapture quiet;
    for (auto _ : state) {
        const engine::RunResult result = engine::run(inputs);
        auto figures = engine::result_figures(result);
        benchmark::DoNotOptimize(figures.data());
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

const Assignments S1 = {{"control", "1"}};
const Assignments S2 = {{"control", "1"}, {"modal", "0"}};
const Assignments S3 = {{"ndof", "999"}, {"control", "1"}, {"Earthquake", "1"}};
const Assignments S4 = {{"ndof", "200"}, {"modal", "0"}, {"control", "1"}};

Assignments s5() {
    // One damper on every storey, each about 1 % of its storey mass.
    return {{"ndof", "999"},
            {"control", "1"},
            {"tmdamp", "1"},
            {"numtmd", "999"},
            {"nodloc", row(999, [](arma::uword i) { return static_cast<double>(i + 1); })},
            {"md", row(999, [](arma::uword) { return 10.0; })},
            {"kd", row(999, [](arma::uword) { return 2000.0; })},
            {"cd", row(999, [](arma::uword) { return 50.0; })}};
}

const Assignments S6 = {{"ndof", "100"},  {"quake", "0"},         {"periodic", "1"},  {"numfreq", "3"},
                        {"Tf", "[1 2 0.5]"}, {"pmax", "[1000 800 500]"}, {"phase", "[0 0.5 1]"}, {"iter", "3"}};

// The modal formulation with control at growing storey counts: the cost should grow about
// linearly with the number of storeys.
void modal_scaling(benchmark::State& state) {
    const std::string storeys = std::to_string(state.range(0));
    whole_run(state, {{"ndof", storeys}, {"control", "1"}, {"Earthquake", "1"}});
}

}  // namespace

BENCHMARK(modal_scaling)->Arg(125)->Arg(250)->Arg(500)->Arg(999)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(whole_run, S1_defaults_modal_control, S1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(whole_run, S2_defaults_conventional_control, S2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(whole_run, S3_999_storeys_modal_control, S3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(whole_run, S4_200_storeys_conventional_control, S4)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(whole_run, S5_999_storeys_999_dampers_modal_control, s5())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(whole_run, S6_harmonic_100_storeys_iter3, S6)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
