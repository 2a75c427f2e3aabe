// Whole runs of the engine without drawing: parameters as a run without windows builds them,
// the run, and the figure descriptions. Counters give the seconds per run spent in the run's
// stages and in making the figure descriptions, and the process's peak resident memory.
#include "engine/figures.hpp"
#include "engine/model.hpp"
#include "engine/response.hpp"
#include "engine/run.hpp"
#include "platform/core/blas_threads.hpp"
#include "platform/core/console.hpp"
#include "platform/core/large_blocks.hpp"
#include "platform/core/stage_clock.hpp"
#include "zelk/parameters.hpp"
#include "zelk/window_checks.hpp"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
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
    engine::RunTimings t;
    double figures_s = 0;
    for (auto _ : state) {
        const engine::RunResult result = engine::run(inputs, engine::catalogue_record, &t);
        std::vector<engine::FigureDescription> figures;
        {
            const platform::StageClock clock(&figures_s);
            figures = engine::result_figures(result);
        }
        benchmark::DoNotOptimize(figures.data());
    }
    const double runs = static_cast<double>(state.iterations());
    const std::pair<const char*, double> stages[] = {
        {"modes_s", t.modes},
        {"care_s", t.continuous_gain},
        {"care_loop_s", t.continuous_closed_loop},
        {"discretise_s", t.discretisation},
        {"dare_s", t.discrete_gain},
        {"dare_loop_s", t.discrete_closed_loop},
        {"time_loop_s", t.time_loop},
        {"post_s", t.postprocess},
        {"run_s", t.total},
        {"figures_s", figures_s},
    };
    for (const auto& [name, seconds] : stages) state.counters[name] = seconds / runs;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

const Assignments S1 = {{"control", "1"}};
const Assignments S2 = {{"control", "1"}, {"modal", "0"}};
const Assignments S3 = {{"ndof", "999"}, {"control", "1"}, {"Earthquake", "1"}};
const Assignments S4 = {{"ndof", "200"}, {"modal", "0"}, {"control", "1"}};
const Assignments S7 = {{"ndof", "400"}, {"modal", "0"}, {"control", "1"}};
const Assignments S8 = {{"ndof", "999"}, {"modal", "0"}, {"control", "1"}};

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

// The conventional time loop alone, over the 4500 steps of a record: the default building of
// `storeys` storeys, three force pairs at the top under collocated velocity feedback (a damping
// gain that is stabilising whatever the building), an earthquake-like input.
void time_loop(benchmark::State& state) {
    const arma::uword ns = static_cast<arma::uword>(state.range(0)), n = ns;
    const engine::PropertyRows rows = engine::distribute_properties({2, static_cast<int>(ns), 3.4e6, 1e4, 1000, 3.4e6, 0.017, {}, {}, {}});
    const engine::StructureMatrices s = engine::assemble(rows, engine::Dampers{});
    const arma::mat A(engine::state_matrix(s));
    arma::mat BL(n, 3, arma::fill::zeros);
    for (arma::uword j = 0; j < 3; ++j) {
        BL(n - 1 - j, j) = 1;
        BL(n - 2 - j, j) = -1;
    }
    arma::mat B(2 * n, 3, arma::fill::zeros);
    B.rows(n, 2 * n - 1) = BL / 1000;
    const arma::vec E = arma::join_cols(arma::vec(n, arma::fill::zeros), -arma::vec(n, arma::fill::ones));
    const engine::Discrete d = engine::discretise_conventional(A, B, E, arma::vec(2 * n, arma::fill::zeros), 0.02);
    const arma::uword steps = 4500;
    arma::rowvec a_c(steps);
    for (arma::uword i = 0; i < steps; ++i) a_c(i) = std::sin(0.2 * i) * std::exp(-0.001 * i);
    engine::TimeLoopInputs in;
    in.numsteps = steps;
    in.s0 = arma::vec(2 * n, arma::fill::zeros);
    in.control = in.control_active = true;
    in.nf = 3;
    in.G = arma::join_rows(arma::mat(3, n, arma::fill::zeros), arma::mat(2e3 * BL.t()));
    in.Fmax = 1e4;
    in.a_c = &a_c;
    for (auto _ : state) {
        const engine::History h = engine::time_loop(d, in);
        benchmark::DoNotOptimize(h.s.memptr());
    }
}

// The modal time loop alone, over the 4500 steps of a record: the default building of 20
// storeys in its first `modes` modes, four force pairs near the top, an earthquake-like input.
// The forces stay below their limit, as a design for the building keeps them.
void modal_time_loop(benchmark::State& state) {
    const arma::uword ns = 20, N = static_cast<arma::uword>(state.range(0)), nf = 4;
    const engine::PropertyRows rows = engine::distribute_properties({2, static_cast<int>(ns), 3.4e6, 1e4, 1000, 3.4e6, 0.017, {}, {}, {}});
    const engine::StructureMatrices s = engine::assemble(rows, engine::Dampers{});
    const engine::ModeTable modes = engine::eigen_analysis(engine::state_matrix(s), s, N);
    arma::sp_mat BL(ns, nf);
    for (arma::uword j = 0; j < nf; ++j) {
        BL(ns - 1 - j, j) = 1;
        BL(ns - 2 - j, j) = -1;
    }
    const arma::vec x0(ns, arma::fill::zeros), v0(ns, arma::fill::zeros);
    const engine::ModalSpace q = engine::modal_transformation(modes, s, BL, x0, v0);
    const engine::Discrete d = engine::discretise_modal(modes, q, arma::vec(), 0.02);
    const arma::uword steps = 4500;
    arma::rowvec a_c(steps);
    for (arma::uword i = 0; i < steps; ++i) a_c(i) = std::sin(0.2 * i) * std::exp(-0.001 * i);
    engine::TimeLoopInputs in;
    in.numsteps = steps;
    in.s0 = engine::stack_real_imag(q.q0);
    in.control = in.control_active = state.range(1) != 0;
    in.nf = nf;
    in.G = arma::mat(nf, 2 * N, arma::fill::zeros);
    for (arma::uword f = 0; f < nf; ++f)
        for (arma::uword k = 0; k < N; ++k) in.G(f, N + k) = 2e3 * std::cos(0.7 * (f + 1.0) * (k + 1.0));
    in.Fmax = 1e4;
    in.a_c = &a_c;
    // The histories' memory stays with the process from one loop to the next, as it mostly does
    // within a run: the loop's own work is measured, not the system's clearing of fresh pages.
    const platform::LargeBlockReuse reuse;
    for (auto _ : state) {
        const engine::History h = engine::time_loop(d, in);
        benchmark::DoNotOptimize(h.s.memptr());
    }
}

}  // namespace

BENCHMARK(modal_time_loop)->ArgNames({"modes", "control"})->Args({4, 0})->Args({4, 1})->Args({12, 1})->Unit(benchmark::kMicrosecond);
BENCHMARK(time_loop)->Arg(200)->Arg(400)->Arg(999)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(modal_scaling)->Arg(125)->Arg(250)->Arg(500)->Arg(999)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(whole_run, S1_defaults_modal_control, S1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(whole_run, S2_defaults_conventional_control, S2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(whole_run, S3_999_storeys_modal_control, S3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(whole_run, S4_200_storeys_conventional_control, S4)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(whole_run, S7_400_storeys_conventional_control, S7)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(whole_run, S8_999_storeys_conventional_control, S8)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(whole_run, S5_999_storeys_999_dampers_modal_control, s5())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(whole_run, S6_harmonic_100_storeys_iter3, S6)->Unit(benchmark::kMillisecond);

// The BLAS as zelk_batch has it: one thread, and no pool of idle workers polling beside the runs.
int main(int argc, char** argv) {
    platform::one_blas_thread_from_now();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
