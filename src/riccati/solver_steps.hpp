#pragma once
// Internal: the steps care and dare share, from the argument checks to the solution of the
// stable subspace.
#include "riccati/doubling.hpp"
#include "riccati/riccati.hpp"

#include "platform/core/stage_clock.hpp"

#include <cmath>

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

// Prints the equation's warning that its solution may be inaccurate.
void warn(const Wording& wording);

// A failure of the numbers: in report mode the result with empty X, L, G and the code as RR,
// otherwise SolveError.
Result failed(const Options& options, int code, const std::string& message, Failure failure);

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

// care's (discrete false) or dare's answer by the doubling iteration, for a problem without E
// or S, outside implicit mode, of order doubling_order or more; nothing when the doubling
// cannot vouch for it (doubling.cpp), and the Schur methods answer, their failures, codes and
// warnings included.
std::optional<Result> doubling_answer(const arma::mat& A, const arma::mat& B, const Problem& p, const Options& options,
                                      bool discrete);

// Whether care and dare take a doubling answer, and why not: its residual is above 1e-10 of the
// terms of the equation, its closed loop is within sqrt(eps) of the stability boundary (or the
// linearised equation at X cannot be formed), or Newton's refinement of X does not reach the
// rounding floor with an estimated error of at most 1e-8 (short of the accuracy the refined
// Schur answer has). A taken answer is the refined X with its gain and residual.
struct DoublingVerdict {
    enum class Refusal { none, residual, boundary, accuracy } refusal = Refusal::none;
    std::optional<Result> answer;
};
DoublingVerdict judge_doubling(const arma::mat& A, const arma::mat& B, const Problem& p, const Options& options,
                               bool discrete, DoublingResult d);

}  // namespace riccati::detail

namespace riccati::detail {

// ---------------------------------------------------------------------------------------
// Accuracy of an answer (accuracy.cpp)
// ---------------------------------------------------------------------------------------

// Corrections of a solution X by Newton's method on the equation (continuous or discrete, with
// the problem's E and S): each solves the linearised equation at X,
//   continuous  Ac' dX E + E' dX Ac = -Res(Y),          Ac = A - B K,  K = R^-1 (B'XE + S'),
//   discrete    Ac' dX Ac - E' dX E = -Res(Y),          K = (B'XB + R)^-1 (B'XA + S'),
// for the residual Res of the equation at any Y near X (the operator stays that of X: a
// simplified Newton step once X has moved). Res is formed in double, so a correction carries
// the rounding of the residual too: its size estimates X's error down to eps times the
// equation's condition, the accuracy the data allow.
// Method: one real Schur form of Ac E^-1 (order n) and LAPACK's triangular Sylvester solver;
// the discrete (Stein) equation goes through the Cayley transform (Ac E^-1 - I)(Ac E^-1 + I)^-1.
//   G. A. Hewer, "An iterative technique for the computation of the steady state gains for the
//   discrete optimal regulator", IEEE Trans. Autom. Control AC-16 (1971) 382-384.
//   D. L. Kleinman, "On an iterative technique for Riccati equation computations", IEEE Trans.
//   Autom. Control AC-13 (1968) 114-115.
// Cost: about 25 n^3 flops for the Schur form, then 2 n^3 to 4 n^3 per correction.
// Failures: ok() is false when the closed loop is not usable (not finite, E or Ac E^-1 + I
// singular, the Schur iteration failed); corrections are then empty.
class NewtonCorrection {
public:
    NewtonCorrection(const arma::mat& A, const arma::mat& B, const Problem& p, const arma::mat& X, bool discrete);
    bool ok() const { return ok_; }
    // The correction at Y (empty when not ok or not finite).
    arma::mat at(const arma::mat& Y) const;
    // The equation's residual at Y (double precision).
    arma::mat residual(const arma::mat& Y) const;
    // The closed loop's eigenvalues (of Ac E^-1), from the Schur form.
    arma::cx_vec closed_loop() const;
    // The relative error the data allow an answer near X: eps times the equation's condition,
    // estimated as the size of its terms over |X| times the separation of the linearised
    // operator, the latter from the closed loop's eigenvalues alone (2 min |Re l| continuous,
    // min |1 - |l|^2| discrete: a lower bound of the separation, so the estimate errs high).
    // NaN when not ok.
    double attainable() const { return attainable_; }

private:
    // The solution dX of the linearised equation with right-hand side C (empty on failure).
    arma::mat solve_linearised(arma::mat C) const;
    const arma::mat &A_, &B_;
    const Problem& p_;
    bool discrete_;
    bool ok_ = false;
    arma::mat U_, T_;        // Schur form of the (transformed) closed loop
    arma::mat Einv_;         // E^-1 when E is not the identity
    arma::mat plus_inv_;     // (Ac E^-1 + I)^-1, discrete only
    double attainable_ = arma::datum::nan;
};

// X after up to `steps` Newton corrections, each kept only while it shrinks the next one at
// least tenfold; `estimate` is the relative size |dX|_F / |X|_F of the last correction that was not
// applied: the estimated relative error of the X returned. An X whose first correction is
// already below `settled` comes back unchanged. NaN estimate when no correction could be made.
struct Refined {
    arma::mat X;
    double estimate = arma::datum::nan;
    int steps = 0;
    // The corrections stopped shrinking (or fell below settled_estimate): X is as accurate as
    // the rounding of the residual lets Newton's method make it.
    bool at_floor = false;
};
Refined refine(const arma::mat& A, const arma::mat& B, const Problem& p, const arma::mat& X, bool discrete, int steps);
// The same with the linearised equation already formed at X, and where given, its first
// correction at X already computed.
Refined refine(const NewtonCorrection& newton, const arma::mat& X, int steps, arma::mat first = {});
// Below this relative correction an answer is left as it is.
inline constexpr double settled_estimate = 1e-14;

// ---------------------------------------------------------------------------------------
// Structure-preserving balancing
// ---------------------------------------------------------------------------------------

// The state scaling x = D xs (D = diag(d), powers of two) that balances the Hamiltonian
// [A, G; Q, -A'] (and with it the symplectic pencil) by the similarity diag(D, D^-1), which
// keeps its structure: the scaled problem has A_s = D^-1 A D, B_s = D^-1 B, Q_s = D Q D,
// S_s = D S, E_s = D^-1 E D, and X = D^-1 X_s D^-1. Row and column i of A (and E) change by 1/d
// and d, Q's i-th row and column by d and G's by 1/d: d_i is chosen, as in the balancing of a
// general matrix, so that the off-diagonal mass of each pair of row and column agrees to a factor
// of two. G is taken as B B' / |R|_1 (its size without R's inverse, which need not exist).
//   P. Benner, "Symplectic balancing of Hamiltonian matrices", SIAM J. Sci. Comput. 22 (2001)
//   1885-1904.
//   B. N. Parlett, C. Reinsch, "Balancing a matrix for calculation of eigenvalues and
//   eigenvectors", Numer. Math. 13 (1969) 293-304.
// Cost: O(n^2) per sweep, a few sweeps. All ones when nothing needs scaling (and for a problem
// with non-finite entries, which the argument checks refuse before).
arma::vec symplectic_balance(const arma::mat& A, const arma::mat& B, const Problem& p);

// The problem in the scaled state.
struct Balanced {
    arma::mat A, B;
    Problem p;
};
Balanced balance_problem(const arma::mat& A, const arma::mat& B, const Problem& p, const arma::vec& d);
// X = D^-1 Xs D^-1 in place; an implicit basis as X1 = D X1s, X2 = D^-1 X2s.
void unbalance(Result& r, const arma::vec& d);

}  // namespace riccati::detail

namespace riccati::detail {

// ---------------------------------------------------------------------------------------
// Taking an answer
// ---------------------------------------------------------------------------------------

// Newton corrections applied to a Schur answer at most (each only while it shrinks the next).
inline constexpr int refinement_steps = 2;
// An answer whose refinement has not reached the rounding floor and whose estimated relative
// error is above this is held against the other ways of solving the same problem (the given state
// beside the balanced one, the pencil beside the Hamiltonian): below it, it has the twelve digits
// a balanced Schur solver reaches.
inline constexpr double accurate_estimate = 1e-12;
// An answer of one of the ways of solving, and whether it is short of the digits the data allow.
struct Attempt {
    Result result;
    bool short_of_digits = false;
    // Its closed loop (the Schur form's eigenvalues or those at X) reaches the stability
    // boundary. Where any way of solving finds that, no stabilising solution is determined, and
    // the answer taken carries the warning whichever way gave it.
    bool boundary = false;
    bool failed() const { return result.report_code != 0; }
    // Solved where the other failed, else the smaller error estimate (a NaN estimate counts as
    // larger than any).
    // Takes `other` if it is the better answer; the boundary is kept either way.
    void keep_better(Attempt other) {
        const bool any_boundary = boundary || other.boundary;
        if (other.better_than(*this)) *this = std::move(other);
        boundary = any_boundary;
        if (boundary && !failed()) result.warned = true;
    }
    bool better_than(const Attempt& other) const {
        if (failed() || other.failed()) return !failed() && other.failed();
        const double mine = result.error_estimate, theirs = other.result.error_estimate;
        return mine < theirs || (std::isnan(theirs) && !std::isnan(mine));
    }
};
// Whether an answer so refined may be short of the digits the data allow: its refinement had
// not reached the rounding floor above accurate_estimate, or the floor itself lies above
// doubtful_estimate (the floor is the equation's condition times the rounding of this answer's
// residual, and another way of solving may round less).
inline constexpr double doubtful_estimate = 1e-10;
inline bool short_of_digits(const Refined& r) {
    return std::isnan(r.estimate) || (!r.at_floor && r.estimate > accurate_estimate) || r.estimate > doubtful_estimate;
}
// An answer of the problem as given (no balancing taken) is returned exactly as the Schur method
// gave it, its first Newton correction only estimating its error, when that estimate is at most
// kept_estimate (nine correct digits or more) and either within accurate_estimate or within
// kept_slack of what the data allow (NewtonCorrection::attainable): an answer that is accurate
// for its equation's condition. An answer further off, or one that a well-conditioned equation
// would let carry more digits than it has, is refined.
inline constexpr double kept_estimate = 1e-9;
inline constexpr double kept_slack = 10;
inline bool kept(double estimate, double attainable) {
    return estimate <= kept_estimate && (estimate <= accurate_estimate || estimate <= kept_slack * attainable);
}
// X's error estimated by Newton's method; X refined (up to refinement_steps corrections) when it
// was balanced or when kept() refuses its estimate, left as it is otherwise. `refined`
// then says whether the answer may be short of the digits the data allow.
Attempt judged(Result out, const arma::mat& A, const arma::mat& B, const Problem& p, bool discrete, bool balanced);
// The fast methods that care and dare try before their Schur methods (the doubling iteration,
// dare's symplectic matrix) answer only with a residual of at most fast_answer_backward
// relative to the terms of the equation (the Schur methods' own lie between 1e-15 and 2.5e-8 on
// the shear buildings of the tests and runs, the fast methods' between 1e-15 and 1e-11) and a
// closed loop whose eigenvalues keep fast_answer_margin (relative to their size) from the
// stability boundary: nearer than that, whether the Schur methods warn, fail or solve is theirs
// to say.
inline constexpr double fast_answer_backward = 1e-10;
inline const double fast_answer_margin = std::sqrt(arma::datum::eps);
// Above this estimated relative error (fewer than about eight correct digits) an answer comes
// with the warning that it may be inaccurate.
inline const double inaccurate_estimate = std::sqrt(arma::datum::eps);

// The closed loop's eigenvalues L reach the stability boundary to within rounding: a real part
// of at least -2 sqrt(eps) |L|max (continuous), a modulus of at least 1 - 2 sqrt(eps)
// (discrete). A double eigenvalue on the boundary moves by about sqrt(eps) of the matrix's size
// when rounded, so such an L does not tell a stabilising solution from none.
bool on_boundary(const arma::cx_vec& L, bool discrete);

// The last step of care and dare: a failure is raised (error mode) or returned (report mode)
// with its equation's message; an answer gets its gain and residual from `complete`, and the
// warning, printed once, when the symmetry test asked for it, when its error estimate exceeds
// inaccurate_estimate, or when its closed loop is on the boundary.
template <class Complete>
Result finish(Result best, const Options& options, bool discrete, Complete complete) {
    const Wording& wording = discrete ? discrete_wording : continuous_wording;
    if (best.report_code != 0) {
        const char* message = best.report_code == -2 ? singular_x1_message : wording.cannot_order;
        if (!options.report) throw SolveError(message, best.report_code, best.failure);
        return best;
    }
    if (!best.implicit) complete(best);
    if (best.error_estimate > inaccurate_estimate || on_boundary(best.L, discrete)) best.warned = true;
    if (best.warned) warn(wording);
    return best;
}

}  // namespace riccati::detail
