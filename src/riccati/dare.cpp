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
// is compressed to order 2n by the QR factorization of N's last m columns, reduced by QZ and
// reordered by qzexch so that the n pairs with |AA(i,i)| > |BB(i,i)| lead. The leading n Schur
// vectors [X1; X2] give X = sigma*X2/X1; the trailing n diagonal pairs are the closed-loop
// eigenvalues.
//   W. F. Arnold III and A. J. Laub, Proc. IEEE 72 (1984) 1746-1754.
//   P. Van Dooren, SIAM J. Sci. Stat. Comput. 2 (1981) 121-135.
//
// Cost: the QZ of order 2n dominates (real QZ, then O(n) per 2-by-2 block to make it complex
// triangular); the reordering is O(n) per exchange.
//
// Failures: argument errors (ArgumentError, every mode); eigenvalues too near the unit circle
// (code -1) and X1 singular (code -2), returned in report mode, raised otherwise.
#include "riccati/decompositions.hpp"
#include "riccati/riccati.hpp"
#include "riccati/solver_steps.hpp"

namespace riccati {

using namespace detail;

Result dare(const arma::mat& A, const arma::mat& B, const arma::mat& Qin, const Options& options) {
    StageClock whole(stage(options, &StageTimes::total));
    const Problem p = prepare(A, B, Qin, options);
    const arma::uword n = p.n, m = p.m, N = 2 * n;

    double sigma = arma::norm(p.Q, 1) + arma::norm(p.R, 1) + arma::norm(p.S, 1);
    // All weights zero: nothing to balance, and dividing by zero would poison the pencil.
    if (sigma == 0) sigma = 1;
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

    ComplexPencil qz = [&] {
        StageClock clock(stage(options, &StageTimes::decomposition));
        return complex_qz(std::move(left), std::move(right));
    }();
    std::vector<bool> inside(N);
    arma::uword count = 0;
    for (arma::uword i = 0; i < N; ++i) count += (inside[i] = std::abs(qz.AA(i, i)) <= std::abs(qz.BB(i, i)));
    if (count != n) return failed(options, -1, discrete_wording.cannot_order);
    TriangularPencil moved = [&] {
        StageClock clock(stage(options, &StageTimes::reordering));
        return qzexch(std::move(qz.AA), std::move(qz.BB), std::move(qz.Z), stable_partition(inside));
    }();

    Basis basis = split_basis(leading_basis(moved.Z, n, options.E ? &p.E : nullptr), n);
    if (!basis_is_symmetric(basis, discrete_wording)) return failed(options, -1, discrete_wording.cannot_order);
    arma::cx_vec L;
    if (options.outputs >= 2) {
        const arma::cx_vec a = moved.AA.diag(), b = moved.BB.diag();
        L = qzeig(arma::cx_vec(a.tail(n) / b.tail(n)));
    }
    if (options.implicit) return implicit_result(std::move(basis), sigma, std::move(L));

    Result out;
    if (!solution_from_basis(basis, sigma, out.X)) return failed(options, -2, singular_x1_message);
    out.L = std::move(L);
    if (options.outputs >= 3) {
        const arma::mat XB = out.X * B;
        if (!arma::solve(out.G, arma::mat(B.t() * XB + p.R), arma::mat(XB.t() * A + p.S.t()),
                         arma::solve_opts::no_approx))
            throw SolveError("B'XB + R is singular; the gain is not finite.", -2);
        if (options.outputs >= 4) {
            const arma::mat EtXE = p.descriptor ? arma::mat(p.E.t() * out.X * p.E) : out.X;
            const arma::mat Res = A.t() * out.X * A - EtXE - (A.t() * XB + p.S) * out.G + p.Q;
            out.RR = arma::norm(Res, "fro") / std::max(1.0, arma::norm(out.X, "fro"));
        }
    }
    return out;
}

}  // namespace riccati
