#pragma once
// Shear-beam model: element property rows, mass, stiffness and damping matrices, the
// node-to-element difference matrix and the first-order state matrix.
//
// Degrees of freedom: storey nodes 1..ns from the base up, then one per tuned mass damper
// (damper t is ns + t). Element i joins node i-1 and node i (node 0 is the fixed base).
// K, C and D are banded plus the damper couplings, so they are held sparse; M is diagonal.
#include <armadillo>

namespace engine {

// Element and node rows that the run uses after the property distribution.
struct PropertyRows {
    arma::rowvec m, k, c;
};

struct PropertyInputs {
    int prop = 2;
    int ns = 0;
    double constiff = 0, condamp = 0, conmass = 0, kbase = 0, alpha = 0;
    arma::rowvec m, k, c;
};

// Property distribution by model type 1..5. Rows come out with exactly ns entries.
// Throws platform::UsageError when a row the type keeps is shorter than ns.
PropertyRows distribute_properties(const PropertyInputs& in);

// The quasi-parabolic stiffness: kbase*(1-((i-0.5)/ns)^2), then the top ns-r elements
// falling linearly from k(r) towards 0.2*k(r), r the integer nearest to 0.8*ns.
arma::rowvec quasi_parabolic_stiffness(double kbase, int ns);

// Tuned mass dampers: mass, spring, dashpot and the storey node each hangs on (1-based).
struct Dampers {
    arma::rowvec md, kd, cd;
    arma::uvec node;  // 1-based storey node of each damper
    arma::uword count() const { return node.n_elem; }
};

struct StructureMatrices {
    arma::uword ns = 0;    // storey nodes
    arma::uword n = 0;     // degrees of freedom
    arma::vec mass;        // diagonal of M
    arma::vec inv_mass;    // diagonal of M^-1
    arma::sp_mat K, C;     // n-by-n, symmetric
    arma::sp_mat D;        // difference matrix: element deformations / damper relative motion
};

// Mass matrix diagonal: m(1..ns) then the damper masses.
arma::vec mass_diagonal(const arma::rowvec& m, const Dampers& dampers, arma::uword ns);

// K from k and kd (or C from c and cd): the chain of elements plus each damper's coupling
// to its node; dampers sharing a node add up.
arma::sp_mat chain_matrix(const arma::rowvec& element, const arma::rowvec& damper, const Dampers& dampers,
                          arma::uword ns);

arma::sp_mat difference_matrix(const Dampers& dampers, arma::uword ns);

StructureMatrices assemble(const PropertyRows& rows, const Dampers& dampers);

// Conventional state matrix [0 I; -M^-1 K, -M^-1 C] (2n-by-2n), sparse.
arma::sp_mat state_matrix(const StructureMatrices& s);

}  // namespace engine
