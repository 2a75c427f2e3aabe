#pragma once
// Internal: the steps care and dare share, from the argument checks to the solution of the
// stable subspace.
#include "riccati/riccati.hpp"

#include <chrono>

namespace riccati::detail {

// Adds the seconds of its lifetime to *target (nothing when target is null).
class StageClock {
public:
    explicit StageClock(double* target) : target_(target), start_(std::chrono::steady_clock::now()) {}
    ~StageClock() {
        if (target_) target_[0] += std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }
    StageClock(const StageClock&) = delete;
    StageClock& operator=(const StageClock&) = delete;

private:
    double* target_;
    std::chrono::steady_clock::time_point start_;
};

inline double* stage(const Options& o, double StageTimes::*field) { return o.timings ? &(o.timings->*field) : nullptr; }

// The arguments after the checks, with defaults filled and the weights symmetrised.
struct Problem {
    arma::uword n = 0, m = 0;
    arma::mat Q, R, S, E;
    bool descriptor = false;  // E differs from the identity
};
Problem prepare(const arma::mat& A, const arma::mat& B, const arma::mat& Q, const Options& options);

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

// The stable subspace [X1; X2] (X2 still divided by the scale). X1'*X2 must be symmetric:
// a gross asymmetry means the subspace is not the stable one (false); a noticeable one is
// printed as a warning.
struct Basis {
    arma::cx_mat X1, X2;
};
Basis split_basis(const arma::cx_mat& Z, arma::uword n);
bool basis_is_symmetric(const Basis& basis, const Wording& wording);

// Implicit mode: X1, scale*X2 and the eigenvalues, RR = 0.
Result implicit_result(Basis basis, double scale, arma::cx_vec L);

// X = (scale/2)*(Y + Y') with Y the real part of X2/X1; false when X1 is singular.
bool solution_from_basis(const Basis& basis, double scale, arma::mat& X);

// Indices 0..N-1 with the positions whose flag is false first, each group in its order.
arma::uvec stable_partition(const std::vector<bool>& flags);

// Z(.., 0..n-1), re-orthonormalised through E when asked: the basis of E*X*E-type
// equations is [E*Z11; Z21].
arma::cx_mat leading_basis(const arma::cx_mat& Z, arma::uword n, const arma::mat* E);

}  // namespace riccati::detail
