// Spectra of record suites: one record of 8,000 samples at 0.005 s over 100 periods and one
// damping ratio, by the library, by two compiled imitations of array-language code of the same
// mathematics (per-step array expressions across periods; the textbook per-period loop) and by
// the plain array-language program itself (reference/suite_spectra.m, run by GNU Octave when it
// is installed); the intensity measures and the RotD of a pair; and the whole program on a
// generated suite of 2,000 such records, as AT2 text files and as MAT-files; the record's
// constant-ductility spectra.
#include "platform/core/matfile.hpp"
#include "spectrum/suite.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>

namespace {

constexpr arma::uword kSamples = 8000;
constexpr double kStep = 0.005;
constexpr int kSuiteRecords = 2000;

// A ground-motion-like history: seeded noise under a rise/decay envelope, peak near 3 m/s².
arma::vec synthetic_record(unsigned seed) {
    arma::arma_rng::set_seed(seed);
    arma::vec a = arma::randn<arma::vec>(kSamples);
    for (arma::uword k = 0; k < kSamples; ++k) {
        const double t = k * kStep;
        a(k) *= std::min(1.0, t / 3.0) * std::exp(-0.08 * t);
    }
    return a;
}

void RecordSpectra(benchmark::State& state) {
    const arma::vec a = synthetic_record(1);
    const arma::rowvec T = suite::log_periods();
    for (auto _ : state) {
        suite::ResponseSpectra s = suite::response_spectra(a, kStep, T, arma::vec{0.05});
        benchmark::DoNotOptimize(s.PSA.memptr());
        benchmark::ClobberMemory();
    }
    state.counters["records"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(RecordSpectra)->Unit(benchmark::kMillisecond);

// Constant-ductility spectra of the same record: 100 periods, six target ductilities,
// elastoplastic, 5 % damping.
void RecordConstantDuctilitySpectra(benchmark::State& state) {
    const arma::vec a = synthetic_record(1);
    const arma::rowvec T = suite::log_periods();
    const arma::vec ductility{1.5, 2, 3, 4, 6, 8};
    for (auto _ : state) {
        suite::InelasticSpectra s = suite::constant_ductility_spectra(a, kStep, T, ductility, 0.05, 0.0);
        benchmark::DoNotOptimize(s.Cy.memptr());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(RecordConstantDuctilitySpectra)->Unit(benchmark::kMillisecond);

// Evaluates one array operation into a new array, as an interpreted array language does.
template <class Expression>
arma::vec evaluated(const Expression& e) {
    return arma::vec(e);
}

// The same spectra as an array language user vectorises them: for each period the step
// coefficients from the matrix exponential of [0 1; -w² -2zw]*dt and two linear solves; then
// one array expression per operation at each time step, across all periods, each giving a
// new array; the same free-vibration tail; PSA = w²*SD.
arma::rowvec array_language_psa(const arma::vec& a, double dt, const arma::rowvec& periods, double zeta) {
    const arma::uword P = periods.n_elem;
    arma::vec p11(P), p12(P), p21(P), p22(P), n1(P), n2(P), x1(P), x2(P);
    const arma::vec B{0, -1};
    for (arma::uword j = 0; j < P; ++j) {
        const double w = 2 * std::numbers::pi / periods(j);
        const arma::mat A{{0, 1}, {-w * w, -2 * zeta * w}};
        const arma::mat Phi = arma::expmat(A * dt);
        const arma::vec G0 = arma::solve(A, (Phi - arma::eye(2, 2)) * B);
        const arma::vec G1 = arma::solve(A, G0 - dt * B);
        p11(j) = Phi(0, 0), p12(j) = Phi(0, 1), p21(j) = Phi(1, 0), p22(j) = Phi(1, 1);
        x1(j) = G1(0) / dt, x2(j) = G1(1) / dt;
        n1(j) = G0(0) - x1(j), n2(j) = G0(1) - x2(j);
    }
    const std::size_t tail = suite::tail_steps(periods.max(), zeta, dt);
    arma::vec u(P, arma::fill::zeros), v(P, arma::fill::zeros), peak(P, arma::fill::zeros);
    for (std::size_t k = 0; k < a.n_elem + tail; ++k) {
        const double now = k < a.n_elem ? a(k) : 0.0, next = k + 1 < a.n_elem ? a(k + 1) : 0.0;
        const arma::vec un = evaluated(evaluated(evaluated(evaluated(p11 % u) + evaluated(p12 % v)) + evaluated(n1 * now)) +
                                       evaluated(x1 * next));
        const arma::vec vn = evaluated(evaluated(evaluated(evaluated(p21 % u) + evaluated(p22 % v)) + evaluated(n2 * now)) +
                                       evaluated(x2 * next));
        u = un;
        v = vn;
        peak = evaluated(arma::max(peak, evaluated(arma::abs(u))));
    }
    return arma::rowvec(peak.t() % arma::square(2 * std::numbers::pi / periods));
}

// The textbook form of the same mathematics as an array language user writes it: for each
// period, the step matrices from the matrix exponential and two linear solves, then the state
// [u; u'] advanced one sample at a time by 2x2 matrix products, x = Phi*x + G*[a(k); a(k+1)],
// each product and sum a new small array; the same tail; PSA = w²*max|u|.
arma::rowvec textbook_psa(const arma::vec& a, double dt, const arma::rowvec& periods, double zeta) {
    arma::rowvec psa(periods.n_elem);
    const arma::vec B{0, -1};
    const std::size_t tail = suite::tail_steps(periods.max(), zeta, dt);
    for (arma::uword j = 0; j < periods.n_elem; ++j) {
        const double w = 2 * std::numbers::pi / periods(j);
        const arma::mat A{{0, 1}, {-w * w, -2 * zeta * w}};
        const arma::mat Phi = arma::expmat(A * dt);
        const arma::vec G0 = arma::solve(A, (Phi - arma::eye(2, 2)) * B);
        const arma::vec G1 = arma::solve(A, G0 - dt * B);
        const arma::mat G = arma::join_rows(G0 - G1 / dt, G1 / dt);
        arma::vec x(2, arma::fill::zeros);
        double peak = 0;
        for (std::size_t k = 0; k < a.n_elem + tail; ++k) {
            const arma::vec ground{k < a.n_elem ? a(k) : 0.0, k + 1 < a.n_elem ? a(k + 1) : 0.0};
            x = evaluated(evaluated(Phi * x) + evaluated(G * ground));
            peak = std::max(peak, std::fabs(x(0)));
        }
        psa(j) = w * w * peak;
    }
    return psa;
}

// Both references compute the same numbers as the library; a mismatch would make the
// comparison meaningless.
template <arma::rowvec (*reference)(const arma::vec&, double, const arma::rowvec&, double)>
void RecordSpectraReference(benchmark::State& state) {
    const arma::vec a = synthetic_record(1);
    const arma::rowvec T = suite::log_periods();
    const arma::rowvec expected = reference(a, kStep, T, 0.05);
    const arma::rowvec psa = suite::response_spectra(a, kStep, T, arma::vec{0.05}).PSA;
    if (arma::abs(expected - psa).max() > 1e-9 * psa.max()) state.SkipWithError("the two computations disagree");
    for (auto _ : state) {
        arma::rowvec r = reference(a, kStep, T, 0.05);
        benchmark::DoNotOptimize(r.memptr());
        benchmark::ClobberMemory();
    }
    state.counters["records"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(RecordSpectraReference<array_language_psa>)->Name("RecordSpectraArrayExpressionsAcrossPeriods")->Unit(benchmark::kMillisecond);
BENCHMARK(RecordSpectraReference<textbook_psa>)->Name("RecordSpectraTextbookPerPeriod")->Unit(benchmark::kMillisecond);

// Writes one number a line, to the last digit.
void write_column(const std::filesystem::path& file, const arma::vec& values) {
    std::ofstream out(file);
    out.precision(17);
    for (double v : values) out << v << '\n';
}

// The same spectra computed by the plain array-language program beside this file (GNU Octave's
// octave-cli, when it is installed), in the form `form` ("across" or "per_period"). Each
// iteration's time is the program's own timing of its computation, without starting the
// interpreter or reading the files; "times_the_library" is that time over the library's for the
// same record, measured here at the same moment. The program's SD and SV must equal the
// library's, or the comparison is void.
void RecordSpectraArrayLanguage(benchmark::State& state, const std::string& form) {
    if (std::system("command -v octave-cli > /dev/null 2>&1") != 0) {
        state.SkipWithError("octave-cli is not installed (Debian package octave)");
        return;
    }
    const arma::vec a = synthetic_record(1);
    const arma::rowvec T = suite::log_periods();
    const double zeta = 0.05;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "zelk_bench_array_language";
    std::filesystem::create_directories(dir);
    write_column(dir / "record.txt", a);
    write_column(dir / "periods.txt", T.t());
    char numbers[96];
    std::snprintf(numbers, sizeof numbers, " %.17g %.17g %zu ", kStep, zeta, suite::tail_steps(T.max(), zeta, kStep));
    const std::string command = "octave-cli --no-gui --norc --quiet " + std::string(SPECTRA_REFERENCE) + " " +
                                (dir / "record.txt").string() + " " + (dir / "periods.txt").string() + numbers + form + " " +
                                (dir / "spectra.txt").string() + " > " + (dir / "seconds.txt").string() + " 2> " +
                                (dir / "messages.txt").string();
    double total = 0;
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("the array-language program failed");
            return;
        }
        double seconds = 0;
        std::ifstream(dir / "seconds.txt") >> seconds;
        state.SetIterationTime(seconds);
        total += seconds;
    }

    const suite::ResponseSpectra library = suite::response_spectra(a, kStep, T, arma::vec{zeta});
    arma::mat theirs;
    if (!theirs.load((dir / "spectra.txt").string(), arma::raw_ascii) || theirs.n_rows != T.n_elem || theirs.n_cols != 2 ||
        arma::abs(theirs.col(0).t() - library.SD).max() > 1e-9 * library.SD.max() ||
        arma::abs(theirs.col(1).t() - library.SV).max() > 1e-9 * library.SV.max()) {
        state.SkipWithError("the array-language program and the library disagree");
        return;
    }
    constexpr int library_runs = 200;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < library_runs; ++i) {
        suite::ResponseSpectra s = suite::response_spectra(a, kStep, T, arma::vec{zeta});
        benchmark::DoNotOptimize(s.SD.memptr());
    }
    const double library_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / library_runs;
    state.counters["library_ms"] = 1e3 * library_seconds;
    state.counters["times_the_library"] = total / static_cast<double>(state.iterations()) / library_seconds;
}
BENCHMARK_CAPTURE(RecordSpectraArrayLanguage, across_periods, std::string("across"))
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(RecordSpectraArrayLanguage, per_period, std::string("per_period"))
    ->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

void RecordIntensityMeasures(benchmark::State& state) {
    const arma::vec a = synthetic_record(2);
    for (auto _ : state) benchmark::DoNotOptimize(suite::intensity_measures(a, kStep));
}
BENCHMARK(RecordIntensityMeasures)->Unit(benchmark::kMicrosecond);

void PairRotD(benchmark::State& state) {
    const arma::vec a1 = synthetic_record(3), a2 = synthetic_record(4);
    const arma::rowvec T = suite::log_periods();
    for (auto _ : state) {
        suite::RotatedSpectra r = suite::rotd_spectra(a1, a2, kStep, T, arma::vec{0.05});
        benchmark::DoNotOptimize(r.RotD50.memptr());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(PairRotD)->Unit(benchmark::kMillisecond);

enum class Format { at2, mat };

// The suite of the whole-program cases, written once into the temporary folder: AT2 text files
// (in g, five values a line, eight significant digits) or level-5 MAT-files (time and
// acceleration in m/s², one variable named after the file).
std::filesystem::path generated_suite(Format format) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / (format == Format::at2 ? "zelk_bench_suite_2000" : "zelk_bench_suite_2000_mat");
    const std::filesystem::path done = dir / ".complete";
    if (std::filesystem::exists(done)) return dir;
    std::filesystem::create_directories(dir);
    for (int i = 0; i < kSuiteRecords; ++i) {
        const arma::vec a = synthetic_record(100 + i);
        char name[32];
        std::snprintf(name, sizeof name, "rec%04d", i);
        if (format == Format::mat) {
            arma::mat samples(kSamples, 2);
            samples.col(0) = arma::regspace(0, double(kSamples) - 1) * kStep;
            samples.col(1) = a;
            platform::matfile::save(dir / (std::string(name) + ".mat"), {{name, platform::Value(samples)}});
            continue;
        }
        std::ofstream out(dir / (std::string(name) + ".AT2"));
        out << "GENERATED RECORD\nSYNTHETIC " << i << "\nACCELERATION TIME SERIES IN UNITS OF G\nNPTS=  " << kSamples
            << ", DT=   .0050 SEC\n";
        char value[32];
        for (arma::uword k = 0; k < kSamples; ++k) {
            std::snprintf(value, sizeof value, "%15.7E", a(k) / suite::standard_gravity);
            out << value << ((k % 5 == 4 || k + 1 == kSamples) ? "\n" : "");
        }
    }
    std::ofstream(done) << "ok\n";
    return dir;
}

// The program on the whole suite, JSON to /dev/null: reading, spectra, intensity measures,
// statistics and output, on every core.
void WholeProgramOnTwoThousandRecords(benchmark::State& state, Format format) {
    const std::filesystem::path dir = generated_suite(format);
    const std::string command = std::string(TARSKEL_BATCH) + " suite=" + dir.string() + " > /dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("tarskel_batch failed on the suite");
    state.counters["records"] = benchmark::Counter(kSuiteRecords, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK_CAPTURE(WholeProgramOnTwoThousandRecords, AT2, Format::at2)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(WholeProgramOnTwoThousandRecords, MAT, Format::mat)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
