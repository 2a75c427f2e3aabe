#pragma once
// Internal: plane rotations applied in place to pairs of rows or columns of complex matrices,
// shared by the reordering helpers and the conversions from real to complex triangular forms.
#include <armadillo>
#include <complex>

namespace riccati::detail {

using cx = std::complex<double>;

// [g00, g01; g10, g11]
struct Rotation {
    cx g00, g01, g10, g11;
};

// The platform's plane rotation of (x1, x2): G*[x1; x2] = [norm; 0], the identity when x2 = 0.
Rotation planerot(cx x1, cx x2);

// M(0..rows-1, j..j+1) := M(0..rows-1, j..j+1) * q
void rotate_columns(arma::cx_mat& M, arma::uword j, arma::uword rows, const Rotation& q);
// M(i..i+1, first_col..end) := g * M(i..i+1, first_col..end)
void rotate_rows(arma::cx_mat& M, arma::uword i, arma::uword first_col, const Rotation& g);

// One exchange of the neighbouring diagonal entries j, j+1 of a Schur form / a pencil.
void exchange_schur(arma::cx_mat& U, arma::cx_mat& T, arma::uword j);
void exchange_pencil(arma::cx_mat& AA, arma::cx_mat& BB, arma::cx_mat& Z, arma::uword i);

}  // namespace riccati::detail
