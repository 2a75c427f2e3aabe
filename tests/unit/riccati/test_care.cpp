#include "platform/core/console.hpp"
#include "riccati/riccati.hpp"
#include "riccati/solver_steps.hpp"
#include "riccati_fixtures.hpp"
#include "tolerance.hpp"

#include <gtest/gtest.h>

namespace {

using cx = std::complex<double>;
using riccati::Options;
using riccati::Result;
using riccati_test::scalar;
using riccati_test::sorted;
using testing_support::Tolerance;

// Residual of the continuous equation computed here, relative to |X|.
double relative_residual(const arma::mat& A, const arma::mat& B, const arma::mat& Q, const arma::mat& R,
                         const arma::mat& X) {
    const arma::mat Res = A.t() * X + X * A - X * B * arma::solve(R, B.t() * X) + Q;
    return arma::norm(Res, "fro") / std::max(1.0, arma::norm(X, "fro"));
}

// States [x1, v1, x2, v2]: a damped mode (omega^2 = 4, damping 0.4) and a second mode of
// stiffness k2 and damping c2 that the input of first_mode_input() does not reach.
arma::mat beside_unreached_mode(double k2, double c2) {
    arma::mat A(4, 4, arma::fill::zeros);
    A(0, 1) = 1;
    A(1, 0) = -4;
    A(1, 1) = -0.4;
    A(2, 3) = 1;
    A(3, 2) = -k2;
    A(3, 3) = -c2;
    return A;
}

arma::mat first_mode_input() {
    arma::mat B(4, 1, arma::fill::zeros);
    B(1) = 1;
    return B;
}

TEST(Care, ScalarIntegratorClosedForm) {
    // A = 0, B = 1: X = sqrt(QR)/e, gain sqrt(Q/R), closed loop -sqrt(Q/R)/e; e = 1 takes the
    // Hamiltonian, e != 1 the pencil.
    const struct {
        double q, r, e;
        Result::Method method;
    } cases[] = {
        {1, 1, 1, Result::Method::hamiltonian}, {4, 9, 1, Result::Method::hamiltonian},
        {1e6, 1e-4, 1, Result::Method::hamiltonian}, {2, 0.5, 3, Result::Method::pencil},
        {1e-3, 50, 0.2, Result::Method::pencil},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "q=" << c.q << " r=" << c.r << " e=" << c.e);
        Options o;
        o.R = scalar(c.r);
        if (c.e != 1) o.E = scalar(c.e);
        const Result res = riccati::care(scalar(0), scalar(1), scalar(c.q), o);
        EXPECT_EQ(res.method, c.method);
        EXPECT_NEAR_TOL(res.X(0), std::sqrt(c.q * c.r) / c.e, Tolerance{1e-13, 0});
        EXPECT_NEAR_TOL(res.G(0), std::sqrt(c.q / c.r), Tolerance{1e-13, 0});
        ASSERT_EQ(res.L.n_elem, 1u);
        EXPECT_NEAR_TOL(res.L(0).real(), -std::sqrt(c.q / c.r) / c.e, Tolerance{1e-13, 0});
        EXPECT_EQ(res.L(0).imag(), 0.0);
        // The residual is relative to |X| = sqrt(QR)/e while its terms are of the size of Q.
        EXPECT_LT(res.RR, 1e-15 * (1 + c.q / res.X(0)));
    }
}

TEST(Care, ShearChainResidualStabilityAndEigenvalues) {
    const arma::mat A = riccati_test::shear_state_matrix(6), B = riccati_test::shear_input_matrix(6);
    arma::mat Q(12, 12, arma::fill::zeros);
    Q.submat(6, 6, 11, 11).eye();
    Options o;
    o.R = arma::mat(arma::diagmat(arma::vec{0.5, 2}));
    const Result r = riccati::care(A, B, Q, o);
    EXPECT_EQ(r.method, Result::Method::hamiltonian);
    EXPECT_LT(r.RR, 1e-13);
    EXPECT_LT(relative_residual(A, B, Q, *o.R, r.X), 1e-13);
    EXPECT_NEAR_TOL(r.X, arma::mat(r.X.t()), Tolerance{0, 0});
    EXPECT_GT(arma::eig_sym(r.X).min(), -1e-12);  // Q >= 0 and stabilisable: X >= 0
    const arma::cx_vec closed = arma::eig_gen(A - B * r.G);
    EXPECT_LT(arma::real(closed).max(), 0.0);
    EXPECT_NEAR_TOL(arma::cx_mat(sorted(r.L)), arma::cx_mat(sorted(closed)), Tolerance{1e-10, 1e-12});
    // Conjugate pairs exact, the member with positive imaginary part first.
    for (arma::uword i = 0; i < r.L.n_elem; ++i)
        if (r.L(i).imag() > 0) {
            ASSERT_LT(i + 1, r.L.n_elem);
            EXPECT_EQ(r.L(i + 1), std::conj(r.L(i)));
            ++i;
        } else {
            EXPECT_EQ(r.L(i).imag(), 0.0);
        }
}

TEST(Care, BothMethodsAgreeOnTheSameProblem) {
    const arma::mat A = riccati_test::shear_state_matrix(4), B = riccati_test::shear_input_matrix(4);
    const arma::mat Q = arma::eye(8, 8);
    const arma::mat Rd = arma::diagmat(arma::vec{1, 1e-9});
    Options diag;
    diag.R = Rd;
    const Result ham = riccati::care(A, B, Q, diag);
    ASSERT_EQ(ham.method, Result::Method::hamiltonian);

    // The same weights in rotated input coordinates: B R^-1 B' is unchanged, R is full and its
    // eigenvalues lie between eps and sqrt(eps) apart, which takes the pencil.
    const double c = std::cos(0.3), s = std::sin(0.3);
    const arma::mat V = {{c, -s}, {s, c}};
    Options full;
    full.R = arma::mat(V * Rd * V.t());
    const Result pencil = riccati::care(A, arma::mat(B * V.t()), Q, full);
    ASSERT_EQ(pencil.method, Result::Method::pencil);
    // A weight of 1e-9 amplifies rounding by about 1e9: agreement and residuals to ~1e-7.
    EXPECT_LT(arma::norm(pencil.X - ham.X, "fro") / arma::norm(ham.X, "fro"), 1e-6);
    EXPECT_LT(ham.RR, 1e-6);
    EXPECT_LT(pencil.RR, 1e-6);

    // E = alpha*I: the solution scales as 1/alpha (pencil method on the original weights).
    Options scaled = diag;
    scaled.R = arma::mat(arma::eye(2, 2));
    const Result unit = riccati::care(A, B, Q, scaled);
    scaled.E = arma::mat(2.5 * arma::eye(8, 8));
    const Result withE = riccati::care(A, B, Q, scaled);
    ASSERT_EQ(withE.method, Result::Method::pencil);
    EXPECT_NEAR_TOL(withE.X, arma::mat(unit.X / 2.5), Tolerance{1e-11, 1e-13});
    EXPECT_NEAR_TOL(withE.G, unit.G, Tolerance{1e-11, 1e-13});
    EXPECT_LT(withE.RR, 1e-13);
}

TEST(Care, LargeChainBothRoutesAgree) {
    // 60 storeys, by the Schur methods alone (care itself first tries the doubling at this
    // order): the Hamiltonian (order 240) is ordered in its real Schur form before the
    // complex exchanges; the pencil (E = 2I, order 240) runs the multishift QZ.
    const arma::uword n = 120;
    const arma::mat A = riccati_test::shear_state_matrix(60), B = riccati_test::shear_input_matrix(60);
    arma::mat Q(n, n, arma::fill::zeros);
    Q.submat(n / 2, n / 2, n - 1, n - 1).eye();
    const Result ham = riccati::detail::care_by_schur(A, B, Q);
    ASSERT_EQ(ham.method, Result::Method::hamiltonian);
    EXPECT_LT(ham.RR, 1e-11);
    const arma::cx_vec closed = arma::eig_gen(A - B * ham.G);
    EXPECT_LT(arma::real(closed).max(), 0.0);
    EXPECT_TRUE(riccati_test::same_multiset(ham.L, closed, 1e-8));

    Options withE;
    withE.E = arma::mat(2.0 * arma::eye(n, n));
    const Result pencil = riccati::care(A, B, Q, withE);
    ASSERT_EQ(pencil.method, Result::Method::pencil);
    EXPECT_LT(arma::norm(2.0 * pencil.X - ham.X, "fro") / arma::norm(ham.X, "fro"), 1e-9);
    EXPECT_LT(arma::norm(pencil.G - ham.G, "fro") / arma::norm(ham.G, "fro"), 1e-9);
}

TEST(Care, MethodChoiceOnEAndR) {
    const arma::mat A = {{0, 1}, {-2, -0.3}}, B = {{0, 1}, {1, 0.5}}, Q = arma::eye(2, 2);
    const struct {
        const char* what;
        arma::mat R;
        bool identityE;
        Result::Method method;
        double residual;  // bound on RR: a weight of 1e-10 amplifies rounding by about 1e10
    } cases[] = {
        {"E = I, diagonal R", arma::diagmat(arma::vec{1, 3}), true, Result::Method::hamiltonian, 1e-14},
        {"E = I, full well-conditioned R", {{2, 0.5}, {0.5, 1}}, true, Result::Method::hamiltonian, 1e-14},
        {"E != I, diagonal R", arma::diagmat(arma::vec{1, 3}), false, Result::Method::pencil, 1e-14},
        {"E != I, full R", {{2, 0.5}, {0.5, 1}}, false, Result::Method::pencil, 1e-14},
        {"E = I, full R with eigenvalues 1e10 apart", {{0.5 + 0.5e-10, 0.5 - 0.5e-10}, {0.5 - 0.5e-10, 0.5 + 0.5e-10}},
         true, Result::Method::pencil, 1e-5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Options o;
        o.R = c.R;
        if (!c.identityE) o.E = arma::mat{{1, 0.2}, {0, 1.5}};
        const Result r = riccati::care(A, B, Q, o);
        EXPECT_EQ(r.method, c.method);
        EXPECT_LT(r.RR, c.residual);
        EXPECT_GT(r.X.n_elem, 0u);
    }
    // A full R whose eigenvalues differ by more than 1/eps is refused in every mode.
    Options singular;
    singular.R = arma::mat{{1, 1}, {1, 1}};
    singular.report = true;
    try {
        riccati::care(A, B, Q, singular);
        ADD_FAILURE() << "singular R accepted";
    } catch (const riccati::ArgumentError& e) {
        EXPECT_EQ(e.message(), "R matrix must be nonsingular in continuous-time case.");
    }
}

TEST(Care, CrossWeightEqualsTheShiftedProblem) {
    // With S, the equation is the one of A - B R^-1 S' and Q - S R^-1 S', and the gain gains
    // R^-1 S'.
    const arma::mat A = riccati_test::shear_state_matrix(3), B = riccati_test::shear_input_matrix(3);
    const arma::mat Q = 4 * arma::eye(6, 6);
    const arma::mat R = {{2, 0.3}, {0.3, 1}};
    arma::mat S(6, 2, arma::fill::zeros);
    S(1, 0) = 0.4;
    S(4, 1) = -0.7;
    Options withS;
    withS.R = R;
    withS.S = S;
    const Result r = riccati::care(A, B, Q, withS);
    Options plain;
    plain.R = R;
    const Result shifted = riccati::care(A - B * arma::solve(R, S.t()), B, Q - S * arma::solve(R, S.t()), plain);
    EXPECT_NEAR_TOL(r.X, shifted.X, Tolerance{1e-11, 1e-13});
    EXPECT_NEAR_TOL(r.G, arma::mat(shifted.G + arma::solve(R, S.t())), Tolerance{1e-11, 1e-13});
    EXPECT_LT(r.RR, 1e-13);
}

TEST(Care, AgreesWithLapackOrderedSchurForms) {
    const arma::mat A = riccati_test::shear_state_matrix(5), B = riccati_test::shear_input_matrix(5);
    const arma::uword n = 10;
    arma::mat Q(n, n, arma::fill::zeros);
    Q.submat(5, 5, 9, 9).eye();
    const Result ham = riccati::care(A, B, Q);

    // Hamiltonian, reordered by LAPACK's ztrsen.
    arma::mat H(2 * n, 2 * n);
    H.submat(0, 0, n - 1, n - 1) = A;
    H.submat(0, n, n - 1, 2 * n - 1) = -B * B.t();
    H.submat(n, 0, 2 * n - 1, n - 1) = -Q;
    H.submat(n, n, 2 * n - 1, 2 * n - 1) = -A.t();
    arma::uword k = 0;
    const arma::cx_mat U = riccati_test::lapack_leading_schur_vectors(H, [](cx l) { return l.real() < 0; }, k);
    ASSERT_EQ(k, n);
    const arma::mat Xh = arma::real(arma::cx_mat(U.rows(n, 2 * n - 1) * arma::inv(U.rows(0, n - 1))));
    EXPECT_NEAR_TOL(ham.X, Xh, Tolerance{1e-10, 1e-12});

    // Compressed extended pencil with E, reordered by LAPACK's own QZ ordering.
    const arma::mat E = arma::eye(n, n) + 0.05 * arma::diagmat(arma::linspace(0, 1, n));
    Options o;
    o.E = E;
    const Result pen = riccati::care(A, B, Q, o);
    const arma::uword m = 2, N = 2 * n;
    arma::mat M(N + m, N + m, arma::fill::zeros), NN(N, N, arma::fill::zeros);
    M.submat(0, 0, n - 1, n - 1) = A;
    M.submat(0, N, n - 1, N + m - 1) = B;
    M.submat(n, 0, N - 1, n - 1) = -Q;
    M.submat(n, n, N - 1, N - 1) = -A.t();
    M.submat(N, n, N + m - 1, N - 1) = B.t();
    M.submat(N, N, N + m - 1, N + m - 1).eye();
    NN.submat(0, 0, n - 1, n - 1) = E;
    NN.submat(n, n, N - 1, N - 1) = E.t();
    arma::mat Q1, R1;
    arma::qr(Q1, R1, arma::mat(M.cols(N, N + m - 1)));
    const arma::mat W = Q1.cols(m, N + m - 1);  // any basis of the complement spans the same pencil
    arma::cx_mat AA, BB, Ql, Z;
    ASSERT_TRUE(arma::qz(AA, BB, Ql, Z, riccati_test::complex(W.t() * M.cols(0, N - 1)), riccati_test::complex(W.rows(0, N - 1).t() * NN), "lhp"));
    const arma::cx_mat X1 = arma::cx_mat(E, arma::zeros(n, n)) * Z.submat(0, 0, n - 1, n - 1);
    const arma::mat Xp = arma::real(arma::cx_mat(Z.submat(n, 0, N - 1, n - 1) * arma::inv(X1)));
    EXPECT_NEAR_TOL(pen.X, Xp, Tolerance{1e-10, 1e-12});
}

TEST(Care, FailuresRaiseOrReportTheirCodes) {
    // A damped controllable mode beside an undamped mode that no input reaches: the Hamiltonian
    // has eigenvalues on the imaginary axis.
    const arma::mat A = beside_unreached_mode(1, 0), B = first_mode_input();
    const arma::mat Q = arma::diagmat(arma::vec{1, 1, 0, 0});
    const struct {
        const char* what;
        arma::mat A, B, Q;
        int code;
        const char* message;
    } cases[] = {
        {"uncontrollable undamped mode", A, B, Q, -1, "Cannot order eigenvalues; spectrum too near imaginary axis."},
        {"uncontrollable integrator", scalar(0), scalar(0), scalar(1), -1,
         "Cannot order eigenvalues; spectrum too near imaginary axis."},
        {"unweighted unstable mode that no input reaches", scalar(1), scalar(0), scalar(0), -2,
         "X = X2/X1 with X1 singular; solution is not finite."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            riccati::care(c.A, c.B, c.Q);
            ADD_FAILURE() << "no error raised";
        } catch (const riccati::SolveError& e) {
            EXPECT_EQ(e.message(), c.message);
            EXPECT_EQ(e.code(), c.code);
        }
        // Implicit mode stops before X2/X1 is formed, so only the ordering failure reaches it.
        for (const char* text : {"R", "e", c.code == -1 ? "implicit" : "report"}) {
            Options report;
            riccati::apply_option_text(report, text);
            const Result r = riccati::care(c.A, c.B, c.Q, report);
            EXPECT_EQ(r.RR, c.code) << text;
            EXPECT_EQ(r.report_code, c.code);
            EXPECT_TRUE(r.X.is_empty() && r.L.is_empty() && r.G.is_empty() && r.X1.is_empty());
        }
    }
}

TEST(Care, NearlyUndampedWeightedModeWarnsAndStillSolves) {
    // A mode of 100 rad/s with damping 1e-8 that no input reaches but Q weights lightly: its two
    // Hamiltonian eigenvalues lie 1e-8 either side of the axis, so the computed stable subspace
    // loses some of its symmetry. The solver warns once and returns the solution.
    const arma::mat A = beside_unreached_mode(1e4, 1e-8), B = first_mode_input();
    const arma::mat Q = arma::diagmat(arma::vec{1, 1, 1e-6, 1e-6});
    platform::ConsoleCapture console;
    const Result r = riccati::care(A, B, Q);
    ASSERT_EQ(console.lines().size(), 1u);
    EXPECT_NE(console.lines()[0].find("Solution may be inaccurate due to poor scaling or eigenvalues too near imag. axis."),
              std::string::npos);
    ASSERT_EQ(r.X.n_rows, 4u);
    EXPECT_LT(r.RR, 1e-9);
    EXPECT_LT(arma::real(arma::eig_gen(A - B * r.G)).max(), 0.0);
}

TEST(Care, ImplicitModeAndRequestedOutputs) {
    const arma::mat A = riccati_test::shear_state_matrix(3), B = riccati_test::shear_input_matrix(3);
    const arma::mat Q = arma::eye(6, 6);
    Options o;
    o.R = arma::mat(arma::diagmat(arma::vec{1e-3, 10}));  // unbalanced weights: the scale is not 1
    const Result full = riccati::care(A, B, Q, o);

    Options implicit = o;
    riccati::apply_option_text(implicit, "i");
    EXPECT_TRUE(implicit.report && implicit.implicit);
    const Result imp = riccati::care(A, B, Q, implicit);
    ASSERT_TRUE(imp.implicit);
    EXPECT_EQ(imp.RR, 0.0);
    EXPECT_TRUE(imp.X.is_empty() && imp.G.is_empty());
    const arma::mat fromBasis = arma::real(arma::cx_mat(imp.X2 * arma::inv(imp.X1)));
    EXPECT_NEAR_TOL(arma::mat((fromBasis + fromBasis.t()) / 2), full.X, Tolerance{1e-11, 1e-13});
    EXPECT_NEAR_TOL(arma::cx_mat(imp.L), arma::cx_mat(full.L), Tolerance{1e-12, 1e-14});

    for (int outputs : {1, 2, 3}) {
        Options fewer = o;
        fewer.outputs = outputs;
        const Result r = riccati::care(A, B, Q, fewer);
        EXPECT_NEAR_TOL(r.X, full.X, Tolerance{0, 0});
        EXPECT_EQ(r.G.is_empty(), outputs < 3) << outputs;
        EXPECT_TRUE(std::isnan(r.RR)) << outputs;
    }
}

TEST(Care, ArgumentChecksComeBeforeAnyWork) {
    const arma::mat A = arma::eye(2, 2), B = arma::ones(2, 1), Q = arma::eye(2, 2);
    auto message = [&](const arma::mat& a, const arma::mat& b, const arma::mat& q, Options o) {
        o.report = true;  // argument errors are raised in report mode too
        try {
            riccati::care(a, b, q, o);
        } catch (const riccati::ArgumentError& e) {
            return e.message();
        }
        return std::string("(no error)");
    };
    Options badR, badS, badE, singE;
    badR.R = arma::eye(2, 2);
    badS.S = arma::ones(1, 2);
    badE.E = arma::eye(3, 3);
    singE.E = arma::mat{{1, 2}, {2, 4}};
    const arma::mat asymQ = {{1, 1e-10}, {0, 1}};
    const arma::mat nearlySymQ = {{1, 1e-15}, {0, 1}};
    EXPECT_EQ(message(arma::ones(2, 3), B, Q, {}), "The A matrix must be square");
    EXPECT_EQ(message(A, arma::ones(3, 1), Q, {}), "The A and B matrices must have the same number of rows.");
    EXPECT_EQ(message(arma::mat(), arma::mat(), Q, {}), "A and B matrices cannot be empty.");
    EXPECT_EQ(message(A, B, arma::eye(3, 3), {}), "A and Q must be the same size.");
    EXPECT_EQ(message(A, B, asymQ, {}), "Q must be symmetric.");
    EXPECT_EQ(message(A, B, nearlySymQ, {}), "(no error)");
    EXPECT_EQ(message(A, B, Q, badR), "Order of R matrix must = number of columns of B matrix.");
    EXPECT_EQ(message(A, B, Q, badS), "S and B must be the same size.");
    EXPECT_EQ(message(A, B, Q, badE), "E and A must be the same size.");
    EXPECT_EQ(message(A, B, Q, singE), "E must be nonsingular.");
    Options zeroWeight;
    zeroWeight.R = scalar(0);
    EXPECT_EQ(message(A, B, Q, zeroWeight), "R matrix must be nonsingular in continuous-time case.");
}

}  // namespace
