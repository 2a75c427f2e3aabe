#pragma once
// The matrix exponential of the run's augmented state matrices.
#include <armadillo>

namespace engine {

// exp(M) for a square M into `out`: the diagonal Pade approximant of degree 13 with scaling and
// squaring (s squarings of exp(M / 2^s), the least s with |M / 2^s|_1 <= 5.37, which keeps its
// backward error at the unit roundoff). A state matrix [0 I; -M^-1 K, -M^-1 C] is sparse (banded
// K and C): its Pade polynomials then come from sparse products (Horner's rule), banded like
// the matrix, and only the solve for the approximant and the squarings are dense. A matrix with more than 5 % nonzeros is taken dense as a whole. False when
// the result is not finite or the solve fails.
//   N. J. Higham, "The scaling and squaring method for the matrix exponential revisited", SIAM J.
//   Matrix Anal. Appl. 26 (2005) 1179-1193.
bool exponential(arma::mat& out, const arma::mat& M);

}  // namespace engine
