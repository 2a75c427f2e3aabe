#pragma once
// Stiffness iteration: per-pass deformation measures and the stiffness update that stiffens
// every element whose peak deformation exceeded the desired internodal displacement.
#include <armadillo>

namespace engine {

struct IterationMeasures {
    arma::rowvec numbers;      // p - 1 for each pass
    arma::rowvec mean;         // mu(p)
    arma::rowvec deviation;    // sigma(p), normalised by ns - 1 (0 for one element)
    arma::rowvec design;       // desmm
    arma::rowvec mean_line;    // mu of the latest pass at every element
    arma::rowvec design_line;  // desmm at every element
};

// Appends the measures of pass p (1-based) from the element peaks d_el.
void record_measures(IterationMeasures& m, const arma::vec& d_el, double desmm, int pass);

struct StiffnessUpdate {
    arma::rowvec k, c;
    bool skipped = false;  // desmm = 0: the ratio is unbounded, nothing was changed
};

// k'(j) = k(j) d_el(j)/desmm where that is larger than k(j); c follows alpha*k for the
// stiffness-proportional models 3 and 4. With desmm = 0 the rows are returned unchanged and
// `skipped` is set, since every loaded element would get an infinite stiffness.
StiffnessUpdate update_stiffness(const arma::rowvec& k, const arma::rowvec& c, const arma::vec& d_el, double desmm,
                                 int prop, double alpha);

}  // namespace engine
