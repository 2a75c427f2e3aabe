#pragma once
// Synthetic earthquake ground motions for the shipped record files: seeded Gaussian noise
// through a Kanai–Tajimi site filter and a Clough–Penzien high-pass, modulated by a
// rise / strong-motion / decay envelope. Deterministic: the same model gives the same
// samples, bit for bit, on every build.
#include <armadillo>
#include <cstdint>

namespace data {

struct MotionModel {
    double site_hz;           // f_g: Kanai–Tajimi ground frequency, Hz
    double site_damping;      // zeta_g: its damping ratio (small: narrow band)
    double highpass_hz;       // f_f: Clough–Penzien corner frequency, Hz
    double highpass_damping;  // zeta_f
    double rise_end_s;        // t1: the envelope grows as (t/t1)^2 up to t1
    double strong_end_s;      // t2: the envelope is 1 from t1 to t2
    double decay_per_s;       // c: after t2 the envelope is exp(-c (t - t2))
    std::uint64_t seed;       // of the noise
};

// Ground acceleration samples t = 0, dt, ..., (samples-1)·dt, arbitrary scale, mean removed.
//
// Solves, for white noise w(t) held constant over each step,
//   x_g'' + 2 zeta_g w_g x_g' + w_g^2 x_g = -w          (site layer on bedrock)
//   x_f'' + 2 zeta_f w_f x_f' + w_f^2 x_f = -a_1,  a_1 = -(2 zeta_g w_g x_g' + w_g^2 x_g)
// and returns e(t) · (-x_f''), whose spectrum is the Kanai–Tajimi spectrum times the
// Clough–Penzien high-pass |w^2 / (w_f^2 - w^2 + 2i zeta_f w_f w)|^2 (Clough and Penzien,
// Dynamics of Structures, 2nd ed., McGraw-Hill 1993, sec. 24-5). The four-state system is
// stepped exactly with the matrix exponential of the augmented system (zero-order hold),
// after a warm-up long enough for the filters to reach their stationary state.
// Cost: O(samples). Assumes dt > 0 and positive frequencies and damping ratios.
arma::vec synthetic_acceleration(const MotionModel& model, arma::uword samples, double dt);

// The record scaled so that its largest magnitude is |peak| and the sample holding it has
// the sign of `peak` (that sample is set to exactly `peak`).
arma::vec scale_to_peak(const arma::vec& acceleration, double peak);

// The record file's matrix: column 1 time i·dt in s, column 2 the acceleration.
arma::mat record_matrix(const arma::vec& acceleration, double dt);

}  // namespace data
