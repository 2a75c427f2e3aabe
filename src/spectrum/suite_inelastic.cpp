// Inelastic spectra of the suite: the bilinear oscillator stepped exactly between yield
// corrections, constant-strength and constant-ductility spectra.
#include "spectrum/suite.hpp"
#include "spectrum/suite_kernel.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace suite {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Yield strengths tried together in one pass over the record.
constexpr std::size_t kStrengths = 16;
// A step of the record is taken in pieces over which the oscillator turns by at most this angle.
constexpr double kPieceAngle = 0.5;
// The first pass tries strengths from the elastic demand down to this fraction of it.
constexpr double kWeakest = 1.0 / 64;
// The search stops when the strengths around a target ductility differ by this ratio.
constexpr double kStrengthTolerance = 1e-3;

// One period's exact piece of a step and what the yield correction needs.
struct Piece {
    LinearStep step;
    int pieces = 1;
    double step_length = 0;  // s
    double plastic_gain = 0;  // (1 - hardening)*omega²
    double inverse_denominator = 1;
};

Piece piece_of(double omega, double zeta, double dt, double hardening) {
    Piece p;
    p.pieces = static_cast<int>(std::max(1.0, std::ceil(omega * dt / kPieceAngle)));
    p.step_length = dt / p.pieces;
    p.step = linear_step(omega, zeta, p.step_length);
    p.plastic_gain = (1.0 - hardening) * omega * omega;
    p.inverse_denominator = 1.0 / (1.0 + p.step.next1 * p.plastic_gain);
    return p;
}

// The largest |u| of kStrengths bilinear oscillators of one period under the record, with the
// yield displacements `yield` (m); see the inelastic spectra in suite.hpp for the scheme.
void bilinear_peaks(const Piece& p, const double* acceleration, std::size_t samples, std::size_t tail,
                    const double* yield, double* peak) {
    double u[kStrengths] = {}, v[kStrengths] = {}, plastic[kStrengths] = {}, top[kStrengths] = {};
    const LinearStep& s = p.step;
    const double held_u = (s.now1 + s.next1) * p.plastic_gain, held_v = (s.now2 + s.next2) * p.plastic_gain;
    const double flow_u = s.next1 * p.plastic_gain, flow_v = s.next2 * p.plastic_gain;
    const double half_piece = 0.5 * p.step_length;
    for (std::size_t k = 0; k < samples + tail; ++k) {
        const double a_now = k < samples ? acceleration[k] : 0.0;
        const double a_next = k + 1 < samples ? acceleration[k + 1] : 0.0;
        for (int j = 0; j < p.pieces; ++j) {
            const double a0 = a_now + (a_next - a_now) * j / p.pieces;
            const double a1 = j + 1 == p.pieces ? a_next : a_now + (a_next - a_now) * (j + 1) / p.pieces;
            const double forced_u = s.now1 * a0 + s.next1 * a1, forced_v = s.now2 * a0 + s.next2 * a1;
            for (std::size_t i = 0; i < kStrengths; ++i) {
                const double trial_u = s.phi11 * u[i] + s.phi12 * v[i] + forced_u - held_u * plastic[i];
                const double trial_v = s.phi21 * u[i] + s.phi22 * v[i] + forced_v - held_v * plastic[i];
                const double z = trial_u - plastic[i];
                const double over = std::fabs(z) - yield[i];
                const double flow = over > 0 ? std::copysign(over, z) * p.inverse_denominator : 0.0;
                plastic[i] += flow;
                const double u0 = u[i], v0 = v[i];
                u[i] = trial_u - flow_u * flow;
                v[i] = trial_v - flow_v * flow;
                // Where u' changes sign inside the piece, the crest of the parabola whose slope
                // goes linearly from v0 to v1: u0 + h*v0²/(2*(v0 - v1)).
                const double turn = v0 * v[i] < 0 ? u0 + half_piece * v0 * v0 / (v0 - v[i]) : 0.0;
                top[i] = std::max(top[i], std::max(std::fabs(u[i]), std::fabs(turn)));
            }
        }
    }
    std::copy(top, top + kStrengths, peak);
}

void check_inelastic(const arma::vec& acceleration, double dt, const arma::rowvec& periods, double zeta, double hardening) {
    detail::check_arguments(acceleration.n_elem, dt, periods, arma::vec{zeta});
    if (!(hardening >= 0 && hardening < 1)) throw SuiteError("the post-yield stiffness ratio must lie in [0, 1)");
}

}  // namespace

arma::mat constant_strength_spectra(const arma::vec& acceleration, double dt, const arma::rowvec& periods,
                                    const arma::vec& reduction, double zeta, double hardening) {
    check_inelastic(acceleration, dt, periods, zeta, hardening);
    for (double R : reduction)
        if (!(R >= 1) || !std::isfinite(R)) throw SuiteError("strength reduction factors must be numbers >= 1");
    const arma::rowvec SD = response_spectra(acceleration, dt, periods, arma::vec{zeta}).SD;
    arma::mat mu(reduction.n_elem, periods.n_elem);
    double yield[kStrengths], peak[kStrengths];
    for (arma::uword j = 0; j < periods.n_elem; ++j) {
        const Piece p = piece_of(2.0 * std::numbers::pi / periods(j), zeta, dt, hardening);
        const std::size_t tail = tail_steps(periods(j), zeta, dt);
        for (arma::uword first = 0; first < reduction.n_elem; first += kStrengths) {
            for (std::size_t i = 0; i < kStrengths; ++i)
                yield[i] = SD(j) / reduction(std::min<arma::uword>(first + i, reduction.n_elem - 1));
            bilinear_peaks(p, acceleration.memptr(), acceleration.n_elem, tail, yield, peak);
            for (std::size_t i = 0; i < kStrengths && first + i < reduction.n_elem; ++i)
                mu(first + i, j) = SD(j) > 0 ? peak[i] / yield[i] : kNaN;
        }
    }
    return mu;
}

InelasticSpectra constant_ductility_spectra(const arma::vec& acceleration, double dt, const arma::rowvec& periods,
                                            const arma::vec& ductility, double zeta, double hardening) {
    check_inelastic(acceleration, dt, periods, zeta, hardening);
    for (double mu : ductility)
        if (!(mu >= 1) || !std::isfinite(mu)) throw SuiteError("target ductilities must be numbers >= 1");
    const ResponseSpectra elastic = response_spectra(acceleration, dt, periods, arma::vec{zeta});
    const arma::uword D = ductility.n_elem, P = periods.n_elem;
    InelasticSpectra r;
    r.Cy.set_size(D, P);
    r.R_mu.set_size(D, P);
    r.C_mu.set_size(D, P);
    double yield[kStrengths], peak[kStrengths];
    for (arma::uword j = 0; j < P; ++j) {
        const double SD = elastic.SD(0, j), PSA = elastic.PSA(0, j);
        if (!(SD > 0)) {
            r.Cy.col(j).zeros();
            r.R_mu.col(j).fill(kNaN);
            r.C_mu.col(j).fill(kNaN);
            continue;
        }
        const Piece p = piece_of(2.0 * std::numbers::pi / periods(j), zeta, dt, hardening);
        const std::size_t tail = tail_steps(periods(j), zeta, dt);
        // Strengths as fractions eta = Fy/Fe of the elastic demand Fe = m*PSA (yield
        // displacement eta*SD). Each target holds a bracket: the strength `weak` reaches the
        // target ductility, the larger `strong` does not, and no strength tried above `strong`
        // does.
        struct Bracket {
            double strong = 1, weak = kNaN, mu_strong = 1, mu_weak = kNaN;
        };
        std::vector<Bracket> brackets(D);
        std::vector<double> tried_eta, tried_mu;
        auto run = [&](const std::vector<double>& eta) {
            for (std::size_t i = 0; i < kStrengths; ++i) yield[i] = SD * eta[std::min(i, eta.size() - 1)];
            bilinear_peaks(p, acceleration.memptr(), acceleration.n_elem, tail, yield, peak);
            tried_eta.assign(eta.begin(), eta.end());
            tried_mu.resize(eta.size());
            for (std::size_t i = 0; i < eta.size(); ++i) tried_mu[i] = peak[i] / yield[i];
        };
        // The first pass: strengths evenly spaced in log from Fe down to Fe*kWeakest; each
        // target's bracket is the first pair, from the strong end, that straddles it.
        std::vector<double> eta(kStrengths);
        for (std::size_t i = 0; i < kStrengths; ++i) eta[i] = std::pow(kWeakest, static_cast<double>(i) / (kStrengths - 1));
        run(eta);
        for (arma::uword d = 0; d < D; ++d) {
            Bracket& b = brackets[d];
            if (ductility(d) == 1) continue;  // the elastic demand itself, below
            for (std::size_t i = 0; i < tried_eta.size(); ++i) {
                if (tried_mu[i] >= ductility(d)) {
                    b.weak = tried_eta[i], b.mu_weak = tried_mu[i];
                    break;
                }
                b.strong = tried_eta[i], b.mu_strong = tried_mu[i];
            }
        }
        // Then the open brackets share the strengths of each pass, evenly spaced in log
        // inside each, and shrink to the first straddling pair from the strong end.
        for (;;) {
            std::vector<arma::uword> open;
            for (arma::uword d = 0; d < D; ++d)
                if (std::isfinite(brackets[d].weak) && brackets[d].strong > brackets[d].weak * (1 + kStrengthTolerance))
                    open.push_back(d);
            if (open.empty()) break;
            const std::size_t each = kStrengths / std::min<std::size_t>(open.size(), kStrengths);
            eta.clear();
            std::vector<std::size_t> owner;
            for (std::size_t o = 0; o < open.size() && eta.size() + each <= kStrengths; ++o) {
                const Bracket& b = brackets[open[o]];
                for (std::size_t i = 1; i <= each; ++i) {
                    eta.push_back(b.strong * std::pow(b.weak / b.strong, static_cast<double>(i) / (each + 1)));
                    owner.push_back(open[o]);
                }
            }
            run(eta);
            for (std::size_t i = 0; i < eta.size(); ++i) {
                Bracket& b = brackets[owner[i]];
                if (!(eta[i] < b.strong && eta[i] > b.weak)) continue;
                if (tried_mu[i] >= ductility(owner[i])) b.weak = eta[i], b.mu_weak = tried_mu[i];
                else b.strong = eta[i], b.mu_strong = tried_mu[i];
            }
        }
        for (arma::uword d = 0; d < D; ++d) {
            const Bracket& b = brackets[d];
            double e = kNaN;
            if (ductility(d) == 1) e = 1.0;  // the elastic demand itself
            else if (std::isfinite(b.weak)) {
                // Between the bracket's ends, log strength linear in ductility.
                const double w = (ductility(d) - b.mu_strong) / (b.mu_weak - b.mu_strong);
                e = b.strong * std::pow(b.weak / b.strong, std::clamp(w, 0.0, 1.0));
            }
            r.Cy(d, j) = e * PSA / standard_gravity;
            r.R_mu(d, j) = 1.0 / e;
            r.C_mu(d, j) = ductility(d) * e;
        }
    }
    return r;
}

}  // namespace suite
