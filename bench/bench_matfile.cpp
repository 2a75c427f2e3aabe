// Reading one record file as the programs do (the structure load), in each format the writer
// produces: level 5 (what the build ships), version 7.3 (HDF5) and version 4. A record is 5000
// samples of time and acceleration, the longest the catalogue lists.
#include "platform/core/matfile.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <sys/resource.h>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using platform::matfile::Format;

// A record file written once per format into a folder of its own, removed at exit.
class RecordFile {
public:
    explicit RecordFile(Format format)
        : path_(fs::temp_directory_path() /
                ("bench_matfile_" + std::to_string(::getpid()) + "_" + std::to_string(static_cast<int>(format)) + ".mat")) {
        arma::mat samples(5000, 2);
        for (arma::uword i = 0; i < samples.n_rows; ++i) {
            samples(i, 0) = 0.02 * static_cast<double>(i);
            samples(i, 1) = std::sin(0.37 * static_cast<double>(i)) * std::exp(-0.0004 * static_cast<double>(i));
        }
        platform::matfile::save(path_, {{"Impval1", samples}}, format);
    }
    ~RecordFile() {
        std::error_code ignored;
        fs::remove(path_, ignored);
    }
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Processor time of the finished child processes (a reader process, where one is used), s.
double children_cpu_seconds() {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void ReadRecord(benchmark::State& state, Format format) {
    const RecordFile file(format);
    const double children_before = children_cpu_seconds();
    for (auto _ : state) {
        platform::matfile::Variables v = platform::matfile::load_struct(file.path());
        benchmark::DoNotOptimize(v.items.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 5000 * 2 * 8);
    // The processor time the CPU column leaves out: what reader processes spent.
    state.counters["child_cpu_us"] = benchmark::Counter(1e6 * (children_cpu_seconds() - children_before),
                                                        benchmark::Counter::kAvgIterations);
}
BENCHMARK_CAPTURE(ReadRecord, level5, Format::level5)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ReadRecord, v73, Format::hdf5)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ReadRecord, v4, Format::v4)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
