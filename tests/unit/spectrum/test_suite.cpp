#include "spectrum/suite.hpp"
#include "tolerance.hpp"

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

using namespace suite;

namespace {

constexpr double pi = std::numbers::pi;

// A reproducible ground-motion-like history: seeded noise under a rise/decay envelope.
arma::vec noise_record(arma::uword length, double dt, unsigned seed) {
    arma::arma_rng::set_seed(seed);
    arma::vec a = arma::randn<arma::vec>(length);
    for (arma::uword k = 0; k < length; ++k) {
        const double t = k * dt;
        a(k) *= std::min(1.0, t / 2.0) * std::exp(-0.2 * t);
    }
    return a;
}

arma::vec sine(double amplitude, double period, double dt, arma::uword samples) {
    arma::vec a(samples);
    for (arma::uword k = 0; k < samples; ++k) a(k) = amplitude * std::sin(2 * pi * k * dt / period);
    return a;
}

// PSA from the peaks at the record's samples, as RotD takes them: one row per damping ratio.
arma::mat sampled_psa(const arma::vec& a, double dt, const arma::rowvec& T, const arma::vec& damping) {
    arma::mat psa(damping.n_elem, T.n_elem);
    for (arma::uword d = 0; d < damping.n_elem; ++d)
        psa.row(d) = arma::max(arma::abs(displacement_histories(a, dt, T, damping(d))), 1).t() % arma::square(2 * pi / T);
    return psa;
}

}  // namespace

TEST(LogPeriods, RunsFromFirstToLastWithAConstantRatio) {
    const arma::rowvec T = log_periods();
    ASSERT_EQ(T.n_elem, 100u);
    EXPECT_NEAR_TOL(T(0), 0.01, {1e-14, 0});
    EXPECT_NEAR_TOL(T(99), 10.0, {1e-14, 0});
    const double ratio = std::pow(1000.0, 1.0 / 99.0);
    for (arma::uword j = 1; j < T.n_elem; ++j) EXPECT_NEAR_TOL(T(j) / T(j - 1), ratio, {1e-12, 0}) << "at " << j;
}

// Under a ground acceleration rising linearly, a(t) = c*t, from rest, the response is
//   u(t) = -(c/omega^2)*(t - 2*zeta/omega) + exp(-zeta*omega*t)*(A*cos(wd*t) + B*sin(wd*t)),
//   A = -2*zeta*c/omega^3,  B = (c/omega^2 + zeta*omega*A)/wd.
// A linear excitation is what the step assumes, so even a coarse step must agree to rounding.
TEST(LinearStep, FollowsARampExactlyAtAnyStep) {
    const double c = 0.8;
    struct Case {
        double period, zeta, dt;
    };
    for (const Case& k : std::vector<Case>{{0.5, 0.05, 0.1}, {0.05, 0.02, 0.03}, {3.0, 0.0, 0.4}, {1.0, 0.7, 0.005}}) {
        SCOPED_TRACE("T " + std::to_string(k.period) + " zeta " + std::to_string(k.zeta) + " dt " + std::to_string(k.dt));
        const arma::uword samples = 60;
        arma::vec a(samples);
        for (arma::uword i = 0; i < samples; ++i) a(i) = c * i * k.dt;
        const arma::mat u = displacement_histories(a, k.dt, arma::rowvec{k.period}, k.zeta);
        const double w = 2 * pi / k.period, wd = w * std::sqrt(1 - k.zeta * k.zeta);
        const double A = -2 * k.zeta * c / (w * w * w), B = (c / (w * w) + k.zeta * w * A) / wd;
        double largest = 0;
        for (arma::uword i = 0; i < samples; ++i) largest = std::max(largest, std::fabs(u(0, i)));
        for (arma::uword i = 0; i < samples; ++i) {
            const double t = i * k.dt;
            const double exact = -(c / (w * w)) * (t - 2 * k.zeta / w) +
                                 std::exp(-k.zeta * w * t) * (A * std::cos(wd * t) + B * std::sin(wd * t));
            EXPECT_NEAR(u(0, i), exact, 1e-12 * largest) << "at sample " << i;
        }
    }
}

// The textbook step of the oscillator for a ground acceleration linear over a step h: the step
// matrices from the general matrix exponential and linear solves, x <- Phi*x + G0*a + G1*slope.
struct TextbookStep {
    arma::mat Phi;
    arma::vec G0, G1;
    TextbookStep(double w, double zeta, double h) {
        const arma::mat A{{0, 1}, {-w * w, -2 * zeta * w}};
        const arma::vec B{0, -1};
        Phi = arma::expmat(A * h);
        G0 = arma::solve(A, (Phi - arma::eye(2, 2)) * B);
        G1 = arma::solve(A, G0 - h * B);
    }
};

// The peaks of |u| and |u'| of the textbook oscillator sampled densely: every step of the
// record (and of its return to rest and free vibration) cut into at least 400 pieces, over
// each of which the oscillator turns by at most 0.005 rad, so that a sampled crest of u is
// within (0.005)²/8 of the continuous one; u' bends with the ground's slope as well, which the
// 400 pieces sample finely enough. `peak_step`, when given, receives the step of the record
// that holds the peak of |u|.
std::pair<double, double> dense_peaks(const arma::vec& a, double dt, double T, double zeta, std::size_t* peak_step = nullptr) {
    const double w = 2 * pi / T;
    const int pieces = std::max(400, static_cast<int>(std::ceil(w * dt / 0.005)));
    const double h = dt / pieces;
    const TextbookStep step(w, zeta, h);
    const double p11 = step.Phi(0, 0), p12 = step.Phi(0, 1), p21 = step.Phi(1, 0), p22 = step.Phi(1, 1);
    double u = 0, v = 0, sd = 0, sv = 0;
    const std::size_t tail = tail_steps(T, zeta, dt);
    for (std::size_t k = 0; k < a.n_elem + tail; ++k) {
        const double now = k < a.n_elem ? a(k) : 0.0, next = k + 1 < a.n_elem ? a(k + 1) : 0.0;
        const double slope = (next - now) / dt;
        for (int j = 0; j < pieces; ++j) {
            const double at = now + slope * j * h;
            const double un = p11 * u + p12 * v + step.G0(0) * at + step.G1(0) * slope;
            v = p21 * u + p22 * v + step.G0(1) * at + step.G1(1) * slope;
            u = un;
            if (std::fabs(u) > sd && peak_step) *peak_step = k;
            sd = std::max(sd, std::fabs(u));
            sv = std::max(sv, std::fabs(v));
        }
    }
    return {sd, sv};
}

// The spectra against the textbook computation of the same oscillator sampled densely, period
// by period, from a step of two whole periods (T = 0.01 s, dt = 0.02 s) to periods hundreds of
// steps long: the peaks lie between the samples and agree with the continuous peaks.
TEST(ResponseSpectra, AgreeWithTheDenselySampledTextbookOscillator) {
    const double dt = 0.02;
    const arma::vec a = noise_record(800, dt, 51);
    const arma::rowvec T{0.01, 0.04, 0.15, 0.7, 2.0, 6.0};
    for (double zeta : {0.0, 0.05, 0.3}) {
        SCOPED_TRACE("zeta " + std::to_string(zeta));
        const ResponseSpectra s = response_spectra(a, dt, T, arma::vec{zeta});
        for (arma::uword j = 0; j < T.n_elem; ++j) {
            const double w = 2 * pi / T(j);
            const auto [sd, sv] = dense_peaks(a, dt, T(j), zeta);
            EXPECT_NEAR_TOL(s.SD(0, j), sd, {2e-5, 0}) << "T " << T(j);
            EXPECT_NEAR_TOL(s.SV(0, j), sv, {2e-5, 0}) << "T " << T(j);
            EXPECT_NEAR_TOL(s.PSA(0, j), w * w * sd, {2e-5, 0}) << "T " << T(j);
        }
    }
}

// The peak of u lies inside a step whose two ends are below the largest sample of the record:
// a search that takes only the steps around the largest samples misses it. Noise records are
// searched for such steps, at periods the step turns the oscillator by 0.3 to 2.5 rad; where
// one is found, SD must be the continuous peak of the densely sampled oscillator.
TEST(ResponseSpectra, PeakInsideAStepWhoseEndsAreBelowTheLargestSample) {
    const double dt = 0.02, zeta = 0.02;
    int found = 0;
    for (double turn : {0.3, 0.45, 1.2, 2.5}) {
        const double T = 2 * pi * dt / turn;
        for (unsigned seed = 1; seed <= 30; ++seed) {
            const arma::vec a = noise_record(300, dt, seed);
            const arma::rowvec history = arma::abs(displacement_histories(a, dt, arma::rowvec{T}, zeta)).eval().row(0);
            std::size_t step = 0;
            const double sd = dense_peaks(a, dt, T, zeta, &step).first;
            const double largest = history.max();
            if (!(std::max(history(step), history(step + 1)) < largest && sd > largest * (1 + 1e-4))) continue;
            ++found;
            SCOPED_TRACE("omega*dt " + std::to_string(turn) + " seed " + std::to_string(seed));
            EXPECT_NEAR_TOL(response_spectra(a, dt, arma::rowvec{T}, arma::vec{zeta}).SD(0, 0), sd, {2e-5, 0});
        }
    }
    // The search must have met the case it is about.
    EXPECT_GT(found, 0);
}

// The largest |f| over t >= 0 of the damped free vibration f(t) = exp(-sigma*t)*(P*cos(wd*t) +
// Q*sin(wd*t)): its extremes follow each other every pi/wd, each smaller than the one before,
// so it is the larger of |f(0)| and |f| at the first t > 0 where f' = 0, that is where
// tan(wd*t) = (wd*Q - sigma*P)/(sigma*Q + wd*P).
double free_vibration_peak(double P, double Q, double sigma, double wd) {
    double phase = std::atan2(wd * Q - sigma * P, sigma * Q + wd * P);
    if (phase <= 0) phase += pi;
    const double t = phase / wd;
    return std::max(std::fabs(P), std::fabs(std::exp(-sigma * t) * (P * std::cos(wd * t) + Q * std::sin(wd * t))));
}

// A record of one sample: the ground acceleration falls linearly from A to zero over the first
// step, then the oscillator vibrates freely. The peaks are the larger of the forced step's
// (the textbook step evaluated at 4,000 points of it) and the free vibration's, in closed form
// from the state at dt: u = exp(-sigma*t)*(u1*cos + (v1 + sigma*u1)/wd*sin) and
// u' = exp(-sigma*t)*(v1*cos - (sigma*(v1 + sigma*u1)/wd + wd*u1)*sin). Periods from a fifth of
// the step (the crest comes inside the step) to sixty steps.
TEST(ResponseSpectra, PeaksBetweenSamplesOfAFreeVibration) {
    struct Case {
        double period, zeta, dt;
    };
    const double A = 2.5;
    for (const Case& k : std::vector<Case>{{0.004, 0.0, 0.02}, {0.01, 0.0, 0.02}, {0.05, 0.05, 0.02}, {0.3, 0.02, 0.02},
                                           {1.0, 0.05, 0.01}, {0.02, 0.05, 0.005}, {3.0, 0.0, 0.05}, {0.15, 0.7, 0.02}}) {
        SCOPED_TRACE("T " + std::to_string(k.period) + " zeta " + std::to_string(k.zeta) + " dt " + std::to_string(k.dt));
        const double w = 2 * pi / k.period, sigma = k.zeta * w, wd = w * std::sqrt(1 - k.zeta * k.zeta);
        double sd = 0, sv = 0, u1 = 0, v1 = 0;
        constexpr int points = 4000;
        for (int i = 1; i <= points; ++i) {
            const double tau = k.dt * i / points;
            const TextbookStep step(w, k.zeta, tau);
            // From rest under a(t) = A - (A/dt)*t, t in [0, tau].
            const arma::vec x = step.G0 * A + step.G1 * (-A / k.dt);
            sd = std::max(sd, std::fabs(x(0)));
            sv = std::max(sv, std::fabs(x(1)));
            u1 = x(0), v1 = x(1);
        }
        const double Q = (v1 + sigma * u1) / wd;
        sd = std::max(sd, free_vibration_peak(u1, Q, sigma, wd));
        sv = std::max(sv, free_vibration_peak(v1, -sigma * Q - wd * u1, sigma, wd));
        const ResponseSpectra s = response_spectra(arma::vec{A}, k.dt, arma::rowvec{k.period}, arma::vec{k.zeta});
        EXPECT_NEAR_TOL(s.SD(0, 0), sd, {2e-5, 0});
        EXPECT_NEAR_TOL(s.SV(0, 0), sv, {2e-5, 0});
    }
}

// A harmonic ground motion a0*sin(Omega*t) drives the oscillator, once the start has died
// out, at the steady-state amplitude a0/sqrt((omega^2 - Omega^2)^2 + (2*zeta*omega*Omega)^2).
TEST(ResponseHistory, HarmonicGroundMotionReachesTheSteadyStateAmplitude) {
    struct Case {
        double period, frequency_ratio, zeta;
    };
    for (const Case& k : std::vector<Case>{{1.0, 0.5, 0.1}, {0.2, 1.0, 0.05}, {2.0, 2.0, 0.1}, {0.05, 0.9, 0.02}}) {
        SCOPED_TRACE("T " + std::to_string(k.period) + " Omega/omega " + std::to_string(k.frequency_ratio));
        const double w = 2 * pi / k.period, W = k.frequency_ratio * w, forcing_period = 2 * pi / W;
        const double dt = forcing_period / 1000;
        // Long enough for the start to decay to 1e-9 of itself, then two more forcing periods.
        const double settle = 21.0 / (k.zeta * w);
        const auto samples = static_cast<arma::uword>((settle + 2 * forcing_period) / dt);
        const double a0 = 1.3;
        const arma::mat u = displacement_histories(sine(a0, forcing_period, dt, samples), dt, arma::rowvec{k.period}, k.zeta);
        double amplitude = 0;
        for (arma::uword i = static_cast<arma::uword>(settle / dt); i < samples; ++i)
            amplitude = std::max(amplitude, std::fabs(u(0, i)));
        const double steady = a0 / std::hypot(w * w - W * W, 2 * k.zeta * w * W);
        EXPECT_NEAR_TOL(amplitude, steady, {2e-5, 0});
    }
}

// A very stiff oscillator moves with the ground: its pseudo-acceleration tends to the peak
// ground acceleration however coarse the record's step, the free vibration that a change of
// slope starts being of relative size 1/(omega*dt).
TEST(ResponseSpectra, ShortPeriodPseudoAccelerationTendsToThePeakGroundAcceleration) {
    struct Case {
        double dt, period, zeta;
    };
    for (const Case& k : std::vector<Case>{{0.005, 0.0005, 0.05}, {0.02, 0.001, 0.05}, {0.02, 0.0001, 0.0}, {0.01, 0.0002, 0.05}}) {
        SCOPED_TRACE("dt " + std::to_string(k.dt) + " T " + std::to_string(k.period));
        const arma::vec a = noise_record(1000, k.dt, 3);
        const ResponseSpectra s = response_spectra(a, k.dt, arma::rowvec{k.period}, arma::vec{k.zeta});
        const double w = 2 * pi / k.period;
        EXPECT_NEAR_TOL(s.PSA(0, 0), arma::abs(a).max(), {2.0 / (w * k.dt), 0});
    }
}

// Pseudo-velocity and pseudo-acceleration are omega and omega^2 times the displacement; the
// rows follow the damping ratios in order, and more damping never gives a larger peak.
TEST(ResponseSpectra, PseudoSpectraAndDampingRows) {
    const double dt = 0.01;
    const arma::vec a = noise_record(1500, dt, 7);
    const arma::rowvec T = log_periods(30, 0.02, 5.0);
    const arma::vec damping{0.0, 0.05, 0.2};
    const ResponseSpectra s = response_spectra(a, dt, T, damping);
    ASSERT_EQ(s.PSA.n_rows, 3u);
    ASSERT_EQ(s.PSA.n_cols, 30u);
    for (arma::uword d = 0; d < damping.n_elem; ++d) {
        const ResponseSpectra one = response_spectra(a, dt, T, arma::vec{damping(d)});
        EXPECT_NEAR_TOL(arma::mat(s.SD.row(d)), one.SD, {1e-15, 0});
        EXPECT_NEAR_TOL(arma::mat(s.SV.row(d)), one.SV, {1e-15, 0});
    }
    for (arma::uword j = 0; j < T.n_elem; ++j) {
        const double w = 2 * pi / T(j);
        EXPECT_NEAR_TOL(s.PSV(1, j), w * s.SD(1, j), {1e-15, 0});
        EXPECT_NEAR_TOL(s.PSA(1, j), w * w * s.SD(1, j), {1e-15, 0});
        EXPECT_GE(s.SD(0, j), s.SD(1, j));
        EXPECT_GE(s.SD(1, j), s.SD(2, j));
    }
}

// The free vibration after the record counts: a short pulse excites a long-period oscillator
// whose peak comes after the record has ended. Appending any amount of rest to the record
// must not change a peak.
TEST(ResponseSpectra, FreeVibrationTailHoldsEveryPeak) {
    const double dt = 0.01;
    const arma::vec pulse = sine(3.0, 0.2, dt, 11);  // one cycle of 0.2 s
    const arma::rowvec T{0.05, 0.5, 3.0, 10.0};
    for (double zeta : {0.02, 0.05, 0.6}) {
        SCOPED_TRACE("zeta " + std::to_string(zeta));
        const ResponseSpectra s = response_spectra(pulse, dt, T, arma::vec{zeta});
        const arma::vec padded = arma::join_cols(pulse, arma::vec(5000, arma::fill::zeros));
        const ResponseSpectra r = response_spectra(padded, dt, T, arma::vec{zeta});
        EXPECT_NEAR_TOL(s.SD, r.SD, {1e-14, 0});
        EXPECT_NEAR_TOL(s.SV, r.SV, {1e-14, 0});
    }
}

TEST(ResponseSpectra, RefusesWhatItCannotCompute) {
    const arma::vec a(10, arma::fill::ones);
    const arma::rowvec T{0.1, 1.0};
    EXPECT_THROW(response_spectra(arma::vec(), 0.01, T, arma::vec{0.05}), SuiteError);
    EXPECT_THROW(response_spectra(a, 0.0, T, arma::vec{0.05}), SuiteError);
    EXPECT_THROW(response_spectra(a, 0.01, arma::rowvec{0.1, -1.0}, arma::vec{0.05}), SuiteError);
    EXPECT_THROW(response_spectra(a, 0.01, T, arma::vec{1.0}), SuiteError);
    EXPECT_THROW(response_spectra(a, 0.01, T, arma::vec{-0.01}), SuiteError);
}

// Small records integrated by hand with the trapezoidal rule (see the README's definitions).
TEST(IntensityMeasures, HandIntegratedFixtures) {
    struct Case {
        const char* name;
        arma::vec a;
        double dt;
        IntensityMeasures expected;
    };
    const double g = standard_gravity;
    const std::vector<Case> cases{
        // v = 0, 0.5, 1, 0.5, 0; d = 0, 0.125, 0.5, 0.875, 1; running integral of a^2 = 0, 1, 2, 3, 4:
        // 5 % (0.2) at 0.1 s, 95 % (3.8) at 1.9 s.
        // Both one-second windows peak at 2 m/s², above 0.025 g: the standardized CAV is all of it.
        {"triangle wave", {0, 2, 0, -2, 0}, 0.5, {2.0, 1.0, 1.0, pi / (2 * g) * 4, 1.8, 2.0, 2.0 / g, 2.0 / g}},
        // v = 0, -0.1; d = 0, -0.005; integral of a^2 = 0.5: 5 % at 0.005 s, 95 % at 0.095 s.
        {"one step across zero", {1, -3}, 0.1, {3.0, 0.1, 0.005, pi / (2 * g) * 0.5, 0.09, 0.2, 0.2 / g, 0.2 / g}},
        {"single sample", {-4}, 0.01, {4.0, 0.0, 0.0, 0.0, std::nan(""), 0.0, 0.0, 0.0}},
        // Windows [0, 1) and [1, 1.6] s: |a| integrates to 0.18 and 0.06; the second peaks at
        // 0.1 m/s², below 0.025 g = 0.245 m/s², and is left out.
        // v = 0, 0.08, 0.16, 0.2, 0.24; d = 0, 0.016, 0.064, 0.136, 0.224; running integral of
        // a^2 = 0, 0.02, 0.04, 0.044, 0.048: 5 % at 0.048 s, 95 % at 1.36 s.
        {"quiet second window", {0.1, 0.3, 0.1, 0.1, 0.1}, 0.4,
         {0.3, 0.24, 0.224, pi / (2 * g) * 0.048, 1.312, 0.24, 0.24 / g, 0.18 / g}},
        // The step from 0.6 s to 1.2 s is cut at 1 s, where the line is at 0.5/3: 0.15 + 0.4/3 in
        // the first window, 0.05/3 in the second, whose peak 0.5/3 m/s² is below 0.025 g.
        // v = 0, 0.15, 0.3; d = 0, 0.045, 0.18; running integral of a^2 = 0, 0.075, 0.15: 5 % at
        // 0.06 s, 95 % at 1.14 s.
        {"step cut at a window edge", {0, 0.5, 0}, 0.6, {0.5, 0.3, 0.18, pi / (2 * g) * 0.15, 1.08, 0.3, 0.3 / g, (0.15 + 0.4 / 3) / g}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const IntensityMeasures m = intensity_measures(c.a, c.dt);
        EXPECT_NEAR_TOL(m.PGA, c.expected.PGA);
        EXPECT_NEAR_TOL(m.PGV, c.expected.PGV);
        EXPECT_NEAR_TOL(m.PGD, c.expected.PGD);
        EXPECT_NEAR_TOL(m.Arias, c.expected.Arias);
        EXPECT_NEAR_TOL(m.D5_95, c.expected.D5_95);
        EXPECT_NEAR_TOL(m.CAV, c.expected.CAV);
        EXPECT_NEAR_TOL(m.CAV_gs, c.expected.CAV_gs);
        EXPECT_NEAR_TOL(m.CAVstd, c.expected.CAVstd);
    }
}

// For a0*sin over m whole cycles, the integral of a^2 is a0^2*m*Tp/2; the trapezoidal rule
// integrates a sampled sine's square exactly with three or more samples a cycle. The running
// integral differs from a straight line by at most a0^2/(4*Omega), so D5-95 of a finely sampled
// sine is 0.9*m*Tp within Tp/(2*pi).
TEST(IntensityMeasures, AriasIntensityOfASine) {
    for (arma::uword per_cycle : {3u, 8u, 200u}) {
        SCOPED_TRACE(std::to_string(per_cycle) + " samples a cycle");
        const double a0 = 2.5, Tp = 0.4, cycles = 25;
        const double dt = Tp / per_cycle;
        const arma::vec a = sine(a0, Tp, dt, static_cast<arma::uword>(cycles * per_cycle) + 1);
        const IntensityMeasures m = intensity_measures(a, dt);
        EXPECT_NEAR_TOL(m.Arias, pi / (2 * standard_gravity) * a0 * a0 * cycles * Tp / 2, {1e-12, 0});
        if (per_cycle >= 100) {
            EXPECT_NEAR(m.D5_95, 0.9 * cycles * Tp, Tp / (2 * pi));
        }
    }
}

// One component zero: the rotated peak is |cos(theta)| times the other's, so RotD100 is its
// PSA and RotD50 the median of |cos| over 0..179 degrees, cos(45 degrees). Two equal
// components: the rotated motion is (cos + sin)(theta) = sqrt(2)*sin(theta + 45 degrees)
// times one of them, so RotD100 is sqrt(2) times its PSA and RotD50 its PSA.
TEST(RotD, PairsWithKnownAnswers) {
    const double dt = 0.01;
    const arma::vec a = noise_record(1200, dt, 11);
    const arma::vec zero(900, arma::fill::zeros);  // shorter: continued with rest
    const arma::rowvec T = log_periods(12, 0.05, 4.0);
    const arma::vec damping{0.05, 0.1};
    const arma::mat psa = sampled_psa(a, dt, T, damping);

    const RotatedSpectra one_zero = rotd_spectra(a, zero, dt, T, damping);
    EXPECT_NEAR_TOL(one_zero.RotD100, psa, {1e-12, 0});
    EXPECT_NEAR_TOL(one_zero.RotD50, psa / std::sqrt(2.0), {1e-12, 0});
    const RotatedSpectra zero_one = rotd_spectra(zero, a, dt, T, damping);
    EXPECT_NEAR_TOL(zero_one.RotD50, psa / std::sqrt(2.0), {1e-12, 0});

    const RotatedSpectra equal = rotd_spectra(a, a, dt, T, damping);
    EXPECT_NEAR_TOL(equal.RotD100, std::sqrt(2.0) * psa, {1e-12, 0});
    EXPECT_NEAR_TOL(equal.RotD50, psa, {1e-12, 0});
}

// Rotating the responses is rotating the record: RotD50 and RotD100 agree with the spectra of
// the 180 rotated records a1*cos(theta) + a2*sin(theta) computed one by one (the median of an
// even count being the mean of the two middle values).
TEST(RotD, AgreesWithTheSpectraOfTheRotatedRecords) {
    const double dt = 0.01;
    const arma::vec a1 = noise_record(600, dt, 41), a2 = 0.6 * noise_record(600, dt, 42);
    const arma::rowvec T = log_periods(6, 0.1, 3.0);
    const RotatedSpectra r = rotd_spectra(a1, a2, dt, T, arma::vec{0.05});
    arma::mat rotated(180, T.n_elem);
    for (int theta = 0; theta < 180; ++theta) {
        const double angle = theta * pi / 180;
        rotated.row(theta) = sampled_psa(a1 * std::cos(angle) + a2 * std::sin(angle), dt, T, arma::vec{0.05});
    }
    const arma::mat sorted = arma::sort(rotated);
    EXPECT_NEAR_TOL(r.RotD50, arma::mat(0.5 * (sorted.row(89) + sorted.row(90))), {1e-12, 0});
    EXPECT_NEAR_TOL(r.RotD100, arma::mat(sorted.row(179)), {1e-12, 0});
}

// RotD of two different components lies between the components' own spectra as the rotation
// defines it: RotD100 is at least each component's PSA (angles 0 and 90), RotD50 at most RotD100.
TEST(RotD, BoundsForDifferentComponents) {
    const double dt = 0.01;
    const arma::vec a1 = noise_record(1000, dt, 21), a2 = noise_record(1000, dt, 22);
    const arma::rowvec T = log_periods(10, 0.05, 4.0);
    const RotatedSpectra r = rotd_spectra(a1, a2, dt, T, arma::vec{0.05});
    const arma::mat psa1 = sampled_psa(a1, dt, T, arma::vec{0.05});
    const arma::mat psa2 = sampled_psa(a2, dt, T, arma::vec{0.05});
    for (arma::uword j = 0; j < T.n_elem; ++j) {
        EXPECT_GE(r.RotD100(0, j), psa1(0, j) * (1 - 1e-14));
        EXPECT_GE(r.RotD100(0, j), psa2(0, j) * (1 - 1e-14));
        EXPECT_LE(r.RotD50(0, j), r.RotD100(0, j));
    }
}

TEST(SuiteStatistics, GeometricMeanAndLogStandardDeviation) {
    // ln 1 = 0 and ln 4 = 2 ln 2: mean ln 2 (median 2), deviations +-ln 2 over n - 1 = 1.
    const arma::mat x{{1.0, 3.0, 0.0}, {4.0, 3.0, 5.0}};
    const SuiteStatistics s = suite_statistics(x, 3);
    EXPECT_NEAR_TOL(s.median(0), 2.0);
    EXPECT_NEAR_TOL(s.logstd(0), std::sqrt(2.0) * std::log(2.0));
    EXPECT_NEAR_TOL(s.median(1), 3.0);
    EXPECT_NEAR_TOL(s.logstd(1), 0.0);
    EXPECT_EQ(s.median(2), 0.0);
    EXPECT_TRUE(std::isnan(s.logstd(2)));
    const SuiteStatistics one = suite_statistics(x.row(0), 3);
    EXPECT_NEAR_TOL(one.median(1), 3.0);
    EXPECT_TRUE(std::isnan(one.logstd(1)));
    EXPECT_TRUE(std::isnan(suite_statistics(arma::mat(0, 3), 3).median(0)));
}

// The European spectrum at its corner periods, worked by hand from its four branches.
TEST(CodeSpectra, EuropeanSpectrumAtItsCorners) {
    struct Case {
        char ground;
        int type;
        double zeta;
        arma::rowvec T, expected;
    };
    const double eta10 = std::sqrt(10.0 / 15.0);
    const std::vector<Case> cases{
        // ag = 2, S = 1.15, TB 0.2, TC 0.6, TD 2: ag*S = 2.3, plateau 5.75.
        {'C', 1, 0.05, {0.0, 0.2, 0.6, 2.0, 4.0}, {2.3, 5.75, 5.75, 5.75 * 0.3, 5.75 * 0.6 * 2.0 / 16.0}},
        // S = 1.0, TB 0.15, TC 0.4, TD 2; plateau 5*eta, the rise halfway to TB at 2*(1 + (2.5*eta - 1)/2).
        {'A', 1, 0.10, {0.075, 0.15, 0.4, 2.0}, {2 * (1 + 0.5 * (2.5 * eta10 - 1)), 5 * eta10, 5 * eta10, 5 * eta10 * 0.2}},
        // Type 2, ground D: S = 1.8, TB 0.1, TC 0.3, TD 1.2: ag*S = 3.6, plateau 9.
        {'D', 2, 0.05, {0.0, 0.1, 0.3, 1.2, 2.4}, {3.6, 9.0, 9.0, 9.0 * 0.25, 9.0 * 0.3 * 1.2 / (2.4 * 2.4)}},
        // Type 2, ground E: S = 1.6, TB 0.05, TC 0.25, TD 1.2; 30 % damping: eta at its floor 0.55.
        {'E', 2, 0.30, {0.05, 0.25}, {2 * 1.6 * 2.5 * 0.55, 2 * 1.6 * 2.5 * 0.55}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("ground ") + c.ground + " type " + std::to_string(c.type));
        EXPECT_NEAR_TOL(arma::mat(eurocode_spectrum(c.T, 2.0, c.ground, c.type, c.zeta)), arma::mat(c.expected), {1e-12, 0});
    }
    // Continuous at every corner of every ground type and spectrum type.
    for (char ground : {'A', 'B', 'C', 'D', 'E'})
        for (int type : {1, 2}) {
            const SoilCorners k = soil_corners(ground, type);
            for (double corner : {k.TB, k.TC, k.TD}) {
                const arma::rowvec around{corner * (1 - 1e-9), corner * (1 + 1e-9)};
                const arma::rowvec se = eurocode_spectrum(around, 3.0, ground, type, 0.05);
                EXPECT_NEAR_TOL(se(0), se(1), {1e-7, 0}) << ground << type << " at " << corner;
            }
        }
    EXPECT_THROW(eurocode_spectrum(arma::rowvec{1.0}, 2.0, 'F', 1, 0.05), SuiteError);
    EXPECT_THROW(eurocode_spectrum(arma::rowvec{1.0}, 2.0, 'A', 3, 0.05), SuiteError);
}

// The two-period spectrum with SDS = 1 g, SD1 = 0.6 g, TL = 8 s: T0 = 0.12 s, TS = 0.6 s.
TEST(CodeSpectra, TwoPeriodSpectrumAtItsCorners) {
    const arma::rowvec T{0.0, 0.06, 0.12, 0.6, 1.2, 8.0, 16.0};
    const arma::rowvec in_g{0.4, 0.7, 1.0, 1.0, 0.5, 0.075, 0.6 * 8 / 256.0};
    EXPECT_NEAR_TOL(arma::mat(two_period_spectrum(T, 1.0, 0.6, 8.0)), arma::mat(in_g * standard_gravity), {1e-12, 0});
    EXPECT_THROW(two_period_spectrum(T, 1.0, 0.6, 0.5), SuiteError);
    EXPECT_THROW(two_period_spectrum(T, 0.0, 0.6, 8.0), SuiteError);
}

// A power law is a straight line in log-log, so interpolation reproduces it between points.
TEST(TargetFile, LogLogInterpolationReproducesAPowerLaw) {
    const arma::vec T{0.1, 0.4, 2.0, 5.0};
    const arma::vec psa = arma::pow(T, -1.5) * 3.0;
    const arma::rowvec at{0.05, 0.1, 0.2, 1.0, 5.0, 6.0};
    const arma::rowvec out = loglog_interpolate(T, psa, at);
    for (arma::uword j = 1; j < 5; ++j) EXPECT_NEAR_TOL(out(j), 3.0 * std::pow(at(j), -1.5), {1e-13, 0});
    EXPECT_TRUE(std::isnan(out(0)));
    EXPECT_TRUE(std::isnan(out(5)));
    EXPECT_THROW(loglog_interpolate(arma::vec{0.1, 0.1}, arma::vec{1, 2}, at), SuiteError);
    EXPECT_THROW(loglog_interpolate(arma::vec{0.1, 0.2}, arma::vec{1, 0}, at), SuiteError);
}

// A record whose spectrum is the target divided by 2.5 inside the range needs the factor 2.5,
// whatever the target does outside the range; the optimum zeroes the mean log misfit.
TEST(MatchScale, ExactMultipleAndLeastSquares) {
    const double dt = 0.01;
    const arma::rowvec T = log_periods(40, 0.02, 5.0);
    const arma::rowvec psa = response_spectra(noise_record(1500, dt, 31), dt, T, arma::vec{0.05}).PSA;
    arma::rowvec target = 2.5 * psa;
    for (arma::uword j = 0; j < T.n_elem; ++j)
        if (T(j) < 0.2 || T(j) > 2.0) target(j) *= 7.0;
    EXPECT_NEAR_TOL(match_scale(psa, target, T, 0.2, 2.0), 2.5, {1e-13, 0});

    const arma::rowvec other = eurocode_spectrum(T, 2.0, 'B', 1, 0.05);
    const double s = match_scale(psa, other, T, 0.1, 3.0);
    double misfit = 0;
    for (arma::uword j = 0; j < T.n_elem; ++j)
        if (T(j) >= 0.1 && T(j) <= 3.0) misfit += std::log(other(j) / (s * psa(j)));
    EXPECT_NEAR(misfit, 0.0, 1e-12);
    EXPECT_TRUE(std::isnan(match_scale(psa, target, T, 20.0, 30.0)));
}
