// Structure-preserving doubling: the fast method that care and dare try first at high orders.
//
// Both equations are brought to the standard symplectic form: the pencil
//   M = [E, 0; -H, I],  L = [I, G; 0, E']  with  M [I; X] = L [I; X] T,  rho(T) < 1,
// with E, G, H of order n and G, H symmetric. One doubling step
//   W = I + G H,  E <- E W^-1 E,  G <- G + E W^-1 G E',  H <- H + E' H W^-1 E
// squares T, so H converges quadratically to X once the powers of T have decayed: about
// log2(1 / (1 - rho(T))) + 5 steps, each 5 to 15 n^3 flops spent in matrix products (G kept as
// a factor of its numerical rank, see double_up), which run at many times the speed of a
// Hessenberg QR iteration of order 2n.
//   Discrete: the pencil of A, G = B R^-1 B', Q after a disc automorphism that moves the
//   closed loop's eigenvalues away from the unit circle (disc_shift); T the closed loop A - B K
//   so transformed.
//   Continuous: the Cayley transform (H - g I)^-1 (H + g I) of the Hamiltonian maps the left
//   half plane into the unit disc; with P = [A - g I, -G; -Q, -(A - g I)'] and T = P^-1,
//   E = I + 2g T11, G = -2g T12, H = -2g T21 (and E' = I - 2g T22), T's blocks found by
//   elimination (care_doubling).
//   E. K.-W. Chu, H.-Y. Fan, W.-W. Lin, "A structure-preserving doubling algorithm for
//   continuous-time algebraic Riccati equations", Linear Algebra Appl. 396 (2005) 55-80.
//
// The iteration gives an answer only when it has reached one: finite, E's powers decayed to
// nothing (the closed loop is stable: the solution is the stabilising one), and the equation's
// residual within vouched_backward of the size of its terms; otherwise nothing, and care or
// dare solve by the Schur method. The one acceptance of an answer is judge_doubling's (at the
// end), which care and dare apply through doubling_answer: a residual within
// fast_answer_backward, a closed loop clear of the stability boundary by fast_answer_margin
// (solver_steps.hpp), so that every spectrum on which their Schur methods could warn or fail is
// still theirs, and a Newton correction of X that refinement takes down to the rounding floor
// (where the Schur answer's refinement takes it) with an estimated error within
// answered_estimate; they answer with the refined X. The Schur form
// of the closed loop that the corrections need also gives the closed loop's eigenvalues, so a
// refused answer costs one real Schur form of order n beyond the iteration.
#include "riccati/doubling.hpp"

#include "platform/core/blas_threads.hpp"
#include "platform/core/lapack.hpp"
#include "riccati/solver_steps.hpp"

#include "platform/core/large_blocks.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace riccati {
namespace lapack = platform::lapack;
}  // namespace riccati

namespace riccati {

namespace {

constexpr int most_steps = 32;
// A step changes H by about |E|^2 and squares E: once E has decayed (below), the next change is
// below H's rounding, and H is taken once its last change shows it in the quadratic phase.
constexpr double settled = 1e-6;
// Whether the iteration reached an answer at all (judge_doubling then decides whether care or
// dare take it). The Schur method's own residual, relative to the terms, was 7e-10 and 6e-10 on
// evenly damped chains of 200 and 500 storeys and 2.5e-8 on the 300-storey building of a run
// (lightly damped low modes), where the doubling answer's was 5e-13 to 2e-12.
constexpr double vouched_backward = 1e-8;
// How small E's powers must have become against the E the doubling started from.
constexpr double decayed = 1e-8;

struct Doubled {
    arma::mat X;
    int steps = 0;
};

arma::mat symmetric_part(const arma::mat& M) { return 0.5 * (M + M.t()); }

// X' Y for a product known to be symmetric (X' S X with S symmetric): only the blocks on and
// below the diagonal are formed, in column panels, and mirrored; about 5/8 of a full product.
arma::mat symmetric_product(const arma::mat& X, const arma::mat& Y) {
    const arma::uword n = Y.n_cols;
    arma::mat C(n, n);
    const arma::uword panel = std::max<arma::uword>(64, (n + 3) / 4);
    for (arma::uword j0 = 0; j0 < n; j0 += panel) {
        const arma::uword j1 = std::min(n, j0 + panel) - 1;
        C.submat(j0, j0, n - 1, j1) = X.cols(j0, n - 1).t() * Y.cols(j0, j1);
    }
    return arma::symmatl(C);
}

// Columns spanning the same G = F F' as F's without the directions in which G is below 1e-17 of
// its size (orthogonal columns when any go; F itself when none does): beneath the rounding of
// the Gram matrix F'F, whose eigenvalues are G's own, so only rounding noise goes. (Cutting at 1e-14 already spoilt a lightly coupled
// damper's discrete design: E's slow decay there lifts G's small directions.) The Gram matrix's
// eigen-decomposition (order up to 0.8 n) runs on one BLAS thread, which is faster at these
// orders than two: the threads would wait for one another at every small product.
arma::mat compressed(const arma::mat& F) {
    arma::vec w;
    arma::mat V;
    const arma::mat gram = F.t() * F;
    bool solved = false;
    {
        const platform::SingleThreadedBlas one_thread;
        solved = arma::eig_sym(w, V, symmetric_part(gram));
    }
    if (!solved) return F;
    const arma::uvec kept = arma::find(w > 1e-17 * w.max());
    if (kept.n_elem == w.n_elem) return F;
    return F * V.cols(kept);
}

// The doubling steps from E, H and G = F F' (F of fewer columns than n, or G itself given with
// F empty). While F is narrow, G stays in that form: with S = I + F'HF, W^-1 = I - F S^-1 F'H, so
// W^-1 E costs O(n^2 r), and G's new term E F S^-1 F'E' is F's new columns E F L^-T (S = L L');
// a step then costs about 5.3 n^3 + 8 n^2 r flops instead of 15 n^3. The columns double every
// step, but G's numerical rank saturates well below n (it sums E^k F F' E'^k, whose far terms
// die out), so F is compressed to that rank after each step; only when it passes 0.4 n is G
// formed and the steps go on in full.
std::optional<Doubled> double_up(arma::mat E, arma::mat G, arma::mat H, arma::mat F = {}) {
    const arma::uword n = E.n_rows;
    const double start = std::max(1.0, arma::norm(E, "fro"));
    Doubled out;
    arma::mat rhs, Y;
    for (out.steps = 1; out.steps <= most_steps; ++out.steps) {
        arma::mat WE, Hn;
        bool low_rank = !F.is_empty();
        arma::mat HF, L;
        if (low_rank) {
            HF = H * F;
            arma::mat S = F.t() * HF;
            S.diag() += 1.0;
            low_rank = arma::chol(L, symmetric_part(S), "lower");
        }
        if (!F.is_empty() && !low_rank) {
            G = F * F.t();
            F.reset();
        }
        if (low_rank) {
            const arma::mat K = arma::solve(arma::trimatl(L), arma::mat(HF.t() * E));  // L^-1 F'H E
            WE = E - F * arma::solve(arma::trimatu(L.t()), K);
            Hn = H + symmetric_product(E, H * WE);
            const arma::mat fresh = arma::solve(arma::trimatl(L), arma::mat((E * F).t())).t();  // E F L^-T
            F = compressed(arma::join_rows(F, fresh));
            if (5 * F.n_cols > 2 * n) {
                G = F * F.t();
                F.reset();
            }
        } else {
            rhs.set_size(n, 2 * n);
            rhs.cols(0, n - 1) = E;
            rhs.cols(n, 2 * n - 1) = G;
            arma::mat W = G * H;
            W.diag() += 1.0;
            if (!arma::solve(Y, W, rhs, arma::solve_opts::fast)) return std::nullopt;
            WE = Y.cols(0, n - 1);
            Hn = H + symmetric_product(E, H * WE);
            // E (W^-1 G) E', symmetric: E' taken as the X of X' Y.
            G += symmetric_product(arma::mat(E.t()), arma::mat(Y.cols(n, 2 * n - 1) * E.t()));
        }
        E = E * WE;
        const double change = arma::norm(Hn - H, "fro");
        H = std::move(Hn);
        const double size = arma::norm(H, "fro");
        if (!std::isfinite(change) || !std::isfinite(size)) return std::nullopt;
        // H can settle while E still holds a slow mode that H hardly sees (a lightly coupled
        // damper): the steps go on until E has decayed too, which proves the closed loop stable.
        // Then the next step would change H by about E' H E, below its rounding.
        if (change <= settled * size && arma::norm(E, "fro") <= decayed * start) {
            if (!H.is_finite()) return std::nullopt;
            out.X = std::move(H);
            return out;
        }
    }
    return std::nullopt;
}

// A square matrix's LU factors with partial pivoting, for solves with it or its transpose.
class Lu {
public:
    explicit Lu(arma::mat A) : f_(std::move(A)), pivots_(f_.n_rows) {
        const lapack::integer n = static_cast<lapack::integer>(f_.n_rows);
        lapack::integer info = 0;
        if (n > 0) lapack::call(lapack::fortran::dgetrf_, &n, &n, f_.memptr(), &n, pivots_.data(), &info);
        ok_ = n > 0 && info == 0 && f_.is_finite();
    }
    bool ok() const { return ok_; }
    // A^-1 B, or A'^-1 B.
    arma::mat solve(arma::mat B, bool transposed = false) const {
        const lapack::integer n = static_cast<lapack::integer>(f_.n_rows),
                              columns = static_cast<lapack::integer>(B.n_cols);
        lapack::integer info = 0;
        lapack::call(lapack::fortran::dgetrs_, transposed ? "T" : "N", &n, &columns, f_.memptr(), &n, pivots_.data(),
                     B.memptr(), &n, &info, 1);
        return B;
    }

private:
    arma::mat f_;
    std::vector<lapack::integer> pivots_;
    bool ok_ = false;
};

// F with F F' = G to 1e-8 of G's size (G comes from an inverse and carries its rounding; the
// answer's residual is checked in the end), its columns in those of Z: G = Z N Z' with N
// symmetric positive semidefinite (B's columns may be dependent, so N may be singular).
// Empty when G is not of that form.
arma::mat factor_in(const arma::mat& G, const arma::mat& Z) {
    arma::mat U, V, W;
    arma::vec w;
    if (!arma::qr_econ(U, V, Z) || !arma::eig_sym(w, W, symmetric_part(U.t() * G * U))) return {};
    const arma::uvec kept = arma::find(w > 1e-12 * w.max());
    if (w.max() <= 0 || kept.is_empty()) return {};
    arma::mat F = U * W.cols(kept);
    F.each_row() %= arma::sqrt(w.elem(kept)).t();
    if (!(arma::norm(F * F.t() - G, "fro") <= 1e-8 * arma::norm(G, "fro"))) return {};
    return F;
}

// The doubling from E, G, H with G held as a factor in the columns of Z when it is of that form.
std::optional<Doubled> double_up_from(arma::mat E, const arma::mat& G, const arma::mat& H, const arma::mat& Z) {
    arma::mat F = factor_in(G, Z);
    return F.is_empty() ? double_up(std::move(E), G, H) : double_up(std::move(E), {}, H, std::move(F));
}

// F with F F' = B R^-1 B' for a positive definite R, else nothing.
std::optional<arma::mat> input_factor(const arma::mat& B, const arma::mat& R) {
    arma::mat U;
    if (!arma::chol(U, R)) return std::nullopt;
    return arma::mat(arma::solve(arma::trimatl(U.t()), B.t()).t());  // B U^-1
}

// Rough size of A's largest eigenvalue: the growth of a vector over the last power steps
// (a complex pair makes single steps swing; their geometric mean settles).
double largest_size(const arma::mat& A, const std::function<arma::vec(const arma::vec&)>& apply) {
    constexpr int steps = 30, counted = 12;
    arma::vec x(A.n_rows);
    for (arma::uword i = 0; i < x.n_elem; ++i) x(i) = 1.0 + 0.5 * std::sin(1.7 * static_cast<double>(i) + 0.3);
    x /= arma::norm(x);
    double log_growth = 0;
    for (int k = 0; k < steps; ++k) {
        arma::vec y = apply(x);
        const double size = arma::norm(y);
        if (!(size > 0) || !std::isfinite(size)) return 0;
        if (k >= steps - counted) log_growth += std::log(size);
        x = y / size;
    }
    return std::exp(log_growth / counted);
}

// w1^(2/3) wn^(1/3) from rough sizes w1, wn of the smallest and largest eigenvalue of an
// operator of A's order, given by its action and its inverse's (without an inverse, w1 is taken
// as wn / 1000); 0 when the sizes cannot be had.
using Action = std::function<arma::vec(const arma::vec&)>;
double between_ends(const arma::mat& A, const Action& apply, const Action& apply_inverse) {
    const double largest = largest_size(A, apply);
    if (!(largest > 0) || !std::isfinite(largest)) return 0.0;
    double smallest = 0;
    if (apply_inverse) {
        const double inverse = largest_size(A, apply_inverse);
        if (inverse > 0 && std::isfinite(inverse)) smallest = 1.0 / inverse;
    }
    if (!(smallest > 0)) smallest = largest * 1e-3;
    return std::cbrt(smallest * smallest * largest);
}

// The Cayley shift g from A's smallest and largest eigenvalue sizes w1 and wn. An eigenvalue l
// moves inside the unit circle by about 4 g |Re l| / (g^2 + |l|^2): with a damping ratio the same
// in every mode the two ends balance at g = sqrt(w1 wn), with damping in proportion to stiffness
// (|Re l| growing as |l|^2, the shear buildings' lightly damped low modes) at g = w1;
// g = w1^(2/3) wn^(1/3) lies between. Any positive g gives the same X; a g far from these costs
// steps and accuracy (the transform's inverse grows).
double cayley_shift(const arma::mat& A) {
    const Lu lu(A);
    const double g = between_ends(
        A, [&](const arma::vec& x) { return arma::vec(A * x); },
        lu.ok() ? Action([&](const arma::vec& x) { return arma::vec(lu.solve(x)); }) : Action());
    return g > 0 ? g : 1.0;
}

// The shift a of the disc automorphism mu -> (mu - a) / (1 - a mu) for dare, care's Cayley
// shift carried over: s = (mu - 1) / (mu + 1) maps the unit disc onto the left half plane, where
// the shift g comes from the sizes of the eigenvalues of (Phi - I)(Phi + I)^-1 as in care, and
// the Cayley transform with g composed with that map is the automorphism with
// a = (1 - g) / (1 + g). A small time step puts the lightly damped modes of Phi within 1e-5 of the
// unit circle; the automorphism moves them inwards as the Cayley transform moves care's away from
// the imaginary axis, which saves a quarter of the steps. 0 (no shift) when Phi + I is singular.
double disc_shift(const arma::mat& Phi) {
    arma::mat plus = Phi, minus = Phi;
    plus.diag() += 1.0;
    minus.diag() -= 1.0;
    const Lu plus_lu(plus), minus_lu(minus);
    if (!plus_lu.ok()) return 0.0;
    const double g = between_ends(
        Phi, [&](const arma::vec& x) { return arma::vec(minus * plus_lu.solve(x)); },
        minus_lu.ok() ? Action([&](const arma::vec& x) { return arma::vec(plus * minus_lu.solve(x)); }) : Action());
    if (!(g > 0)) return 0.0;
    const double a = (1.0 - g) / (1.0 + g);
    // (I - a Phi)^-1 grows as 1 / (1 - a) near the modes at 1, and so does the rounding the
    // transform adds: a is held at 0.98 (two digits, where the answers' residuals stay at
    // 1e-13). Below 0.5 the modes are not near the circle (a long step): the shift would save
    // a step, about what its set-up costs, so none is taken. (A tall building sampled at the
    // records' step has a well above 0.5, and the shift saves several of its steps.)
    if (!(a >= 0.5)) return 0.0;
    return std::min(a, 0.98);
}

// dare's doubling after the automorphism nu = (mu - a) / (1 - a mu) of disc_shift: the pencil
// M - mu L, M = [A, 0; -Q, I], L = [I, G; 0, A'], G = F F', becomes (M - aL) - nu (L - aM),
// whose standard form follows from the
// inverse of W = [I - aA, -aG; aQ, (I - aA)'] by elimination on W11 = I - aA (invertible:
// |a| < 1 and A is stable), with S = W11' + a^2 Q Wi G and Wi = W11^-1:
//   E = Wi (A - aI) - a G~ Q Wi,  G~ = (1 - a^2) Wi G S^-1,  H = (1 - a^2) S^-1 Q Wi.
// The solution X is the same; a = 0 gives E = A, G~ = G, H = Q.
std::optional<Doubled> double_up_shifted(const arma::mat& A, const arma::mat& Q, const arma::mat& F, double a) {
    arma::mat W11 = -a * A;
    W11.diag() += 1.0;
    const Lu w11(W11);
    if (!w11.ok()) return std::nullopt;
    arma::mat shifted = A;
    shifted.diag() -= a;
    arma::mat E = w11.solve(std::move(shifted));
    const arma::mat QWi = w11.solve(Q, true).t();  // Q Wi, Q symmetric
    const arma::mat WiF = w11.solve(F);
    arma::mat S = W11.t();
    S += (a * a) * (Q * WiF) * F.t();
    W11.reset();
    const Lu schur(std::move(S));
    if (!schur.ok()) return std::nullopt;
    const arma::mat FtSi = schur.solve(F, true).t();  // F' S^-1
    const double c = 1.0 - a * a;
    E -= (a * c) * WiF * (FtSi * QWi);
    const arma::mat H0 = symmetric_part(c * schur.solve(QWi));
    const arma::mat G0 = symmetric_part(c * WiF * FtSi);
    if (!E.is_finite() || !H0.is_finite() || !G0.is_finite()) return std::nullopt;
    // G~ has the rank of B, in the columns of Wi F.
    return double_up_from(std::move(E), G0, H0, WiF);
}

bool well_shaped(const arma::mat& A, const arma::mat& B, const arma::mat& Q, const arma::mat& R) {
    const arma::uword n = A.n_rows;
    return n > 0 && A.is_square() && B.n_rows == n && B.n_cols > 0 && Q.n_rows == n && Q.n_cols == n &&
           R.n_rows == B.n_cols && R.n_cols == B.n_cols && A.is_finite() && B.is_finite() && Q.is_finite() &&
           R.is_finite() && detail::nearly_symmetric(Q) && detail::nearly_symmetric(R);
}

// The problem as care and dare hold it (weights symmetrised, no S or E) and the factor F of
// B R^-1 B', when the doubling can take them.
struct Weights {
    detail::Problem p;
    arma::mat F;
};
std::optional<Weights> weights(const arma::mat& A, const arma::mat& B, const arma::mat& Q, const arma::mat& R) {
    if (!well_shaped(A, B, Q, R)) return std::nullopt;
    Weights w;
    w.p.n = A.n_rows;
    w.p.m = B.n_cols;
    w.p.Q = symmetric_part(Q);
    w.p.R = symmetric_part(R);
    w.p.S.zeros(w.p.n, w.p.m);
    std::optional<arma::mat> F = input_factor(B, w.p.R);
    if (!F) return std::nullopt;
    w.F = std::move(*F);
    return w;
}

}  // namespace

std::optional<DoublingResult> care_doubling(const arma::mat& A, const arma::mat& B, const arma::mat& Qin,
                                            const arma::mat& Rin) {
    const std::optional<Weights> w = weights(A, B, Qin, Rin);
    if (!w) return std::nullopt;
    const arma::mat &Q = w->p.Q, &R = w->p.R;
    const platform::SingleThreadedBlas one_thread;
    const platform::LargeBlockReuse reuse;
    const arma::uword n = A.n_rows;
    const double g = cayley_shift(A);
    // The blocks of T = P^-1 by elimination on A - g I (invertible: g is no eigenvalue of a
    // stable A), which keeps G = F F' in factored form and costs about 7 n^3 instead of the
    // 16 n^3 of inverting P whole: with the Schur complement S = -(A - g I)' - Q Ai F F',
    //   T21 = S^-1 Q Ai,  T12 = Ai F (F' S^-1),  T11 = Ai + T12 Q Ai,  Ai = (A - g I)^-1.
    arma::mat Ag = A;
    Ag.diag() -= g;
    const Lu lu(Ag);
    if (!lu.ok()) return std::nullopt;
    const arma::mat Ai = lu.solve(arma::eye(n, n));
    const arma::mat AiF = Ai * w->F;
    const arma::mat QAi = Q * Ai;
    arma::mat S = -Ag.t();
    S -= (Q * AiF) * w->F.t();
    Ag.reset();
    const Lu schur(std::move(S));
    if (!schur.ok()) return std::nullopt;
    const arma::mat FtSi = schur.solve(w->F, true).t();  // F' S^-1
    arma::mat E = Ai + AiF * (FtSi * QAi);
    E *= 2 * g;
    E.diag() += 1.0;
    const arma::mat H0 = symmetric_part(-2 * g * schur.solve(QAi));
    const arma::mat G0 = symmetric_part(-2 * g * AiF * FtSi);
    if (!E.is_finite() || !H0.is_finite() || !G0.is_finite()) return std::nullopt;
    // G0 has the rank of B, in the columns of Ai F.
    std::optional<Doubled> d = double_up_from(std::move(E), G0, H0, AiF);
    if (!d) return std::nullopt;

    return detail::vouched(A, B, Q, R, std::move(d->X), d->steps, false);
}

std::optional<DoublingResult> dare_doubling(const arma::mat& A, const arma::mat& B, const arma::mat& Qin,
                                            const arma::mat& Rin) {
    const std::optional<Weights> w = weights(A, B, Qin, Rin);
    if (!w) return std::nullopt;
    const platform::SingleThreadedBlas one_thread;
    const platform::LargeBlockReuse reuse;
    const arma::mat& Q = w->p.Q;
    const arma::mat& F = w->F;
    const double a = disc_shift(A);
    std::optional<Doubled> d = a == 0.0 ? double_up(A, {}, Q, F) : double_up_shifted(A, Q, F, a);
    if (!d) return std::nullopt;

    return detail::vouched(A, B, w->p.Q, w->p.R, std::move(d->X), d->steps, true);
}

namespace detail {

std::optional<DoublingResult> vouched(const arma::mat& A, const arma::mat& B, const arma::mat& Q, const arma::mat& R,
                                      arma::mat X, int steps, bool discrete) {
    DoublingResult out;
    out.steps = steps;
    if (discrete) {
        Result r;
        r.X = std::move(X);
        Problem p;
        p.n = A.n_rows;
        p.m = B.n_cols;
        p.Q = Q;
        p.R = R;
        p.S.zeros(p.n, p.m);
        if (!dare_gain_and_residual(r, A, B, p, true, &out.backward)) return std::nullopt;
        out.X = std::move(r.X);
        out.G = std::move(r.G);
        out.RR = r.RR;
    } else {
        out.X = std::move(X);
        const arma::mat XB = out.X * B;
        if (!arma::solve(out.G, R, arma::mat(XB.t()), arma::solve_opts::no_approx)) return std::nullopt;
        const arma::mat AtX = A.t() * out.X, cross = XB * out.G;
        const arma::mat Res = AtX + AtX.t() - cross + Q;
        const double residual = arma::norm(Res, "fro");
        out.RR = residual / std::max(1.0, arma::norm(out.X, "fro"));
        // Relative to the sizes of the terms A'X, XA, the cross term and Q, as dare's.
        out.backward = residual / (2 * arma::norm(AtX, "fro") + arma::norm(cross, "fro") + arma::norm(Q, "fro"));
    }
    if (!(out.backward <= vouched_backward)) return std::nullopt;
    return out;
}

}  // namespace detail

namespace detail {

namespace {

// A doubling answer stands only when Newton's refinement of X reaches the rounding floor with
// a relative error estimate below this.
constexpr double answered_estimate = 1e-8;

}  // namespace

DoublingVerdict judge_doubling(const arma::mat& A, const arma::mat& B, const Problem& p, const Options& options,
                               bool discrete, DoublingResult d) {
    DoublingVerdict out;
    if (!(d.backward <= fast_answer_backward)) {
        out.refusal = DoublingVerdict::Refusal::residual;
        return out;
    }
    // The linearised equation at the doubling's X: its Schur form gives the closed loop's
    // eigenvalues and Newton corrections. Refined to the rounding floor of the residual, the
    // answer is as accurate as the Schur method's refined one; where the corrections do not get
    // there, the doubling has not reached the solution the data determine, and the Schur method
    // answers.
    const NewtonCorrection newton(A, B, p, d.X, discrete);
    out.refusal = DoublingVerdict::Refusal::boundary;
    if (!newton.ok()) return out;
    const arma::cx_vec closed = newton.closed_loop();
    const arma::vec size = arma::abs(closed);
    const bool clear = discrete ? size.max() <= 1.0 - fast_answer_margin
                                : arma::real(closed).max() <= -fast_answer_margin * size.max();
    // Where the Schur methods would warn of the boundary, the answer is theirs too.
    if (!clear || on_boundary(closed, discrete)) return out;
    Refined refined = refine(newton, d.X, refinement_steps);
    out.refusal = DoublingVerdict::Refusal::accuracy;
    if (!refined.at_floor || !(refined.estimate <= answered_estimate)) return out;
    if (refined.steps > 0) {
        std::optional<DoublingResult> moved = vouched(A, B, p.Q, p.R, std::move(refined.X), d.steps, discrete);
        if (!moved) return out;
        d = std::move(*moved);
    }
    const double estimate = refined.estimate;

    out.refusal = DoublingVerdict::Refusal::none;
    Result& r = out.answer.emplace();
    r.method = Result::Method::doubling;
    r.error_estimate = estimate;
    r.X = std::move(d.X);
    if (!discrete || options.outputs >= 2) r.L = qzeig(closed);  // dare forms L only from 2 outputs
    if (options.outputs >= 3) r.G = std::move(d.G);
    if (options.outputs >= 4) r.RR = d.RR;
    return out;
}

std::optional<Result> doubling_answer(const arma::mat& A, const arma::mat& B, const Problem& p, const Options& options,
                                      bool discrete) {
    if (p.n < doubling_order || options.E || options.implicit || arma::any(arma::vectorise(p.S) != 0))
        return std::nullopt;
    // One guard over the doubling and the checks after it: their large blocks come from the heap.
    const platform::LargeBlockReuse reuse;
    std::optional<DoublingResult> d = discrete ? dare_doubling(A, B, p.Q, p.R) : care_doubling(A, B, p.Q, p.R);
    if (!d) return std::nullopt;
    return judge_doubling(A, B, p, options, discrete, std::move(*d)).answer;
}

}  // namespace detail

}  // namespace riccati
