#pragma once
// Response spectra of a single-degree-of-freedom oscillator under a ground acceleration
// history: the numeric core of TARSKEL, free of any window code so that the batch runner and
// the benchmarks use exactly what the program uses.
//
// Every spectrum is sampled at the same 160 periods; the oscillators of all periods are
// independent, so they are stepped together (structure of arrays) and the step vectorises.
#include <armadillo>

#include <array>
#include <cstddef>
#include <functional>

namespace tarskel {

// Fixed constants of the computation: not settings, not read from any file.
inline constexpr int kPeriodCount = 160;
inline constexpr double kFirstPeriod = 0.1;    // s
inline constexpr double kPeriodStep = 0.05;    // s
inline constexpr double kTimeStep = 0.02;      // s, for every record whatever its time column says
inline constexpr arma::uword kStepLimit = 1500;  // 30 s of record
// Circular frequency factor between period and frequency: the programs use 6.28, not 2*pi,
// and the spectra must agree with theirs to rounding.
inline constexpr double kTwoPi = 6.28;

// The 160 periods 0.1, 0.15, ..., 8.05 s, each computed as 0.1 + (j-1)*0.05.
arma::rowvec period_grid();

// Exact discrete state transition of  u'' + 2*zeta*omega*u' + omega^2*u = -a  over one step
// dt with a held constant over the step, for the state x = [u; u']:
//     x(k+1) = Phi * x(k) + Gamma * a(k),
//     Phi = expm(A*dt),  Gamma = inv(A) * (Phi - I) * B,  A = [0 1; -omega^2 -2*zeta*omega],
//     B = [0; -1].
// Method: A = s*I + N with s = -zeta*omega and N*N = delta*I, delta = omega^2*(zeta^2 - 1), so
//     expm(A*dt) = exp(s*dt) * (c*I + S*N),
// with c = cos(q*dt), S = sin(q*dt)/q for delta = -q^2 < 0 (underdamped), c = cosh(r*dt),
// S = sinh(r*dt)/r for delta = r^2 > 0, and c = 1, S = dt at delta = 0. inv(A) is written out
// (det A = omega^2). Accurate to rounding for every zeta >= 0; cost O(1).
// Arguments: omega > 0 in rad/s, zeta >= 0, dt > 0 in s.
struct Transition {
    double phi11, phi12, phi21, phi22;  // Phi, row by row
    double gamma1, gamma2;              // Gamma
};
Transition oscillator_transition(double omega, double zeta, double dt);

// Peak responses of one oscillator row (one damping ratio, one record) over the 160 periods.
struct SpectrumRow {
    std::array<double, kPeriodCount> sd, sv, psv, sa;
};

// Steps the 160 oscillators of damping ratio `zeta` through the first `steps` values of
// `acceleration` (from rest) and returns their peaks over the whole state history, the initial
// zero state included:
//     Sd = max|u|, Sv = max|u'|, PSv = Sd*omega_d, Sa = (PSv/omega_d)*omega^2,
// with omega = 6.28/T and omega_d = omega*sqrt(1 - zeta^2). At zeta = 1, omega_d = 0: PSv is 0
// and Sa is 0/0 = NaN, by design of that formula; nothing fails.
// Arguments: `acceleration` holds at least `steps` values (any unit; the spectra come out in
// that unit, displacements times s^2). Cost: 160 transitions, then 160*steps state updates.
SpectrumRow spectrum_row(const double* acceleration, std::size_t steps, double zeta);

// The result of one computation, shaped as the program's result variables.
struct Spectra {
    arma::rowvec PERIOD;  // 1 x 160
    arma::mat SD, SV, PSV, SA;  // N x 160: one row per damping ratio (option 1) or record (option 2)
    arma::rowvec TIME;    // (k-1)*dt for each step k
    arma::mat ACCEL;      // 1 x n (option 1) or N x 1500 (option 2): the scaled history applied
};

// Called with i/(N+1) before the work of row i = 1..N, so a progress display can follow.
using Progress = std::function<void(double fraction)>;

// Option 1: one record, several damping ratios. `acceleration` is the scaled record; it is
// stepped over n = min(1500, its length) steps, so a short record stops at its own end.
// Row i of the spectra belongs to damp(i).
Spectra spectra_option1(const arma::vec& acceleration, const arma::vec& damp, const Progress& progress = {});

// Option 2: several records, one damping ratio. `record(i)` (i = 1..count) gives the scaled
// acceleration of the i-th record; it is read after the progress report of row i, so a record
// that cannot be read stops the computation at its own row. Each record is cut at or padded
// with zeros to exactly 1500 steps, so free vibration after a short record's end counts.
using RecordSource = std::function<arma::vec(arma::uword i)>;
Spectra spectra_option2(arma::uword count, const RecordSource& record, double zeta, const Progress& progress = {});

}  // namespace tarskel
