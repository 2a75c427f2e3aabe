// The exact piecewise-linear oscillator of the suite spectra, its peaks and its rotated peaks.
#include "spectrum/spectra.hpp"
#include "spectrum/suite.hpp"
#include "spectrum/suite_kernel.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace suite {

namespace {

constexpr int kRotations = 180;  // 0, 1, ..., 179 degrees

using detail::kLanes;
using detail::kQuads;
using detail::load;
using detail::magnitude;
using detail::Quad;

struct alignas(64) Group {
    double phi11[kLanes] = {}, phi12[kLanes] = {}, phi21[kLanes] = {}, phi22[kLanes] = {};
    double now1[kLanes] = {}, now2[kLanes] = {}, next1[kLanes] = {}, next2[kLanes] = {};
    std::size_t tail = 0;  // free-vibration steps after the record, for the group's longest period
};

std::vector<Group> groups_of(const arma::rowvec& periods, double zeta, double dt) {
    std::vector<Group> groups((periods.n_elem + kLanes - 1) / kLanes);
    for (arma::uword j = 0; j < periods.n_elem; ++j) {
        Group& g = groups[j / kLanes];
        const std::size_t i = j % kLanes;
        const LinearStep s = linear_step(2.0 * std::numbers::pi / periods(j), zeta, dt);
        g.phi11[i] = s.phi11;
        g.phi12[i] = s.phi12;
        g.phi21[i] = s.phi21;
        g.phi22[i] = s.phi22;
        g.now1[i] = s.now1;
        g.now2[i] = s.now2;
        g.next1[i] = s.next1;
        g.next2[i] = s.next2;
        g.tail = std::max(g.tail, tail_steps(periods(j), zeta, dt));
    }
    return groups;
}

// Peaks of |u| and |u'| of a group.
struct GroupPeaks {
    double u[kLanes], v[kLanes];
};

// The hot loop: the oscillators of one group advanced together through the samples of the
// record and then the group's tail with the ground at rest, starting from rest; the peaks
// include the initial state. The group's state is held in vector registers for the whole
// history. When `history` is given, the displacements after step k are stored at
// history[(k + 1)*stride + lane]. Built for AVX2 and for any x86-64, chosen at load time,
// without fused multiply-add so that both give the same bits.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
__attribute__((target_clones("avx2", "default")))
#endif
GroupPeaks march(const Group& g, const double* acceleration, std::size_t samples, double* history, std::size_t stride) {
    Quad p11[kQuads], p12[kQuads], p21[kQuads], p22[kQuads], n1[kQuads], n2[kQuads], x1[kQuads], x2[kQuads];
    Quad u[kQuads] = {}, v[kQuads] = {}, pu[kQuads] = {}, pv[kQuads] = {};
    for (std::size_t q = 0; q < kQuads; ++q) {
        p11[q] = load(g.phi11 + 4 * q), p12[q] = load(g.phi12 + 4 * q), p21[q] = load(g.phi21 + 4 * q);
        p22[q] = load(g.phi22 + 4 * q), n1[q] = load(g.now1 + 4 * q), n2[q] = load(g.now2 + 4 * q);
        x1[q] = load(g.next1 + 4 * q), x2[q] = load(g.next2 + 4 * q);
    }
    // One step from sample k to sample k+1; past the record the ground is at rest.
    auto step = [&](std::size_t k) __attribute__((always_inline)) {
        const double a_now = k < samples ? acceleration[k] : 0.0;
        const double a_next = k + 1 < samples ? acceleration[k + 1] : 0.0;
        for (std::size_t q = 0; q < kQuads; ++q) {
            const Quad un = p11[q] * u[q] + p12[q] * v[q] + (n1[q] * a_now + x1[q] * a_next);
            const Quad vn = p21[q] * u[q] + p22[q] * v[q] + (n2[q] * a_now + x2[q] * a_next);
            u[q] = un;
            v[q] = vn;
            const Quad au = magnitude(un), av = magnitude(vn);
            pu[q] = pu[q] > au ? pu[q] : au;
            pv[q] = pv[q] > av ? pv[q] : av;
        }
    };
    // Two loops, so that the state leaves the registers only when the history asks for it.
    const std::size_t steps = samples + g.tail;
    if (history) {
        for (std::size_t k = 0; k < steps; ++k) {
            step(k);
            std::memcpy(history + (k + 1) * stride, u, sizeof u);
        }
    } else {
        for (std::size_t k = 0; k < steps; ++k) step(k);
    }
    GroupPeaks peaks;
    std::memcpy(peaks.u, pu, sizeof pu);
    std::memcpy(peaks.v, pv, sizeof pv);
    return peaks;
}

// The median of the values (sorted in place); the mean of the two middle ones for an even count.
double median_of(std::vector<double>& values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// Peaks over time of u1*cos(theta) + u2*sin(theta) for the 180 angles, for each period: the
// histories are P x steps, column by column; peaks is 180 x P. |u1*cos + u2*sin| never exceeds
// sqrt(u1² + u2²), so a sample whose amplitude stays below the smallest of a period's 180 peaks
// (by a margin well above rounding) changes none of them and is passed over; the peaks are
// those of the full comparison.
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
    std::vector<double> floor_squared(P, 0.0);  // (smallest of the 180 peaks)², shrunk by the margin
    for (arma::uword k = 0; k < first.n_cols; ++k) {
        const double* u1 = first.colptr(k);
        const double* u2 = second.colptr(k);
        for (arma::uword j = 0; j < P; ++j) {
            const double a = u1[j], b = u2[j];
            if (a * a + b * b < floor_squared[j]) continue;
            double* __restrict peak = peaks.colptr(j);
            for (int i = 0; i < kRotations; ++i) peak[i] = std::max(peak[i], std::fabs(a * c[i] + b * s[i]));
            double smallest = peak[0];
            for (int i = 1; i < kRotations; ++i) smallest = std::min(smallest, peak[i]);
            floor_squared[j] = smallest * smallest * (1.0 - 1e-12);
        }
    }
}

}  // namespace

void detail::check_arguments(arma::uword samples, double dt, const arma::rowvec& periods, const arma::vec& damping) {
    if (samples == 0) throw SuiteError("the record holds no samples");
    if (!(dt > 0) || !std::isfinite(dt)) throw SuiteError("the time step must be a positive number of seconds");
    if (periods.is_empty()) throw SuiteError("no periods are given");
    for (double T : periods)
        if (!(T > 0) || !std::isfinite(T)) throw SuiteError("periods must be positive numbers of seconds");
    if (damping.is_empty()) throw SuiteError("no damping ratio is given");
    for (double z : damping)
        if (!(z >= 0 && z < 1)) throw SuiteError("damping ratios must lie in [0, 1)");
}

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
    const double steps = std::ceil(half_damped_period / dt) + 1;
    return steps < double(largest_tail_steps) ? static_cast<std::size_t>(steps) : largest_tail_steps;
}

arma::mat displacement_histories(const arma::vec& acceleration, double dt, const arma::rowvec& periods, double zeta) {
    detail::check_arguments(acceleration.n_elem, dt, periods, arma::vec{zeta});
    // Laid out with a whole number of groups a column; the rows past the periods are cut off.
    const std::vector<Group> groups = groups_of(periods, zeta, dt);
    const std::size_t rows = groups.size() * kLanes;
    const std::size_t tail = tail_steps(periods.max(), zeta, dt);
    arma::mat history(rows, acceleration.n_elem + tail + 1, arma::fill::zeros);
    for (std::size_t b = 0; b < groups.size(); ++b)
        march(groups[b], acceleration.memptr(), acceleration.n_elem, history.memptr() + b * kLanes, rows);
    if (rows > periods.n_elem) history.shed_rows(periods.n_elem, rows - 1);
    return history;
}

RotatedSpectra rotd_spectra(const arma::vec& first, const arma::vec& second, double dt, const arma::rowvec& periods,
                            const arma::vec& damping) {
    detail::check_arguments(std::min(first.n_elem, second.n_elem), dt, periods, damping);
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
