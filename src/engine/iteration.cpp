#include "engine/iteration.hpp"

#include <cmath>

namespace engine {

void record_measures(IterationMeasures& m, const arma::vec& d_el, double desmm, int pass) {
    const arma::uword ns = d_el.n_elem;
    const double mu = arma::accu(d_el) / static_cast<double>(ns);
    double sigma = 0.0;
    if (ns > 1) sigma = std::sqrt(arma::accu(arma::square(d_el - mu)) / static_cast<double>(ns - 1));
    const auto append = [](arma::rowvec& row, double value) {
        row.resize(row.n_elem + 1);
        row(row.n_elem - 1) = value;
    };
    append(m.numbers, pass - 1);
    append(m.mean, mu);
    append(m.deviation, sigma);
    append(m.design, desmm);
    m.mean_line = arma::rowvec(ns, arma::fill::value(mu));
    m.design_line = arma::rowvec(ns, arma::fill::value(desmm));
}

StiffnessUpdate update_stiffness(const arma::rowvec& k, const arma::rowvec& c, const arma::vec& d_el, double desmm,
                                 int prop, double alpha) {
    StiffnessUpdate out{k, c, false};
    if (desmm == 0.0) {
        out.skipped = true;
        return out;
    }
    for (arma::uword j = 0; j < k.n_elem; ++j) {
        const double candidate = k(j) * (d_el(j) / desmm);
        if (candidate > k(j)) out.k(j) = candidate;
    }
    if (prop == 3 || prop == 4) out.c = alpha * out.k;
    return out;
}

}  // namespace engine
