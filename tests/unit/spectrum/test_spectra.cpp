#include "spectrum/spectra.hpp"
#include "tolerance.hpp"

#include <cmath>
#include <stdexcept>
#include <vector>

using namespace tarskel;

namespace {

// A reproducible ground-motion-like history: seeded noise under a rise/decay envelope.
arma::vec noise_record(arma::uword length, unsigned seed) {
    arma::arma_rng::set_seed(seed);
    arma::vec a = arma::randn<arma::vec>(length);
    for (arma::uword k = 0; k < length; ++k) {
        const double t = k * kTimeStep;
        a(k) *= std::min(1.0, t / 2.0) * std::exp(-0.1 * t);
    }
    return a;
}

double omega_of(double period) { return kTwoPi / period; }

}  // namespace

TEST(PeriodGrid, RunsFromPointOneToEightPointZeroFiveInStepsOfAHalfTenth) {
    const arma::rowvec T = period_grid();
    ASSERT_EQ(T.n_elem, 160u);
    EXPECT_DOUBLE_EQ(T(0), 0.1);
    EXPECT_DOUBLE_EQ(T(159), 8.05);
    for (arma::uword j = 1; j < T.n_elem; ++j) EXPECT_NEAR(T(j) - T(j - 1), 0.05, 1e-12) << "at " << j;
    // Every computation reports the same grid.
    EXPECT_NEAR_TOL(arma::mat(spectra_option1(arma::vec(10, arma::fill::ones), arma::vec{0.05}).PERIOD),
                    arma::mat(T), {0, 0});
}

// Phi and Gamma against the general 2x2 matrix exponential and an explicit inverse.
TEST(OscillatorTransition, MatchesMatrixExponentialForEveryDampingRegime) {
    for (double zeta : {0.0, 0.02, 0.3, 0.7, 0.999999, 1.0, 1.000001, 1.5, 3.0})
        for (double omega : {0.78, 6.28, 31.4, 62.8}) {
            SCOPED_TRACE("zeta " + std::to_string(zeta) + " omega " + std::to_string(omega));
            const arma::mat A = {{0, 1}, {-omega * omega, -2 * zeta * omega}};
            const arma::mat Phi = arma::expmat(A * kTimeStep);
            const arma::vec Gamma = arma::inv(A) * (Phi - arma::eye(2, 2)) * arma::vec{0, -1};
            const Transition t = oscillator_transition(omega, zeta, kTimeStep);
            EXPECT_NEAR_TOL(arma::mat{{t.phi11, t.phi12}, {t.phi21, t.phi22}}, Phi, {1e-12, 1e-15});
            EXPECT_NEAR_TOL(arma::mat(arma::vec{t.gamma1, t.gamma2}), arma::mat(Gamma), {1e-9, 1e-15});
        }
}

// Undamped and lightly damped oscillators under a constant acceleration a0 switched on at t = 0:
//   u(t) = -(a0/omega^2) * [1 - exp(-zeta*omega*t) * (cos(wd*t) + zeta*omega/wd * sin(wd*t))],
//   u'(t) = -(a0/wd) * exp(-zeta*omega*t) * sin(wd*t).
// The step is exact for a held acceleration, so the peaks over the samples t = k*dt must agree
// with the closed form sampled at the same times.
TEST(SpectrumRow, ConstantAccelerationStepMatchesClosedForm) {
    const double a0 = 1.7;
    for (double zeta : {0.0, 0.05}) {
        SCOPED_TRACE("zeta " + std::to_string(zeta));
        const arma::uword steps = 400;
        const arma::vec a(steps, arma::fill::value(a0));
        const SpectrumRow row = spectrum_row(a.memptr(), steps, zeta);
        const arma::rowvec T = period_grid();
        for (int j = 0; j < kPeriodCount; ++j) {
            const double w = omega_of(T(j));
            const double wd = w * std::sqrt(1 - zeta * zeta);
            double sd = 0, sv = 0, most_positive_u = 0;
            for (arma::uword k = 0; k <= steps; ++k) {
                const double t = k * kTimeStep;
                const double decay = std::exp(-zeta * w * t);
                const double u = -(a0 / (w * w)) * (1 - decay * (std::cos(wd * t) + zeta * w / wd * std::sin(wd * t)));
                const double v = -(a0 / wd) * decay * std::sin(wd * t);
                sd = std::max(sd, std::fabs(u));
                sv = std::max(sv, std::fabs(v));
                most_positive_u = std::max(most_positive_u, u);
            }
            SCOPED_TRACE("period " + std::to_string(T(j)));
            // The displacement never turns positive, so Sd is the size of its most negative value.
            EXPECT_LE(most_positive_u, 1e-12 * sd);
            EXPECT_NEAR_TOL(row.sd[j], sd, {1e-9, 1e-15});
            EXPECT_NEAR_TOL(row.sv[j], sv, {1e-9, 1e-15});
            EXPECT_NEAR_TOL(row.psv[j], sd * wd, {1e-9, 1e-15});
        }
    }
}

TEST(SpectrumRow, ZeroDampingGivesPseudoVelocityOmegaTimesDisplacement) {
    const arma::vec a = noise_record(700, 3);
    const Spectra s = spectra_option1(a, arma::vec{0.0});
    for (int j = 0; j < kPeriodCount; ++j) {
        const double w = omega_of(s.PERIOD(j));
        EXPECT_NEAR_TOL(s.PSV(0, j), w * s.SD(0, j), {1e-14, 0});
        EXPECT_NEAR_TOL(s.SA(0, j), w * w * s.SD(0, j), {1e-13, 0});
    }
}

TEST(SpectrumRow, CriticalDampingGivesNaNAccelerationWithoutFailing) {
    const arma::vec a = noise_record(500, 4);
    const Spectra s = spectra_option1(a, arma::vec{0.05, 1.0});
    for (int j = 0; j < kPeriodCount; ++j) {
        EXPECT_TRUE(std::isfinite(s.SD(1, j)) && s.SD(1, j) > 0) << j;
        EXPECT_TRUE(std::isfinite(s.SV(1, j)) && s.SV(1, j) > 0) << j;
        EXPECT_EQ(s.PSV(1, j), 0.0) << j;
        EXPECT_TRUE(std::isnan(s.SA(1, j))) << j;
        // The other row of the same run is untouched by the NaN.
        EXPECT_TRUE(std::isfinite(s.SA(0, j))) << j;
    }
    // A critically damped oscillator moves less than a lightly damped one.
    EXPECT_TRUE(arma::all(s.SD.row(1) < s.SD.row(0)));
}

TEST(Spectra, ZeroRecordGivesZeroSpectra) {
    const arma::vec zero(900, arma::fill::zeros);
    const Spectra one = spectra_option1(zero, arma::vec{0.0, 0.02, 0.2});
    const Spectra two = spectra_option2(2, [&](arma::uword) { return zero; }, 0.05);
    for (const Spectra* s : {&one, &two}) {
        EXPECT_TRUE(arma::all(arma::vectorise(s->SD) == 0));
        EXPECT_TRUE(arma::all(arma::vectorise(s->SV) == 0));
        EXPECT_TRUE(arma::all(arma::vectorise(s->PSV) == 0));
        EXPECT_TRUE(arma::all(arma::vectorise(s->SA) == 0));
    }
}

// The oscillator is linear and a factor of 2 is exact in binary arithmetic, so every value
// doubles exactly, in both options, acceleration history included.
TEST(Spectra, ScaleTwoDoublesEveryValue) {
    const arma::vec a = noise_record(1600, 5);
    const arma::vec damp{0.0, 0.05, 0.2};
    const Spectra s1 = spectra_option1(a, damp), s2 = spectra_option1(2 * a, damp);
    const Spectra o1 = spectra_option2(1, [&](arma::uword) { return a; }, 0.05);
    const Spectra o2 = spectra_option2(1, [&](arma::uword) { return arma::vec(2 * a); }, 0.05);
    for (auto [x1, x2] : {std::pair{&s1, &s2}, std::pair{&o1, &o2}}) {
        EXPECT_NEAR_TOL(x2->SD, 2 * x1->SD, {0, 0});
        EXPECT_NEAR_TOL(x2->SV, 2 * x1->SV, {0, 0});
        EXPECT_NEAR_TOL(x2->PSV, 2 * x1->PSV, {0, 0});
        EXPECT_NEAR_TOL(x2->SA, 2 * x1->SA, {0, 0});
        EXPECT_NEAR_TOL(x2->ACCEL, 2 * x1->ACCEL, {0, 0});
        EXPECT_TRUE(arma::all(arma::vectorise(x1->SD) > 0));
    }
}

// Option 1 stops at a short record's end; option 2 goes on with zero ground acceleration to
// 1500 steps. Option 1 on the record padded by hand must therefore give option 2's spectra,
// and option 2 can only see larger peaks than option 1 on the unpadded record.
TEST(Spectra, ShortRecordOptionOneStopsOptionTwoPads) {
    // A strong pulse in the last second sets the long-period oscillators moving just before
    // the record ends.
    arma::vec a = noise_record(1310, 6);
    a.tail(50).fill(3.0);
    arma::vec padded(1500, arma::fill::zeros);
    padded.head(1310) = a;

    const Spectra one = spectra_option1(a, arma::vec{0.02});
    ASSERT_EQ(one.TIME.n_elem, 1310u);
    ASSERT_EQ(one.ACCEL.n_cols, 1310u);
    EXPECT_NEAR(one.TIME(1309), 26.18, 1e-12);
    EXPECT_EQ(one.TIME(0), 0.0);
    EXPECT_NEAR_TOL(arma::mat(one.ACCEL.t()), arma::mat(a), {0, 0});

    const Spectra two = spectra_option2(1, [&](arma::uword) { return a; }, 0.02);
    ASSERT_EQ(two.TIME.n_elem, 1500u);
    EXPECT_NEAR(two.TIME(1499), 29.98, 1e-12);
    EXPECT_NEAR_TOL(arma::mat(two.ACCEL.t()), arma::mat(padded), {0, 0});

    const Spectra by_hand = spectra_option1(padded, arma::vec{0.02});
    EXPECT_NEAR_TOL(two.SD, by_hand.SD, {0, 0});
    EXPECT_NEAR_TOL(two.SV, by_hand.SV, {0, 0});
    EXPECT_NEAR_TOL(two.SA, by_hand.SA, {0, 0});

    EXPECT_TRUE(arma::all(arma::vectorise(two.SD >= one.SD)));
    EXPECT_TRUE(arma::all(arma::vectorise(two.SV >= one.SV)));
    // Long-period oscillators peak in the free vibration after the record's end.
    EXPECT_TRUE(arma::any(arma::vectorise(two.SD > one.SD)));
}

TEST(Spectra, LongRecordsAreCutAt1500StepsInBothOptions) {
    const arma::vec a = noise_record(9006, 7);
    const arma::vec first = a.head(1500);
    arma::vec altered = a;
    altered.tail(9006 - 1500).fill(1e6);  // beyond step 1500 nothing may matter

    const Spectra one = spectra_option1(altered, arma::vec{0.05});
    const Spectra ref = spectra_option1(first, arma::vec{0.05});
    EXPECT_EQ(one.TIME.n_elem, 1500u);
    EXPECT_NEAR_TOL(one.SD, ref.SD, {0, 0});
    EXPECT_NEAR_TOL(one.SV, ref.SV, {0, 0});

    const Spectra two = spectra_option2(1, [&](arma::uword) { return altered; }, 0.05);
    EXPECT_EQ(two.ACCEL.n_cols, 1500u);
    EXPECT_NEAR_TOL(two.SD, ref.SD, {0, 0});
}

// Rows are independent: each row of a multi-row run equals the single-row run of its own
// damping ratio or record, and a later run with fewer rows has no stale ones.
TEST(Spectra, RowsFollowDampingRatiosAndRecordsInOrder) {
    const arma::vec a = noise_record(1000, 8), b = noise_record(1700, 9), c = noise_record(300, 10);
    const arma::vec damp{0.2, 0.02, 0.1};
    const Spectra s = spectra_option1(a, damp);
    ASSERT_EQ(s.SD.n_rows, 3u);
    for (arma::uword i = 0; i < damp.n_elem; ++i)
        EXPECT_NEAR_TOL(arma::mat(s.SD.row(i)), spectra_option1(a, arma::vec{damp(i)}).SD, {0, 0});

    const std::vector<arma::vec> records{a, b, c};
    const Spectra t = spectra_option2(3, [&](arma::uword i) { return records.at(i - 1); }, 0.05);
    ASSERT_EQ(t.SD.n_rows, 3u);
    ASSERT_EQ(t.ACCEL.n_rows, 3u);
    for (arma::uword i = 0; i < 3; ++i) {
        const Spectra single = spectra_option2(1, [&](arma::uword) { return records[i]; }, 0.05);
        EXPECT_NEAR_TOL(arma::mat(t.SV.row(i)), single.SV, {0, 0});
        EXPECT_NEAR_TOL(arma::mat(t.ACCEL.row(i)), single.ACCEL, {0, 0});
    }
}

TEST(Spectra, ProgressIsReportedBeforeEachRowAndRecordsAreReadInTurn) {
    std::vector<std::string> events;
    auto progress = [&](double x) { events.push_back("bar " + std::to_string(x)); };
    spectra_option1(noise_record(50, 1), arma::vec{0.02, 0.05, 0.1, 0.15, 0.2}, progress);
    const std::vector<double> expected{1 / 6.0, 2 / 6.0, 3 / 6.0, 4 / 6.0, 5 / 6.0};
    ASSERT_EQ(events.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(events[i], "bar " + std::to_string(expected[i]));

    events.clear();
    auto record = [&](arma::uword i) {
        events.push_back("read " + std::to_string(i));
        if (i == 2) throw std::runtime_error("no such record");
        return noise_record(20, 2);
    };
    EXPECT_THROW(spectra_option2(3, record, 0.02, progress), std::runtime_error);
    const std::vector<std::string> order{"bar " + std::to_string(0.25), "read 1", "bar " + std::to_string(0.5),
                                         "read 2"};
    EXPECT_EQ(events, order);
}

TEST(Spectra, EmptyRecordGivesZeroSpectraAndNoSteps) {
    const Spectra s = spectra_option1(arma::vec(), arma::vec{0.05});
    EXPECT_EQ(s.TIME.n_elem, 0u);
    EXPECT_EQ(s.ACCEL.n_elem, 0u);
    EXPECT_TRUE(arma::all(arma::vectorise(s.SD) == 0));
    EXPECT_EQ(s.SD.n_cols, 160u);
}
