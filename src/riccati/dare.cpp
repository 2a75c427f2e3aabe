// dare: discrete-time algebraic Riccati equation
//
//   E'XE = A'XA - (A'XB + S)(B'XB + R)^-1 (B'XA + S') + Q,   G = (B'XB + R)^-1 (B'XA + S').
//
// Arguments as care; giving E at all (even the identity) re-orthonormalises the subspace
// basis through E.
//
// Method. The weights are divided by sigma = |Q|_1 + |R|_1 + |S|_1 so that the pencil's blocks
// are of comparable size. The extended symplectic pencil of order 2n+m,
//   M = [E, 0, 0; 0, A', 0; 0, -B', 0],  N = [A, 0, B; -Qs, E', -Ss; Ss', 0, Rs],
// is compressed to order 2n by the QR factorization of N's last m columns and reduced by real
// QZ; LAPACK's exchanges of its 1-by-1 and 2-by-2 blocks move the n pairs with
// |AA(i,i)| > |BB(i,i)| to the leading positions (when two pairs are too close for a real
// exchange, the complex form finishes the order with qzexch). The leading n Schur vectors
// [X1; X2] give X = sigma*X2/X1; the trailing n diagonal pairs are the closed-loop eigenvalues.
//   W. F. Arnold III and A. J. Laub, Proc. IEEE 72 (1984) 1746-1754.
//   P. Van Dooren, SIAM J. Sci. Stat. Comput. 2 (1981) 121-135.
// From order 64 on, without E or S and with a well-conditioned A, the symplectic matrix of the
// balanced problem is tried first (symplectic_solution below); the pencil decides whatever that
// cannot vouch for. Before both, from order 64 on without E, S or implicit mode, the doubling
// iteration (doubling.cpp) is tried and answers only what it can vouch for, to within a digit of
// what Newton's refinement would reach.
// The answer on the problem as given is judged by Newton's method (Hewer's iteration) on the
// original equation: where its first correction is at most 1e-9 of X and within 1e-12 or ten
// times what the data allow (kept()) it stands as computed, bit for bit, with that correction as
// its error estimate; otherwise X is refined. An answer still
// short of digits, or a failure, is held against the pencil in the state scaled by the
// structure-preserving balancing (symplectic_balance, when it scales anything) and on the given
// problem; the smallest estimate stands (where all fail, the failure on the given problem), and
// the warning comes with an estimate above sqrt(eps), a closed loop within 2 sqrt(eps) of the
// unit circle, or a basis the symmetry test found inaccurate.
//   G. A. Hewer, IEEE Trans. Autom. Control AC-16 (1971) 382-384.
//   P. Benner, SIAM J. Sci. Comput. 22 (2001) 1885-1904.
//
// Cost: the QZ of order 2n dominates, about three times a real Schur form of the same order,
// which is what the symplectic matrix costs instead; the blocked reordering runs at the speed
// of matrix products. The doubling answer costs less than half the symplectic matrix's at high
// orders (bench_riccati gives the figures).
//
// Failures: argument errors (ArgumentError, every mode), NaN or Inf in any argument included;
// eigenvalues too near the unit circle (code -1: split, ordering or symmetry, told apart by
// Result::failure) and X1 singular (code -2), returned in report mode, raised otherwise.
#include "platform/core/blas_threads.hpp"
#include "riccati/decompositions.hpp"
#include "riccati/riccati.hpp"
#include "riccati/solver_steps.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

namespace riccati {

using namespace detail;

namespace {

// From the leading Schur vectors Z and the closed-loop eigenvalues L: X (or the
// implicit basis) and L. Failures come back as codes, the symmetry test's warning as `warned`.
template <class Matrix>
Result solution(const Matrix& Z, const Problem& p, double sigma, arma::cx_vec L, const Options& options) {
    const arma::uword n = p.n;
    Basis<Matrix> basis = split_basis(Z, n);
    const Symmetry symmetry = basis_symmetry(basis);
    if (symmetry == Symmetry::broken) return failed(options, -1, discrete_wording.cannot_order, Failure::symmetry);
    L = qzeig(L);
    Result out;
    if (options.implicit) {
        out = implicit_result(std::move(basis), sigma, std::move(L));
    } else {
        if (!solution_from_basis(basis, sigma, out.X)) return failed(options, -2, singular_x1_message, Failure::singular_x1);
        out.L = std::move(L);
    }
    out.warned = symmetry == Symmetry::inaccurate;
    return out;
}

// Least order from which the symplectic matrix is tried (below it the QZ costs little) and
// least reciprocal condition of the balanced A with which it is.
constexpr arma::uword symplectic_order = 64;
constexpr double symplectic_rcond = 1e-6;
// The symplectic matrix is trusted to split the spectrum where every eigenvalue keeps
// fast_answer_margin times Z's root mean square singular value (at least 1) from the unit
// circle: a large Z (tuned dampers of small mass with slowly decaying modes) computes its
// subspace less accurately than the pencil does. Its answer is taken with a residual within
// fast_answer_backward (solver_steps.hpp).

// Laub's Schur method on the symplectic matrix, for an A that is well conditioned and no E or S:
//   Z = [A + G A^-T Q, -G A^-T; -A^-T Q, A^-T],   G = B R^-1 B',
// whose eigenvalues inside the unit circle are the closed loop's, with the stable deflating
// subspace of the pencil as their invariant subspace. One real Schur form of order 2n takes the
// place of the QZ of the pencil, at about a third of its cost. The state is first scaled by the
// powers of two that balance A (exact in floating point): a state of displacements and
// velocities mixes units whose sizes differ by the frequencies, and the balanced matrix is
// better conditioned, so that the solution is as accurate as the pencil's or more.
// It answers only what it can vouch for: n eigenvalues clearly inside the unit circle (by
// fast_answer_margin), a basis that passes the symmetry test without a warning, a regular X1
// and a residual of at most fast_answer_backward relative to the terms of the equation.
// Anything else, failures and warnings included, is left to the pencil, and so is implicit mode.
//   A. J. Laub, IEEE Trans. Autom. Control AC-24 (1979) 913-921.
std::optional<Result> symplectic_solution(const arma::mat& A, const arma::mat& B, const Problem& p,
                                          const Options& options) {
    const arma::uword n = p.n;
    if (n < symplectic_order || options.E || options.implicit || arma::any(arma::vectorise(p.S) != 0))
        return std::nullopt;
    // The state s = D sb with D the balancing scale: Ab = D^-1 A D, Bb = D^-1 B, Qb = D Q D and
    // X = D^-1 Xb D^-1.
    const arma::vec d = balancing_scale(A);
    arma::mat Ab = A;
    Ab.each_col() /= d;
    Ab.each_row() %= d.t();
    arma::mat Bb = B;
    Bb.each_col() /= d;
    arma::mat Qb = p.Q;
    Qb.each_col() %= d;
    Qb.each_row() %= d.t();
    if (!(arma::rcond(Ab) >= symplectic_rcond)) return std::nullopt;
    arma::mat Ait;
    if (!arma::inv(Ait, Ab.t())) return std::nullopt;
    double sigma = arma::norm(Qb, 1) + arma::norm(p.R, 1);
    if (sigma == 0) sigma = 1;
    const arma::mat Qs = Qb / sigma;
    arma::mat W;  // Rs^-1 Bb' Ab^-T, so that G Ab^-T = Bb W
    if (!arma::solve(W, arma::mat(p.R / sigma), arma::mat(Bb.t() * Ait), arma::solve_opts::no_approx)) return std::nullopt;
    arma::mat Z(2 * n, 2 * n);
    Z.submat(0, 0, n - 1, n - 1) = Ab + Bb * (W * Qs);
    Z.submat(0, n, n - 1, 2 * n - 1) = -Bb * W;
    Z.submat(n, 0, 2 * n - 1, n - 1) = -Ait * Qs;
    Z.submat(n, n, 2 * n - 1, 2 * n - 1) = Ait;

    RealSchur rs = [&] {
        StageClock clock(stage(options, &StageTimes::decomposition));
        return real_schur(Z);
    }();
    const auto inside = [](const arma::cx_vec& w) {
        std::vector<char> lead(w.n_elem);
        for (arma::uword i = 0; i < w.n_elem; ++i) lead[i] = std::abs(w(i)) < 1;
        return lead;
    };
    const arma::cx_vec w0 = quasi_triangular_eigenvalues(rs.T);
    // An eigenvalue on the unit circle, or too near it to tell, is the pencil's to judge.
    const double margin = fast_answer_margin * std::max(1.0, arma::norm(Z, "fro") / std::sqrt(2.0 * n));
    if (arma::any(arma::abs(arma::abs(w0) - 1.0) < margin)) return std::nullopt;
    std::vector<char> lead = inside(w0);
    if (std::count(lead.begin(), lead.end(), 1) != static_cast<std::ptrdiff_t>(n)) return std::nullopt;
    {
        StageClock clock(stage(options, &StageTimes::reordering));
        if (!reorder(rs, lead)) return std::nullopt;
    }
    const arma::cx_vec w = quasi_triangular_eigenvalues(rs.T);
    lead = inside(w);
    if (std::count(lead.begin(), lead.begin() + static_cast<std::ptrdiff_t>(n), 1) != static_cast<std::ptrdiff_t>(n))
        return std::nullopt;
    const Basis<arma::mat> basis = split_basis(arma::mat(rs.U.cols(0, n - 1)), n);
    if (basis_symmetry(basis) != Symmetry::clean) return std::nullopt;

    Result out;
    out.method = Result::Method::symplectic;
    if (!solution_from_basis(basis, sigma, out.X)) return std::nullopt;
    out.X.each_col() /= d;
    out.X.each_row() /= d.t();
    double backward = 0;
    if (!dare_gain_and_residual(out, A, B, p, true, &backward) || !(backward <= fast_answer_backward)) return std::nullopt;
    if (options.outputs >= 2) out.L = qzeig(arma::cx_vec(w.head(n)));
    if (options.outputs < 3) out.G.reset();
    if (options.outputs < 4) out.RR = arma::datum::nan;
    return out;
}

}  // namespace

namespace {

// The weights' scale sigma = |Q|_1 + |R|_1 + |S|_1, 1 when all are zero: nothing to
// balance then, and dividing by zero would poison the pencil.
double weight_scale(const Problem& p) {
    const double sigma = arma::norm(p.Q, 1) + arma::norm(p.R, 1) + arma::norm(p.S, 1);
    return sigma == 0 ? 1 : sigma;
}

// The extended pencil, its QZ and its reordering; failures returned as codes.
Result pencil_solution(const arma::mat& A, const arma::mat& B, const Problem& p, double sigma, const Options& given) {
    Options options = given;
    options.report = true;
    const arma::uword n = p.n, m = p.m, N = 2 * n;
    const arma::mat Qs = p.Q / sigma, Rs = p.R / sigma, Ss = p.S / sigma;

    arma::mat left(N + m, N, arma::fill::zeros);
    left.submat(0, 0, n - 1, n - 1) = p.E;
    left.submat(n, n, N - 1, N - 1) = A.t();
    left.submat(N, n, N + m - 1, N - 1) = -B.t();
    arma::mat right(N + m, N, arma::fill::zeros), tail(N + m, m);
    right.submat(0, 0, n - 1, n - 1) = A;
    right.submat(n, 0, N - 1, n - 1) = -Qs;
    right.submat(n, n, N - 1, N - 1) = p.E.t();
    right.submat(N, 0, N + m - 1, n - 1) = Ss.t();
    tail.rows(0, n - 1) = B;
    tail.rows(n, N - 1) = -Ss;
    tail.rows(N, N + m - 1) = Rs;
    compress(std::move(tail), left, right);

    RealPencil qz = [&] {
        StageClock clock(stage(options, &StageTimes::decomposition));
        return real_qz(std::move(left), std::move(right));
    }();
    // The pairs with |AA(i,i)| > |BB(i,i)| lead; n must lie on or inside the unit circle.
    const auto outside = [](cx alpha, double beta) { return std::abs(alpha) > std::abs(beta); };
    std::vector<char> lead(N);
    arma::uword inside = 0;
    for (arma::uword i = 0; i < N; ++i) inside += !(lead[i] = outside(qz.alpha(i), qz.beta(i)));
    if (inside != n) return failed(options, -1, discrete_wording.cannot_order, Failure::split);
    bool real_order = false;
    {
        StageClock clock(stage(options, &StageTimes::reordering));
        real_order = reorder(qz, lead);
    }
    for (arma::uword i = 0; i < N && real_order; ++i) real_order = outside(qz.alpha(i), qz.beta(i)) == (i < n);
    if (real_order) {
        arma::cx_vec L(n);
        for (arma::uword i = 0; i < n; ++i) L(i) = qz.alpha(n + i) / qz.beta(n + i);
        return solution(leading_basis(qz.Z, n, options.E ? &p.E : nullptr), p, sigma, std::move(L), options);
    }
    // Two pairs were too close for the real exchange: the complex form, exchanged pair by pair,
    // completes the order.
    ComplexPencil cp = [&] {
        StageClock clock(stage(options, &StageTimes::decomposition));
        return to_complex(qz);
    }();
    std::vector<bool> within(N);
    for (arma::uword i = 0; i < N; ++i) within[i] = std::abs(cp.AA(i, i)) <= std::abs(cp.BB(i, i));
    if (std::count(within.begin(), within.end(), true) != static_cast<std::ptrdiff_t>(n))
        return failed(options, -1, discrete_wording.cannot_order, Failure::ordering);
    TriangularPencil moved = [&] {
        StageClock clock(stage(options, &StageTimes::reordering));
        return qzexch(std::move(cp.AA), std::move(cp.BB), std::move(cp.Z), stable_partition(within));
    }();
    const arma::cx_vec a = moved.AA.diag(), b = moved.BB.diag();
    arma::cx_vec L = a.tail(n) / b.tail(n);
    return solution(leading_basis(moved.Z, n, options.E ? &p.E : nullptr), p, sigma, std::move(L), options);
}

// The gain and the residual on the original problem, and L only when asked for.
void gain_and_residual(Result& out, const arma::mat& A, const arma::mat& B, const Problem& p, const Options& options) {
    out.G.reset();
    out.RR = arma::datum::nan;
    if (options.outputs >= 3 && !dare_gain_and_residual(out, A, B, p, options.outputs >= 4))
        throw SolveError("B'XB + R is singular; the gain is not finite.", -2, Failure::none);
    if (options.outputs < 2) out.L.reset();
}

// The pencil in the balanced state or the given one, its error estimated by Newton's method and
// X refined where judged() says.
Attempt attempt(const arma::mat& A, const arma::mat& B, const Problem& p, const arma::vec* balance, const Options& options) {
    Result out;
    if (balance) {
        const Balanced scaled = balance_problem(A, B, p, *balance);
        out = pencil_solution(scaled.A, scaled.B, scaled.p, weight_scale(scaled.p), options);
        if (out.report_code == 0) unbalance(out, *balance);
    } else {
        out = pencil_solution(A, B, p, weight_scale(p), options);
    }
    if (options.implicit) return {std::move(out), false};
    return judged(std::move(out), A, B, p, true, balance != nullptr);
}

}  // namespace

namespace detail {

Result dare_by_pencil(const arma::mat& A, const arma::mat& B, const arma::mat& Q, const Options& options) {
    const platform::SingleThreadedBlas one_thread;
    StageClock whole(stage(options, &StageTimes::total));
    const Problem p = prepare(A, B, Q, options);
    Result out = pencil_solution(A, B, p, weight_scale(p), options);
    return finish(std::move(out), options, true, [&](Result& r) { gain_and_residual(r, A, B, p, options); });
}

}  // namespace detail

Result dare(const arma::mat& A, const arma::mat& B, const arma::mat& Q, const Options& options) {
    const platform::SingleThreadedBlas one_thread;
    StageClock whole(stage(options, &StageTimes::total));
    const Problem p = prepare(A, B, Q, options);
    if (options.doubling) {
        if (std::optional<Result> fast = doubling_answer(A, B, p, options, true)) return std::move(*fast);
    }
    // On the problem as given, the symplectic matrix where it vouches for its answer, else the
    // pencil: that answer stands, bit for bit, unless its Newton correction says it is short of
    // the digits the data allow (or it failed). Then it is held against the pencil in the
    // balanced state (when the balancing scales anything) and on the problem as given (when not
    // yet tried): the most accurate stands, and where all fail, the failure on the problem as
    // given. Implicit mode returns the basis of the given problem: there is no X to judge.
    Attempt best;
    bool pencil_tried = false;
    if (std::optional<Result> fast = symplectic_solution(A, B, p, options)) {
        best = judged(std::move(*fast), A, B, p, true, false);
    } else {
        best = attempt(A, B, p, nullptr, options);
        pencil_tried = true;
    }
    if (!options.implicit && (best.failed() || best.short_of_digits)) {
        const arma::vec d = symplectic_balance(A, B, p);
        if (arma::any(d != 1.0)) {
            Attempt balanced = attempt(A, B, p, &d, options);
            best.keep_better(std::move(balanced));
        }
        if (!pencil_tried) {
            Attempt plain = attempt(A, B, p, nullptr, options);
            if (plain.failed() && best.failed()) best = std::move(plain);
            else best.keep_better(std::move(plain));
        }
    }
    return finish(std::move(best.result), options, true, [&](Result& r) { gain_and_residual(r, A, B, p, options); });
}

namespace detail {

Result dare_by_schur(const arma::mat& A, const arma::mat& B, const arma::mat& Q, const Options& options) {
    return dare(A, B, Q, without_doubling(options));
}

}  // namespace detail

}  // namespace riccati
