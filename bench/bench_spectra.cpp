// The spectra computation alone, the records already in memory: option 1 with nine damping
// ratios and option 2 with nine records, each over 1500 steps and 160 periods.
#include "spectrum/spectra.hpp"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

arma::vec synthetic_record(unsigned seed) {
    arma::arma_rng::set_seed(seed);
    return arma::vec(arma::randn<arma::vec>(3000));
}

void Option1NineDampingRatios(benchmark::State& state) {
    const arma::vec a = synthetic_record(1);
    const arma::vec damp{0.0, 0.02, 0.05, 0.1, 0.15, 0.2, 0.3, 0.5, 0.7};
    for (auto _ : state) {
        tarskel::Spectra s = tarskel::spectra_option1(a, damp);
        benchmark::DoNotOptimize(s.SD.memptr());
        benchmark::ClobberMemory();
    }
    state.counters["oscillator_steps"] = benchmark::Counter(9.0 * 160 * 1500, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(Option1NineDampingRatios)->Unit(benchmark::kMillisecond);

void Option2NineRecords(benchmark::State& state) {
    std::vector<arma::vec> records;
    for (unsigned i = 0; i < 9; ++i) records.push_back(synthetic_record(10 + i));
    for (auto _ : state) {
        tarskel::Spectra s = tarskel::spectra_option2(9, [&](arma::uword i) { return records[i - 1]; }, 0.02);
        benchmark::DoNotOptimize(s.SD.memptr());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(Option2NineRecords)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
