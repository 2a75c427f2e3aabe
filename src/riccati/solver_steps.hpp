#pragma once
// Internal: the steps care and dare share, from the argument checks to the solution of the
// stable subspace.
#include "riccati/riccati.hpp"

#include "platform/core/stage_clock.hpp"

namespace riccati::detail {

using platform::StageClock;

inline double* stage(const Options& o, double StageTimes::*field) { return o.timings ? &(o.timings->*field) : nullptr; }

// Symmetric to within 100 eps in the 1-norm: the test the weights Q and R must pass.
bool nearly_symmetric(const arma::mat& X);

// The arguments after the checks, with defaults filled and the weights symmetrised.
struct Problem {
    arma::uword n = 0, m = 0;
    arma::mat Q, R, S, E;
    bool descriptor = false;  // E differs from the identity
};
Problem prepare(const arma::mat& A, const arma::mat& B, const arma::mat& Q, const Options& options);

// dare's gain G = (B'XB + R)^-1 (B'XA + S') into out.G from out.X, and with `residual` its
// relative residual out.RR and, when `backward` is given, the residual relative to the sum of
// the sizes of the equation's four terms. False when B'XB + R is singular.
bool dare_gain_and_residual(Result& out, const arma::mat& A, const arma::mat& B, const Problem& p, bool residual,
                            double* backward = nullptr);

// The two texts of an equation that speak of where its eigenvalues must not lie.
struct Wording {
    const char* cannot_order;
    const char* inaccurate;
};
inline constexpr Wording continuous_wording{
    "Cannot order eigenvalues; spectrum too near imaginary axis.",
    "Solution may be inaccurate due to poor scaling or eigenvalues too near imag. axis."};
inline constexpr Wording discrete_wording{
    "Cannot order eigenvalues: spectrum too near unit circle.",
    "Solution may be inaccurate due to poor scaling or eigenvalues too near unit circle."};
inline constexpr const char* singular_x1_message = "X = X2/X1 with X1 singular; solution is not finite.";
inline constexpr const char* singular_r_message = "R matrix must be nonsingular in continuous-time case.";

// A failure of the numbers: in report mode the result with empty X, L, G and the code as RR,
// otherwise SolveError.
Result failed(const Options& options, int code, const std::string& message);

// The stable subspace [X1; X2] (X2 still divided by the scale), real or complex. X1'*X2 must
// be symmetric: a gross asymmetry means the subspace is not the stable one (false); a
// noticeable one is printed as a warning.
template <class Matrix>
struct Basis {
    Matrix X1, X2;
};
template <class Matrix>
Basis<Matrix> split_basis(const Matrix& Z, arma::uword n);
template <class Matrix>
bool basis_is_symmetric(const Basis<Matrix>& basis, const Wording& wording);
// The same test without its console line: clean, noticeably asymmetric (the warning) or
// grossly asymmetric (not the stable subspace).
enum class Symmetry { clean, inaccurate, broken };
template <class Matrix>
Symmetry basis_symmetry(const Basis<Matrix>& basis);

// Implicit mode: X1, scale*X2 and the eigenvalues, RR = 0.
template <class Matrix>
Result implicit_result(Basis<Matrix> basis, double scale, arma::cx_vec L);

// X = (scale/2)*(Y + Y') with Y the real part of X2/X1; false when X1 is singular.
template <class Matrix>
bool solution_from_basis(const Basis<Matrix>& basis, double scale, arma::mat& X);

// Indices 0..N-1 with the positions whose flag is false first, each group in its order.
arma::uvec stable_partition(const std::vector<bool>& flags);

// Z(.., 0..n-1), re-orthonormalised through E when asked: the basis of E*X*E-type
// equations is [E*Z11; Z21].
template <class Matrix>
Matrix leading_basis(const Matrix& Z, arma::uword n, const arma::mat* E);

// dare by the extended pencil alone, as when the symplectic matrix cannot vouch for its answer
// (for tests that hold the two against each other).
Result dare_by_pencil(const arma::mat& A, const arma::mat& B, const arma::mat& Q, const Options& options = {});
// care and dare by their Schur methods alone (dare's symplectic matrix, then its pencil),
// without the doubling (for the same purpose).
inline Options without_doubling(Options options) {
    options.doubling = false;
    return options;
}
Result care_by_schur(const arma::mat& A, const arma::mat& B, const arma::mat& Q, const Options& options = {});
Result dare_by_schur(const arma::mat& A, const arma::mat& B, const arma::mat& Q, const Options& options = {});

// The least state order from which care and dare try the doubling first: below it the Schur
// methods cost little.
inline constexpr arma::uword doubling_order = 64;

// care's (discrete false) or dare's answer by the doubling iteration, for a problem without E
// or S, outside implicit mode, of order doubling_order or more; nothing when the doubling
// cannot vouch for it (doubling.cpp), and the Schur methods answer, their failures, codes and
// warnings included.
std::optional<Result> doubling_answer(const arma::mat& A, const arma::mat& B, const Problem& p, const Options& options,
                                      bool discrete);

}  // namespace riccati::detail
