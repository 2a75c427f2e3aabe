#include "spectrum/spectra.hpp"

#include <algorithm>
#include <cmath>

namespace tarskel {

namespace {

double period_of(int j) { return kFirstPeriod + (j - 1) * kPeriodStep; }

// The 160 transitions of one damping ratio, laid out one array per coefficient so that the
// step below runs over contiguous memory and vectorises.
struct alignas(64) TransitionSet {
    std::array<double, kPeriodCount> phi11, phi12, phi21, phi22, gamma1, gamma2;
};

struct alignas(64) PeakSet {
    std::array<double, kPeriodCount> displacement, velocity;
};

// The hot loop: 160 independent oscillators advanced together, one ground acceleration value
// per step. Built twice (AVX2 and baseline) and chosen at load time, so the program runs on
// any x86-64 and uses the wide registers where the processor has them. No fused multiply-add
// in either clone, so both give the same bits.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("avx2", "default")))
#endif
void step_oscillators(const TransitionSet& t, const double* acceleration, std::size_t steps, PeakSet& peak) {
    alignas(64) double u[kPeriodCount] = {};
    alignas(64) double v[kPeriodCount] = {};
    // The history starts at rest, so the initial state contributes peaks of 0.
    alignas(64) double pu[kPeriodCount] = {};
    alignas(64) double pv[kPeriodCount] = {};
    for (std::size_t k = 0; k < steps; ++k) {
        const double a = acceleration[k];
        for (int j = 0; j < kPeriodCount; ++j) {
            const double un = t.phi11[j] * u[j] + t.phi12[j] * v[j] + t.gamma1[j] * a;
            const double vn = t.phi21[j] * u[j] + t.phi22[j] * v[j] + t.gamma2[j] * a;
            u[j] = un;
            v[j] = vn;
            pu[j] = std::max(pu[j], std::fabs(un));
            pv[j] = std::max(pv[j], std::fabs(vn));
        }
    }
    std::copy(pu, pu + kPeriodCount, peak.displacement.begin());
    std::copy(pv, pv + kPeriodCount, peak.velocity.begin());
}

// Copies the scaled history into a row of exactly `length` values, cut or padded with zeros.
arma::rowvec fitted(const arma::vec& acceleration, arma::uword length) {
    arma::rowvec row(length, arma::fill::zeros);
    const arma::uword kept = std::min<arma::uword>(length, acceleration.n_elem);
    std::copy(acceleration.memptr(), acceleration.memptr() + kept, row.memptr());
    return row;
}

arma::rowvec time_row(arma::uword steps) {
    arma::rowvec time(steps);
    for (arma::uword k = 0; k < steps; ++k) time(k) = static_cast<double>(k) * kTimeStep;
    return time;
}

Spectra empty_spectra(arma::uword rows) {
    Spectra s;
    s.PERIOD = period_grid();
    s.SD.set_size(rows, kPeriodCount);
    s.SV.set_size(rows, kPeriodCount);
    s.PSV.set_size(rows, kPeriodCount);
    s.SA.set_size(rows, kPeriodCount);
    return s;
}

void store_row(Spectra& s, arma::uword i, const SpectrumRow& row) {
    for (int j = 0; j < kPeriodCount; ++j) {
        s.SD(i, j) = row.sd[j];
        s.SV(i, j) = row.sv[j];
        s.PSV(i, j) = row.psv[j];
        s.SA(i, j) = row.sa[j];
    }
}

void report(const Progress& progress, arma::uword i, arma::uword count) {
    if (progress) progress(static_cast<double>(i) / static_cast<double>(count + 1));
}

}  // namespace

arma::rowvec period_grid() {
    arma::rowvec period(kPeriodCount);
    for (int j = 1; j <= kPeriodCount; ++j) period(j - 1) = period_of(j);
    return period;
}

Transition oscillator_transition(double omega, double zeta, double dt) {
    const double s = -zeta * omega;
    const double delta = omega * omega * (zeta * zeta - 1.0);
    double c = 1.0, S = dt;
    if (delta < 0.0) {
        const double q = std::sqrt(-delta);
        c = std::cos(q * dt);
        S = std::sin(q * dt) / q;
    } else if (delta > 0.0) {
        const double r = std::sqrt(delta);
        c = std::cosh(r * dt);
        S = std::sinh(r * dt) / r;
    }
    const double e = std::exp(s * dt);
    // N = A - s*I = [zeta*omega, 1; -omega^2, -zeta*omega]
    Transition t{};
    t.phi11 = e * (c + S * zeta * omega);
    t.phi12 = e * S;
    t.phi21 = e * (-S * omega * omega);
    t.phi22 = e * (c - S * zeta * omega);
    // inv(A) = [-2*zeta*omega, -1; omega^2, 0] / omega^2 and (Phi - I)*B = [-phi12; 1 - phi22].
    const double w2 = omega * omega;
    t.gamma1 = (2.0 * zeta * omega * t.phi12 - (1.0 - t.phi22)) / w2;
    t.gamma2 = -t.phi12;
    return t;
}

SpectrumRow spectrum_row(const double* acceleration, std::size_t steps, double zeta) {
    TransitionSet transitions;
    std::array<double, kPeriodCount> omega{}, omega_d{};
    for (int j = 0; j < kPeriodCount; ++j) {
        omega[j] = kTwoPi / period_of(j + 1);
        omega_d[j] = omega[j] * std::sqrt(1.0 - zeta * zeta);
        const Transition t = oscillator_transition(omega[j], zeta, kTimeStep);
        transitions.phi11[j] = t.phi11;
        transitions.phi12[j] = t.phi12;
        transitions.phi21[j] = t.phi21;
        transitions.phi22[j] = t.phi22;
        transitions.gamma1[j] = t.gamma1;
        transitions.gamma2[j] = t.gamma2;
    }
    PeakSet peak;
    step_oscillators(transitions, acceleration, steps, peak);

    SpectrumRow row;
    for (int j = 0; j < kPeriodCount; ++j) {
        row.sd[j] = peak.displacement[j];
        row.sv[j] = peak.velocity[j];
        row.psv[j] = row.sd[j] * omega_d[j];
        // Kept in this order: at zeta = 1 it is 0/0, the NaN the program has always shown.
        row.sa[j] = (row.psv[j] / omega_d[j]) * (omega[j] * omega[j]);
    }
    return row;
}

Spectra spectra_option1(const arma::vec& acceleration, const arma::vec& damp, const Progress& progress) {
    const arma::uword steps = std::min<arma::uword>(kStepLimit, acceleration.n_elem);
    Spectra s = empty_spectra(damp.n_elem);
    s.ACCEL = fitted(acceleration, steps);
    s.TIME = time_row(steps);
    for (arma::uword i = 0; i < damp.n_elem; ++i) {
        report(progress, i + 1, damp.n_elem);
        store_row(s, i, spectrum_row(s.ACCEL.memptr(), steps, damp(i)));
    }
    return s;
}

Spectra spectra_option2(arma::uword count, const RecordSource& record, double zeta, const Progress& progress) {
    Spectra s = empty_spectra(count);
    s.ACCEL.set_size(count, kStepLimit);
    s.TIME = time_row(kStepLimit);
    for (arma::uword i = 0; i < count; ++i) {
        report(progress, i + 1, count);
        const arma::rowvec a = fitted(record(i + 1), kStepLimit);
        s.ACCEL.row(i) = a;
        store_row(s, i, spectrum_row(a.memptr(), kStepLimit, zeta));
    }
    return s;
}

}  // namespace tarskel
