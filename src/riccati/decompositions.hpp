#pragma once
// Internal: the decompositions of the solvers, on top of LAPACK. Kept out of the public header
// so that only this layer compiles them.
#include <armadillo>

#include <vector>

namespace riccati::detail {

// Real Schur form H = U*T*U' (T quasi-triangular). Throws platform::NumericError when the QR
// iteration does not converge.
struct RealSchur {
    arma::mat U, T;
};
RealSchur real_schur(const arma::mat& H);

// Eigenvalues of a quasi-triangular T in diagonal order; a complex pair (a 2-by-2 block in
// standard form) with the member of positive imaginary part first.
arma::cx_vec quasi_triangular_eigenvalues(const arma::mat& T);

// Reorders the real form so that the eigenvalues whose entry of `lead` is set come first, each
// group keeping its order (the two entries of a complex pair must agree). False when two
// eigenvalues were too close to exchange: the form is then a valid, partly ordered Schur form.
bool reorder(RealSchur& rs, const std::vector<char>& lead);

// Complex Schur form (T upper triangular) of a real one: each 2-by-2 block of a complex pair
// split by one plane rotation.
struct ComplexSchur {
    arma::cx_mat U, T;
};
ComplexSchur to_complex(const RealSchur& rs);

// Generalized real Schur form of the pencil (M, N): Q*M*Z = AA (quasi-triangular), Q*N*Z = BB
// (upper triangular); Q is not formed. The eigenvalue in position i is
// (alphar(i) + i*alphai(i)) / beta(i), complex pairs with the positive imaginary part first.
struct RealPencil {
    arma::mat AA, BB, Z;
    arma::vec alphar, alphai, beta;
    arma::cx_double alpha(arma::uword i) const { return {alphar(i), alphai(i)}; }
};
RealPencil real_qz(arma::mat M, arma::mat N);
// Pencil order from which real_qz uses the multishift QZ.
inline constexpr arma::uword multishift_qz_order = 200;

// As reorder for one matrix: the pairs whose entry of `lead` is set come first.
bool reorder(RealPencil& p, const std::vector<char>& lead);

// Complex generalized Schur form: AA, BB upper triangular; each 2-by-2 block of a complex pair
// split by a right and a left rotation.
struct ComplexPencil {
    arma::cx_mat AA, BB, Z;
};
ComplexPencil to_complex(const RealPencil& p);

// The transformation T (permutation times diagonal scaling by powers of two) with which the
// platform's balancing balances the 2-by-2 matrix [0, g; q, 0].
arma::mat22 balancing_transform(double g, double q);

// Compression of an extended pencil: with tall = Q1*R1 the full QR factorization of the
// (2n+m)-by-m block, W is the last 2n columns of Q1 taken from the last one backwards.
// Each block X ((2n+m) rows) is replaced by W'*X.
void compress(arma::mat tall, arma::mat& first, arma::mat& second);

// The first k columns of the orthogonal (unitary) factor of the QR factorization of Y.
template <class Matrix>
Matrix orthonormal_columns(Matrix Y, arma::uword k);

// X2 / X1 through the LU factorization X1 = P'*Lf*U; false when the reciprocal condition
// estimate of U is not above eps (the solution is then not finite).
template <class Matrix>
bool right_divide(const Matrix& X2, Matrix X1, Matrix& X);

}  // namespace riccati::detail
