// The accuracy of a Riccati solution and the balancing that keeps it: Newton corrections on the
// equation (estimate and refinement) and the structure-preserving state scaling. The routines'
// doc blocks are in solver_steps.hpp.
#include "riccati/decompositions.hpp"
#include "platform/core/lapack.hpp"
#include "riccati/solver_steps.hpp"

#include <algorithm>
#include <cmath>

namespace riccati {
namespace lapack = platform::lapack;
}  // namespace riccati

namespace riccati::detail {

namespace {

arma::mat symmetric_part(const arma::mat& M) { return 0.5 * (M + M.t()); }

}  // namespace

NewtonCorrection::NewtonCorrection(const arma::mat& A, const arma::mat& B, const Problem& p, const arma::mat& X,
                                   bool discrete)
    : A_(A), B_(B), p_(p), discrete_(discrete) {
    const arma::uword n = p.n;
    if (X.n_rows != n || X.n_cols != n || !X.is_finite()) return;
    arma::mat K;
    if (discrete) {
        const arma::mat XB = X * B;
        if (!arma::solve(K, arma::mat(B.t() * XB + p.R), arma::mat(XB.t() * A + p.S.t()), arma::solve_opts::no_approx))
            return;
    } else {
        const arma::mat XE = p.descriptor ? arma::mat(X * p.E) : X;
        if (!arma::solve(K, p.R, arma::mat(B.t() * XE + p.S.t()), arma::solve_opts::no_approx)) return;
    }
    arma::mat closed = A - B * K;
    if (p.descriptor) {
        if (!arma::inv(Einv_, p.E)) return;
        closed = closed * Einv_;
    }
    if (discrete) {
        // Ac' D Ac - D = -C  <=>  Ab' D + D Ab = -2 P' C P,  Ab = (Ac - I) P,  P = (Ac + I)^-1.
        arma::mat plus = closed;
        plus.diag() += 1.0;
        if (!arma::inv(plus_inv_, plus)) return;
        closed.diag() -= 1.0;
        closed = closed * plus_inv_;
    }
    if (!closed.is_finite() || !arma::schur(U_, T_, closed)) return;
    ok_ = true;

    // What the data allow (attainable()): eps times the size of the terms over |X| times the
    // separation bound.
    const arma::cx_vec l = closed_loop();
    const double x = arma::norm(X, "fro"), a = arma::norm(A, "fro"), bk = arma::norm(B * K, "fro");
    const double terms = discrete ? (a * a + 1 + a * bk) * x + arma::norm(p.Q, "fro")
                                  : (2 * a + bk) * x + arma::norm(p.Q, "fro");
    const double separation = discrete ? arma::min(arma::abs(1.0 - arma::square(arma::abs(l))))
                                       : 2 * arma::min(arma::abs(arma::real(l)));
    if (x > 0 && separation > 0) attainable_ = arma::datum::eps * terms / (separation * x);
}

arma::mat NewtonCorrection::residual(const arma::mat& Y) const {
    const Problem& p = p_;
    const arma::mat YB = Y * B_;
    if (discrete_) {
        arma::mat K;
        if (!arma::solve(K, arma::mat(B_.t() * YB + p.R), arma::mat(YB.t() * A_ + p.S.t()), arma::solve_opts::no_approx))
            return {};
        const arma::mat EtYE = p.descriptor ? arma::mat(p.E.t() * Y * p.E) : Y;
        return A_.t() * Y * A_ - EtYE - (A_.t() * YB + p.S) * K + p.Q;
    }
    const arma::mat YE = p.descriptor ? arma::mat(Y * p.E) : Y;
    arma::mat K;
    if (!arma::solve(K, p.R, arma::mat(B_.t() * YE + p.S.t()), arma::solve_opts::no_approx)) return {};
    const arma::mat AtYE = A_.t() * YE;
    const arma::mat EtYB = p.descriptor ? arma::mat(p.E.t() * YB) : YB;
    return AtYE + AtYE.t() - (EtYB + p.S) * K + p.Q;
}

arma::cx_vec NewtonCorrection::closed_loop() const {
    if (!ok_) return {};
    const arma::cx_vec w = quasi_triangular_eigenvalues(T_);
    if (!discrete_) return w;
    // nu = (mu - 1) / (mu + 1) back to mu.
    return (1.0 + w) / (1.0 - w);
}

arma::mat NewtonCorrection::solve_linearised(arma::mat C) const {
    C = symmetric_part(C);
    if (p_.descriptor) C = Einv_.t() * C * Einv_;
    if (discrete_) C = 2.0 * plus_inv_.t() * C * plus_inv_;
    // T' W + W T = -U' C U, dX = U W U'.
    arma::mat W = -(U_.t() * C * U_);
    const lapack::integer n = static_cast<lapack::integer>(T_.n_rows), isgn = 1;
    lapack::integer info = 0;
    double scale = 1;
    lapack::call(lapack::fortran::dtrsyl_, "T", "N", &isgn, &n, &n, T_.memptr(), &n, T_.memptr(), &n, W.memptr(), &n,
                 &scale, &info, 1, 1);
    if (info < 0 || !(scale > 0)) return {};
    arma::mat D = symmetric_part(U_ * (W / scale) * U_.t());
    if (!D.is_finite()) return {};
    return D;
}

arma::mat NewtonCorrection::at(const arma::mat& Y) const {
    if (!ok_) return {};
    arma::mat C = residual(Y);
    if (C.is_empty() || !C.is_finite()) return {};
    return solve_linearised(std::move(C));
}

Refined refine(const arma::mat& A, const arma::mat& B, const Problem& p, const arma::mat& X, bool discrete, int steps) {
    return refine(NewtonCorrection(A, B, p, X, discrete), X, steps);
}

Refined refine(const NewtonCorrection& newton, const arma::mat& X, int steps, arma::mat first) {
    Refined out;
    out.X = X;
    if (!newton.ok()) return out;
    arma::mat D = first.is_empty() ? newton.at(X) : std::move(first);
    if (D.is_empty()) return out;
    const auto relative = [](const arma::mat& dX, const arma::mat& Y) {
        const double size = arma::norm(Y, "fro");
        return size > 0 ? arma::norm(dX, "fro") / size : arma::norm(dX, "fro");
    };
    out.estimate = relative(D, X);
    if (out.estimate <= settled_estimate) {
        out.at_floor = true;
        return out;
    }
    for (int k = 0; k < steps; ++k) {
        arma::mat next = symmetric_part(out.X + D);
        arma::mat Dn = newton.at(next);
        // A correction that does not shrink the next one tenfold is mostly the rounding of the
        // residual, amplified by the condition of the linearised equation, rather than X's error
        // (which a step would take down quadratically): X stays where it was.
        if (Dn.is_empty() || !(arma::norm(Dn, "fro") <= 0.1 * arma::norm(D, "fro"))) {
            out.at_floor = !Dn.is_empty();
            break;
        }
        out.X = std::move(next);
        D = std::move(Dn);
        out.estimate = relative(D, out.X);
        ++out.steps;
        if (out.estimate <= settled_estimate) {
            out.at_floor = true;
            break;
        }
    }
    return out;
}

Attempt judged(Result out, const arma::mat& A, const arma::mat& B, const Problem& p, bool discrete, bool balanced) {
    if (out.report_code != 0 || out.implicit) return {std::move(out), false};
    const NewtonCorrection newton(A, B, p, out.X, discrete);
    // The closed loop at X, from the Schur form the corrections need. Where it or the Schur
    // form's eigenvalues reach the stability boundary the answer gets the warning: with no
    // stabilising solution either may lie just clear of it.
    const arma::cx_vec closed = newton.closed_loop();
    const bool closed_usable = closed.n_elem == out.L.n_elem && closed.is_finite();
    const bool boundary = on_boundary(out.L, discrete) || (closed_usable && on_boundary(closed, discrete));
    if (boundary) out.warned = true;
    // The first correction, computed once: it judges the answer and starts its refinement.
    arma::mat correction = newton.ok() ? newton.at(out.X) : arma::mat();
    if (!balanced) {
        // One correction first: where it is small the answer stands untouched.
        const Refined first = refine(newton, out.X, 0, correction);
        if (kept(first.estimate, newton.attainable())) {
            out.error_estimate = first.estimate;
            return {std::move(out), false, boundary};
        }
        // The Schur form's eigenvalues are as short of digits as its X: the closed loop at X
        // gives them to X's own accuracy.
        if (closed_usable) out.L = qzeig(closed);
    }
    Refined refined = refine(newton, out.X, refinement_steps, std::move(correction));
    out.X = std::move(refined.X);
    out.error_estimate = refined.estimate;
    return {std::move(out), short_of_digits(refined), boundary};
}

arma::vec symplectic_balance(const arma::mat& A, const arma::mat& B, const Problem& p) {
    const arma::uword n = p.n;
    arma::vec d(n, arma::fill::ones);
    if (!A.is_finite() || !B.is_finite() || !p.Q.is_finite() || !p.R.is_finite()) return d;
    const double r = arma::norm(p.R, 1);
    arma::mat Am = arma::abs(A), Qm = arma::abs(p.Q);
    if (p.descriptor) Am += arma::abs(p.E);
    arma::mat Gm = arma::abs(B) * arma::abs(B).t();
    if (r > 0) Gm /= r;
    constexpr int most_sweeps = 50;
    for (int sweep = 0; sweep < most_sweeps; ++sweep) {
        bool changed = false;
        for (arma::uword i = 0; i < n; ++i) {
            // Column i of [A; Q] grows with d_i, row i of [A, G] shrinks.
            const double c = arma::accu(Am.col(i)) - Am(i, i) + arma::accu(Qm.col(i));
            const double rr = arma::accu(Am.row(i)) - Am(i, i) + arma::accu(Gm.row(i));
            if (!(c > 0) || !(rr > 0)) continue;
            const double f = std::exp2(std::round(0.5 * std::log2(rr / c)));
            if (f == 1 || !((c * f + rr / f) < 0.95 * (c + rr))) continue;
            if (!(d(i) * f > 0x1p-500 && d(i) * f < 0x1p500)) continue;
            d(i) *= f;
            Am.col(i) *= f;
            Am.row(i) /= f;
            Qm.col(i) *= f;
            Qm.row(i) *= f;
            Gm.col(i) /= f;
            Gm.row(i) /= f;
            changed = true;
        }
        if (!changed) break;
    }
    return d;
}

Balanced balance_problem(const arma::mat& A, const arma::mat& B, const Problem& p, const arma::vec& d) {
    Balanced out{A, B, p};
    const arma::rowvec dt = d.t();
    out.A.each_col() /= d;
    out.A.each_row() %= dt;
    out.B.each_col() /= d;
    out.p.Q.each_col() %= d;
    out.p.Q.each_row() %= dt;
    out.p.S.each_col() %= d;
    if (p.descriptor) {
        out.p.E.each_col() /= d;
        out.p.E.each_row() %= dt;
    }
    return out;
}

void unbalance(Result& r, const arma::vec& d) {
    if (!r.X.is_empty()) {
        r.X.each_col() /= d;
        r.X.each_row() /= d.t();
    }
    if (r.implicit) {
        const arma::cx_vec dc = arma::conv_to<arma::cx_vec>::from(d);
        r.X1.each_col() %= dc;
        r.X2.each_col() /= dc;
    }
}

}  // namespace riccati::detail
