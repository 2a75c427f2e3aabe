#pragma once
// Internal: the decompositions of the solvers, on top of LAPACK. Kept out of the public header
// so that only this layer compiles them.
#include <armadillo>

namespace riccati::detail {

// Real Schur form H = U*T*U' (T quasi-triangular). Throws platform::NumericError when the QR
// iteration does not converge.
struct RealSchur {
    arma::mat U, T;
};
RealSchur real_schur(const arma::mat& H);

// Reorders the real form so that the eigenvalues of negative real part come first (LAPACK's
// exchanges of 1-by-1 and 2-by-2 blocks); eigenvalues too close to exchange are left where
// they stand.
void lead_with_left_half_plane(RealSchur& rs);

// Complex Schur form (T upper triangular) of a real one: each 2-by-2 block of a complex pair
// split by one plane rotation.
struct ComplexSchur {
    arma::cx_mat U, T;
};
ComplexSchur to_complex(const RealSchur& rs);

// Generalized Schur form of the real pencil (M, N): Q*M*Z = AA, Q*N*Z = BB, both upper
// triangular and complex; Q is not formed. Real QZ, then each 2-by-2 block of a complex pair
// split by a right and a left rotation.
struct ComplexPencil {
    arma::cx_mat AA, BB, Z;
};
ComplexPencil complex_qz(arma::mat M, arma::mat N);
// Pencil order from which complex_qz uses the multishift QZ.
inline constexpr arma::uword multishift_qz_order = 200;

// The transformation T (permutation times diagonal scaling by powers of two) with which the
// platform's balancing balances the 2-by-2 matrix [0, g; q, 0].
arma::mat22 balancing_transform(double g, double q);

// Compression of an extended pencil: with tall = Q1*R1 the full QR factorization of the
// (2n+m)-by-m block, W is the last 2n columns of Q1 taken from the last one backwards.
// Each block X ((2n+m) rows) is replaced by W'*X.
void compress(arma::mat tall, arma::mat& first, arma::mat& second);

// The first k columns of the unitary factor of the QR factorization of Y.
arma::cx_mat orthonormal_columns(arma::cx_mat Y, arma::uword k);

// X2 / X1 through the LU factorization X1 = P'*Lf*U; false when the reciprocal condition
// estimate of U is not above eps (the solution is then not finite).
bool right_divide(const arma::cx_mat& X2, arma::cx_mat X1, arma::cx_mat& X);

}  // namespace riccati::detail
