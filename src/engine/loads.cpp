#include "engine/loads.hpp"

#include "platform/core/errors.hpp"

#include <cmath>

namespace engine {

GroundMotion ground(const arma::vec& a, double N_value, double dt) {
    if (!(N_value >= 1) || N_value != std::floor(N_value)) {
        throw platform::UsageError("ground: the number of samples must be a positive integer");
    }
    const arma::uword N = static_cast<arma::uword>(N_value);
    if (a.n_elem < N) {
        throw platform::UsageError("ground: the acceleration has " + std::to_string(a.n_elem) +
                                   " samples, fewer than the " + std::to_string(N) + " asked for");
    }
    arma::rowvec v(N);
    v(0) = 0.0;
    double S = a(0);
    double Q = 0.0;
    for (arma::uword i = 0; i + 1 < N; ++i) {
        S += a(i + 1);
        v(i + 1) = v(i) + (a(i) + a(i + 1)) * (dt / 2);
        Q += v(i + 1);
    }
    const double a_mean = S / static_cast<double>(N);
    const double v_mean = Q / static_cast<double>(N);
    GroundMotion g;
    g.a_c = a.head(N).t() - a_mean;
    g.v_g = v - v_mean;
    g.x_g.set_size(N);
    g.x_g(0) = 0.0;
    for (arma::uword i = 0; i + 1 < N; ++i) g.x_g(i + 1) = g.x_g(i) + (g.v_g(i) + g.v_g(i + 1)) * (dt / 2);
    return g;
}

double capped_steps(double numsteps, double points) {
    if (numsteps >= points) return 2.0 * std::floor((points - 1.0) / 2.0);
    return numsteps;
}

arma::vec harmonic_distribution(int lddistr, int nod_con, arma::uword ns, arma::uword n) {
    arma::vec f(n, arma::fill::zeros);
    switch (lddistr) {
    case 1: f.head(ns).fill(1.0); break;
    case 2:
        for (arma::uword i = 1; i <= ns; ++i) f(i - 1) = static_cast<double>(i) / static_cast<double>(ns);
        break;
    case 3:
        if (nod_con < 1 || static_cast<arma::uword>(nod_con) > ns) {
            throw platform::UsageError("zelk_gui08: the node of the concentrated force must be 1 to " + std::to_string(ns));
        }
        f(nod_con - 1) = 1.0;
        break;
    default: throw platform::UsageError("zelk_gui08: the load distribution must be 1, 2 or 3");
    }
    return f;
}

double Harmonic::operator()(double t) const {
    double p = 0.0;
    for (arma::uword j = 0; j < pmax.n_elem; ++j) p += pmax(j) * std::sin((6.28 / Tf(j)) * t + phase(j));
    return p;
}

}  // namespace engine
