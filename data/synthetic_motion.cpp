#include "synthetic_motion.hpp"

#include <cmath>
#include <numbers>
#include <random>

namespace data {
namespace {

// Standard normal deviates by the Box–Muller transform on the 64-bit Mersenne twister,
// whose output sequence the C++ standard fixes (the library's normal distribution is free
// to differ between implementations, which would change the shipped bytes).
class GaussianNoise {
public:
    explicit GaussianNoise(std::uint64_t seed) : engine_(seed) {}

    double next() {
        if (has_spare_) {
            has_spare_ = false;
            return spare_;
        }
        const double u1 = uniform_open(), u2 = uniform_open();
        const double radius = std::sqrt(-2.0 * std::log(u1));
        const double angle = 2.0 * std::numbers::pi * u2;
        spare_ = radius * std::sin(angle);
        has_spare_ = true;
        return radius * std::cos(angle);
    }

private:
    // Uniform in (0, 1): the top 53 bits, offset by half a step so 0 never occurs.
    double uniform_open() { return (static_cast<double>(engine_() >> 11) + 0.5) * 0x1.0p-53; }

    std::mt19937_64 engine_;
    double spare_ = 0;
    bool has_spare_ = false;
};

double envelope(const MotionModel& m, double t) {
    if (t < m.rise_end_s) return (t / m.rise_end_s) * (t / m.rise_end_s);
    if (t <= m.strong_end_s) return 1.0;
    return std::exp(-m.decay_per_s * (t - m.strong_end_s));
}

}  // namespace

arma::vec synthetic_acceleration(const MotionModel& model, arma::uword samples, double dt) {
    const double wg = 2 * std::numbers::pi * model.site_hz, zg = model.site_damping;
    const double wf = 2 * std::numbers::pi * model.highpass_hz, zf = model.highpass_damping;

    // State [x_g, x_g', x_f, x_f'], input w (column 5 of the augmented matrix).
    arma::mat augmented(5, 5, arma::fill::zeros);
    augmented(0, 1) = 1;
    augmented(1, 0) = -wg * wg;
    augmented(1, 1) = -2 * zg * wg;
    augmented(1, 4) = -1;
    augmented(2, 3) = 1;
    augmented(3, 0) = wg * wg;
    augmented(3, 1) = 2 * zg * wg;
    augmented(3, 2) = -wf * wf;
    augmented(3, 3) = -2 * zf * wf;
    const arma::mat step = arma::expmat(augmented * dt);
    const arma::mat phi = step.submat(0, 0, 3, 3);
    const arma::vec gamma = step.submat(0, 4, 3, 4);
    // -x_f'' = w_f^2 x_f + 2 zeta_f w_f x_f' + a_1: no direct term of w.
    const arma::rowvec output = {-wg * wg, -2 * zg * wg, wf * wf, 2 * zf * wf};

    // Five time constants of the slower filter bring both to their stationary state.
    const double slowest = std::max(1 / (zg * wg), 1 / (zf * wf));
    const auto warm_up = static_cast<arma::uword>(std::ceil(5 * slowest / dt));

    GaussianNoise noise(model.seed);
    arma::vec state(4, arma::fill::zeros);
    for (arma::uword i = 0; i < warm_up; ++i) state = phi * state + gamma * noise.next();

    arma::vec acceleration(samples);
    for (arma::uword i = 0; i < samples; ++i) {
        acceleration(i) = envelope(model, static_cast<double>(i) * dt) * arma::as_scalar(output * state);
        state = phi * state + gamma * noise.next();
    }
    return acceleration - arma::mean(acceleration);
}

arma::vec scale_to_peak(const arma::vec& acceleration, double peak) {
    const arma::uword at = arma::index_max(arma::abs(acceleration));
    const double largest = acceleration(at);
    arma::vec scaled = acceleration * (peak / largest);
    scaled(at) = peak;
    // Rounding may leave another sample of nearly equal size a hair above the peak.
    scaled = arma::clamp(scaled, -std::abs(peak), std::abs(peak));
    return scaled;
}

arma::mat record_matrix(const arma::vec& acceleration, double dt) {
    arma::mat record(acceleration.n_elem, 2);
    for (arma::uword i = 0; i < acceleration.n_elem; ++i) record(i, 0) = static_cast<double>(i) * dt;
    record.col(1) = acceleration;
    return record;
}

}  // namespace data
