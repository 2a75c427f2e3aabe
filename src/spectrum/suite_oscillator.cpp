// The exact piecewise-linear oscillator of the suite spectra, its peaks and its rotated peaks.
#include "spectrum/spectra.hpp"
#include "spectrum/suite.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace suite {

namespace {

constexpr int kRotations = 180;  // 0, 1, ..., 179 degrees

// The step coefficients of every period, one array per coefficient so that the step runs over
// contiguous memory and vectorises.
struct StepSet {
    std::vector<double> phi11, phi12, phi21, phi22, now1, now2, next1, next2;
    StepSet(const arma::rowvec& periods, double zeta, double dt) {
        for (double T : periods) {
            const LinearStep s = linear_step(2.0 * std::numbers::pi / T, zeta, dt);
            phi11.push_back(s.phi11);
            phi12.push_back(s.phi12);
            phi21.push_back(s.phi21);
            phi22.push_back(s.phi22);
            now1.push_back(s.now1);
            now2.push_back(s.now2);
            next1.push_back(s.next1);
            next2.push_back(s.next2);
        }
    }
    std::size_t size() const { return phi11.size(); }
};

// State and peaks of the oscillators of every period.
struct OscillatorState {
    std::vector<double> u, v, peak_u, peak_v;
    explicit OscillatorState(std::size_t count) : u(count), v(count), peak_u(count), peak_v(count) {}
};

// The hot loop: all oscillators advanced together through the samples of the record and then
// `tail` steps with the ground at rest, starting from rest; the peaks include the initial state.
// When `history` is given, the displacements after each step are stored in it, one column of
// P values per step (column 0 is the initial state). Built for AVX2 and for any x86-64, chosen
// at load time, without fused multiply-add so that both give the same bits.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
__attribute__((target_clones("avx2", "default")))
#endif
void march(const StepSet& set, const double* acceleration, std::size_t samples, std::size_t tail,
           OscillatorState& state, double* history) {
    const std::size_t P = set.size();
    const double* __restrict p11 = set.phi11.data();
    const double* __restrict p12 = set.phi12.data();
    const double* __restrict p21 = set.phi21.data();
    const double* __restrict p22 = set.phi22.data();
    const double* __restrict n1 = set.now1.data();
    const double* __restrict n2 = set.now2.data();
    const double* __restrict x1 = set.next1.data();
    const double* __restrict x2 = set.next2.data();
    double* __restrict u = state.u.data();
    double* __restrict v = state.v.data();
    double* __restrict pu = state.peak_u.data();
    double* __restrict pv = state.peak_v.data();
    const std::size_t steps = samples + tail;
    for (std::size_t k = 0; k < steps; ++k) {
        // Sample k to sample k+1; past the record the ground is at rest.
        const double a_now = k < samples ? acceleration[k] : 0.0;
        const double a_next = k + 1 < samples ? acceleration[k + 1] : 0.0;
        for (std::size_t j = 0; j < P; ++j) {
            const double un = p11[j] * u[j] + p12[j] * v[j] + (n1[j] * a_now + x1[j] * a_next);
            const double vn = p21[j] * u[j] + p22[j] * v[j] + (n2[j] * a_now + x2[j] * a_next);
            u[j] = un;
            v[j] = vn;
            pu[j] = std::max(pu[j], std::fabs(un));
            pv[j] = std::max(pv[j], std::fabs(vn));
        }
        if (history) std::copy(u, u + P, history + (k + 1) * P);
    }
}

void check_arguments(arma::uword samples, double dt, const arma::rowvec& periods, const arma::vec& damping) {
    if (samples == 0) throw SuiteError("the record holds no samples");
    if (!(dt > 0) || !std::isfinite(dt)) throw SuiteError("the time step must be a positive number of seconds");
    if (periods.is_empty()) throw SuiteError("no periods are given");
    for (double T : periods)
        if (!(T > 0) || !std::isfinite(T)) throw SuiteError("periods must be positive numbers of seconds");
    if (damping.is_empty()) throw SuiteError("no damping ratio is given");
    for (double z : damping)
        if (!(z >= 0 && z < 1)) throw SuiteError("damping ratios must lie in [0, 1)");
}

// The median of the values (sorted in place); the mean of the two middle ones for an even count.
double median_of(std::vector<double>& values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// Peaks over time of u1*cos(theta) + u2*sin(theta) for the 180 angles, for each period: the
// histories are P x steps, column by column; peaks is 180 x P.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
__attribute__((target_clones("avx2", "default")))
#endif
void rotated_peaks(const arma::mat& first, const arma::mat& second, arma::mat& peaks) {
    double c[kRotations], s[kRotations];
    for (int i = 0; i < kRotations; ++i) {
        c[i] = std::cos(i * std::numbers::pi / 180.0);
        s[i] = std::sin(i * std::numbers::pi / 180.0);
    }
    const arma::uword P = first.n_rows;
    peaks.zeros(kRotations, P);
    for (arma::uword k = 0; k < first.n_cols; ++k) {
        const double* u1 = first.colptr(k);
        const double* u2 = second.colptr(k);
        for (arma::uword j = 0; j < P; ++j) {
            double* __restrict peak = peaks.colptr(j);
            const double a = u1[j], b = u2[j];
            for (int i = 0; i < kRotations; ++i) peak[i] = std::max(peak[i], std::fabs(a * c[i] + b * s[i]));
        }
    }
}

}  // namespace

arma::rowvec log_periods(arma::uword count, double first, double last) {
    if (count < 2 || !(first > 0) || !(last > first)) throw SuiteError("a log-spaced grid needs 0 < first < last and two periods");
    return arma::logspace<arma::rowvec>(std::log10(first), std::log10(last), count);
}

LinearStep linear_step(double omega, double zeta, double dt) {
    const tarskel::Transition t = tarskel::oscillator_transition(omega, zeta, dt);
    // inv(A)*y = [(-2*zeta*omega*y1 - y2)/omega^2; y1], and G0 - dt*B = [gamma1; gamma2 + dt].
    const double w2 = omega * omega;
    const double y1 = t.gamma1, y2 = t.gamma2 + dt;
    const double g1u = (-2.0 * zeta * omega * y1 - y2) / w2;
    const double g1v = y1;
    LinearStep s{};
    s.phi11 = t.phi11;
    s.phi12 = t.phi12;
    s.phi21 = t.phi21;
    s.phi22 = t.phi22;
    s.next1 = g1u / dt;
    s.next2 = g1v / dt;
    s.now1 = t.gamma1 - s.next1;
    s.now2 = t.gamma2 - s.next2;
    return s;
}

std::size_t tail_steps(double longest_period, double damping, double dt) {
    const double half_damped_period = 0.5 * longest_period / std::sqrt(1.0 - damping * damping);
    return static_cast<std::size_t>(std::ceil(half_damped_period / dt)) + 1;
}

ResponseSpectra response_spectra(const arma::vec& acceleration, double dt, const arma::rowvec& periods,
                                 const arma::vec& damping) {
    check_arguments(acceleration.n_elem, dt, periods, damping);
    ResponseSpectra r;
    r.SD.set_size(damping.n_elem, periods.n_elem);
    r.SV.set_size(damping.n_elem, periods.n_elem);
    for (arma::uword d = 0; d < damping.n_elem; ++d) {
        const StepSet set(periods, damping(d), dt);
        OscillatorState state(periods.n_elem);
        // Each damping ratio has its own tail, so its spectra do not depend on the other ratios.
        march(set, acceleration.memptr(), acceleration.n_elem, tail_steps(periods.max(), damping(d), dt), state, nullptr);
        for (arma::uword j = 0; j < periods.n_elem; ++j) {
            r.SD(d, j) = state.peak_u[j];
            r.SV(d, j) = state.peak_v[j];
        }
    }
    const arma::rowvec omega = 2.0 * std::numbers::pi / periods;
    r.PSV = r.SD.each_row() % omega;
    r.PSA = r.SD.each_row() % arma::square(omega);
    return r;
}

arma::mat displacement_histories(const arma::vec& acceleration, double dt, const arma::rowvec& periods, double zeta) {
    check_arguments(acceleration.n_elem, dt, periods, arma::vec{zeta});
    const std::size_t tail = tail_steps(periods.max(), zeta, dt);
    arma::mat history(periods.n_elem, acceleration.n_elem + tail + 1, arma::fill::zeros);
    const StepSet set(periods, zeta, dt);
    OscillatorState state(periods.n_elem);
    march(set, acceleration.memptr(), acceleration.n_elem, tail, state, history.memptr());
    return history;
}

RotatedSpectra rotd_spectra(const arma::vec& first, const arma::vec& second, double dt, const arma::rowvec& periods,
                            const arma::vec& damping) {
    check_arguments(std::min(first.n_elem, second.n_elem), dt, periods, damping);
    // The shorter component is continued with the ground at rest, so both histories have one length.
    const arma::uword n = std::max(first.n_elem, second.n_elem);
    auto padded = [n](const arma::vec& a) {
        arma::vec p(n, arma::fill::zeros);
        p.head(a.n_elem) = a;
        return p;
    };
    const arma::vec a1 = first.n_elem == n ? first : padded(first);
    const arma::vec a2 = second.n_elem == n ? second : padded(second);
    const arma::rowvec omega2 = arma::square(2.0 * std::numbers::pi / periods);
    RotatedSpectra r;
    r.RotD50.set_size(damping.n_elem, periods.n_elem);
    r.RotD100.set_size(damping.n_elem, periods.n_elem);
    arma::mat peaks;
    std::vector<double> column(kRotations);
    for (arma::uword d = 0; d < damping.n_elem; ++d) {
        rotated_peaks(displacement_histories(a1, dt, periods, damping(d)),
                      displacement_histories(a2, dt, periods, damping(d)), peaks);
        for (arma::uword j = 0; j < periods.n_elem; ++j) {
            std::copy(peaks.colptr(j), peaks.colptr(j) + kRotations, column.begin());
            r.RotD50(d, j) = median_of(column) * omega2(j);
            r.RotD100(d, j) = column.back() * omega2(j);
        }
    }
    return r;
}

}  // namespace suite
