// care and dare held against the standard test problems of the Riccati equations: correct
// digits against a solution refined in quadruple precision, no fewer than an independent
// balanced Schur solver reaches (to one digit, capped at twelve) unless the answer comes with
// its warning; no silent answer where there is no stabilising solution; the acceptance gates
// of the doubling answers.
#include "platform/core/console.hpp"
#include "riccati/doubling.hpp"
#include "riccati/riccati.hpp"
#include "riccati/solver_steps.hpp"
#include "riccati_collections.hpp"
#include "riccati_independent.hpp"
#include "riccati_fixtures.hpp"
#include "tolerance.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numbers>

namespace {

using riccati::Options;
using riccati::Result;
using riccati_test::Benchmark;
using testing_support::Tolerance;

const char* method_name(Result::Method m) {
    switch (m) {
        case Result::Method::hamiltonian: return "Hamiltonian";
        case Result::Method::pencil: return "pencil";
        case Result::Method::symplectic: return "symplectic";
        case Result::Method::doubling: return "doubling";
    }
    return "?";
}

struct Solved {
    Result result;
    bool warned = false;
};

Solved solve(const Benchmark& b, Options options) {
    options.R = b.R;
    const platform::ConsoleCapture console;
    Solved s;
    s.result = b.discrete ? riccati::dare(b.A, b.B, b.Q, options) : riccati::care(b.A, b.B, b.Q, options);
    s.warned = !console.lines().empty();
    return s;
}

std::vector<Benchmark> all_problems() {
    std::vector<Benchmark> all = riccati_test::continuous_collection();
    for (Benchmark& b : riccati_test::discrete_collection()) all.push_back(std::move(b));
    all.push_back(riccati_test::random_system(80, 3, false));
    all.push_back(riccati_test::random_system(80, 3, true));
    return all;
}

TEST(Collections, ClosedFormsAndTheReferenceAgree) {
    // The closed forms solve their equations (the quadruple-precision Newton refinement leaves
    // them where they are), which holds the problems' definitions and the reference together.
    for (const Benchmark& b : all_problems()) {
        if (b.closed_form.is_empty()) continue;
        SCOPED_TRACE(b.name);
        const riccati_test::Reference ref = riccati_test::refine(b, b.closed_form);
        ASSERT_TRUE(ref.converged) << "residual " << ref.residual;
        EXPECT_NEAR_TOL(ref.X, b.closed_form, Tolerance{1e-14, 1e-14 * arma::abs(b.closed_form).max()});
    }
}

TEST(Collections, IntegratorChainClosesOnTheButterworthPoles) {
    // x^(n) = u with q = x1^2: the closed loop's poles are the left half-plane roots of
    // s^2n = (-1)^(n+1), exp(i pi (2k + n - 1) / 2n), k = 1..n.
    const std::vector<Benchmark> all = riccati_test::continuous_collection();
    const auto chain = std::find_if(all.begin(), all.end(), [](const Benchmark& c) { return c.name == "integrator chain (n 8)"; });
    ASSERT_NE(chain, all.end());
    const Benchmark& b = *chain;
    const arma::uword n = b.A.n_rows;
    arma::cx_vec poles(n);
    for (arma::uword k = 1; k <= n; ++k)
        poles(k - 1) = std::polar(1.0, std::numbers::pi * double(2 * k + n - 1) / double(2 * n));
    const Solved s = solve(b, {});
    EXPECT_FALSE(s.warned);
    EXPECT_TRUE(riccati_test::same_multiset(s.result.L, poles, 1e-10));
}

namespace {

// The table's row of one problem: case, method taken, correct digits of care/dare against the
// refined reference and of the best independent Schur solver (capped at 12). Where an answer has
// a digit less than that, it must come with the warning; where there is no stabilising
// solution, care and dare refuse (code -1 in report mode) or warn.
void hold_digits(const Benchmark& b) {
    Options report;
    riccati::apply_option_text(report, "report");
    SCOPED_TRACE(b.name);
    const Solved s = solve(b, report);
    const Result& r = s.result;
    if (b.no_stabilising) {
        EXPECT_TRUE(r.report_code == -1 || s.warned) << "answered in silence";
        EXPECT_EQ(s.warned, r.warned);
        return;
    }
    ASSERT_EQ(r.report_code, 0);

    const riccati_test::Reference ref = riccati_test::refine(b, b.closed_form.is_empty() ? r.X : b.closed_form);
    ASSERT_TRUE(ref.converged) << "residual " << ref.residual;
    // The reference is the stabilising solution.
    const arma::mat K = b.discrete ? arma::mat(arma::solve(b.R + b.B.t() * ref.X * b.B, b.B.t() * ref.X * b.A))
                                   : arma::mat(arma::solve(b.R, b.B.t() * ref.X));
    const arma::cx_vec closed = arma::eig_gen(b.A - b.B * K);
    EXPECT_TRUE(b.discrete ? arma::abs(closed).max() < 1 : arma::real(closed).max() < 0);

    const double level = riccati_test::independent_digits(b, ref.X);
    const double digits = riccati_test::correct_digits(r.X, ref.X);
    testing::Test::RecordProperty(b.name, testing::PrintToString(digits) + " digits by " + method_name(r.method) +
                                              ", independent " + testing::PrintToString(level));
    EXPECT_TRUE(digits >= level - 1 || s.warned)
        << method_name(r.method) << ": " << digits << " digits, the independent solver " << level;
    EXPECT_EQ(s.warned, r.warned);
    // The error estimate speaks for the digits: within two orders of the true error.
    if (!s.warned && digits < 15) {
        EXPECT_GT(r.error_estimate, 1e-2 * std::pow(10.0, -digits));
    }
}

// The collections as published (data/README.md).
std::vector<Benchmark> published() { return riccati_test::published_collection(RICCATI_DATA_DIR); }

}  // namespace

TEST(Collections, DigitsNoFewerThanABalancedSchurSolverOrAWarning) {
    for (const Benchmark& b : all_problems()) hold_digits(b);
}

TEST(Collections, PublishedDataHoldEveryProblemWithItsShapes) {
    const std::vector<Benchmark> all = published();
    struct Shape {
        const char* name;
        arma::uword n, m;
        bool discrete, generalized;
    };
    const Shape shapes[] = {
        {"carex_01", 2, 1, false, false},  {"carex_06", 30, 3, false, false}, {"carex_19", 60, 2, false, false},
        {"carex_20", 421, 211, false, false}, {"darex_15", 100, 1, true, false}, {"dare_reported_1", 3, 1, true, false},
        {"gcare_random_1", 3, 2, false, true}, {"gdare_3", 8, 2, true, true},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        const auto it = std::find_if(all.begin(), all.end(), [&](const Benchmark& b) { return b.name == shape.name; });
        ASSERT_NE(it, all.end());
        EXPECT_EQ(it->A.n_rows, shape.n);
        EXPECT_EQ(it->B.n_cols, shape.m);
        EXPECT_EQ(it->discrete, shape.discrete);
        EXPECT_EQ(!it->S.is_empty() || !it->E.is_empty(), shape.generalized);
    }
    // Every folder read whole: each matrix of the shape its equation needs.
    EXPECT_EQ(all.size(), 20u + 15u + 7u);
    for (const Benchmark& b : all) {
        SCOPED_TRACE(b.name);
        const arma::uword n = b.A.n_rows, m = b.B.n_cols;
        EXPECT_GT(n, 0u);
        EXPECT_TRUE(b.A.is_square() && b.B.n_rows == n && b.Q.n_rows == n && b.Q.n_cols == n);
        EXPECT_TRUE(b.R.n_rows == m && b.R.n_cols == m);
        EXPECT_TRUE(b.S.is_empty() || (b.S.n_rows == n && b.S.n_cols == m));
        EXPECT_TRUE(b.E.is_empty() || (b.E.n_rows == n && b.E.n_cols == n));
    }
}

TEST(Collections, PublishedProblemsKeepTheirDigitsOrWarn) {
    for (const Benchmark& b : published())
        if (b.S.is_empty() && b.E.is_empty() && b.name != "carex_20") hold_digits(b);
}

TEST(Collections, PublishedGeneralizedProblemsSolveTheirEquationsWithAStableClosedLoop) {
    // No closed form and no independent solver for E and S here: the residual of the equation
    // relative to the sizes of its terms, a symmetric X and the closed-loop pencil (A - B G, E)
    // inside the stability region stand for them, unless the answer comes with the warning.
    for (const Benchmark& b : published()) {
        if (b.S.is_empty() && b.E.is_empty()) continue;
        SCOPED_TRACE(b.name);
        Options o;
        o.R = b.R;
        if (!b.S.is_empty()) o.S = b.S;
        if (!b.E.is_empty()) o.E = b.E;
        const arma::mat E = b.E.is_empty() ? arma::eye(arma::size(b.A)) : b.E;
        const arma::mat S = b.S.is_empty() ? arma::zeros(arma::size(b.B)) : b.S;
        const platform::ConsoleCapture console;
        const Result r = b.discrete ? riccati::dare(b.A, b.B, b.Q, o) : riccati::care(b.A, b.B, b.Q, o);
        if (!console.lines().empty()) continue;  // warned: the answer claims nothing more
        const arma::mat& X = r.X;
        EXPECT_LT(arma::norm(X - X.t(), "fro"), 1e-12 * arma::norm(X, "fro"));
        arma::mat residual, G;
        double terms = 0;
        if (b.discrete) {
            const arma::mat AtXB = b.A.t() * X * b.B + S;
            G = arma::solve(b.B.t() * X * b.B + b.R, AtXB.t());
            const arma::mat AtXA = b.A.t() * X * b.A, EtXE = E.t() * X * E, cross = AtXB * G;
            residual = AtXA - EtXE - cross + b.Q;
            terms = arma::norm(AtXA, "fro") + arma::norm(EtXE, "fro") + arma::norm(cross, "fro") + arma::norm(b.Q, "fro");
        } else {
            const arma::mat EtXB = E.t() * X * b.B + S;
            G = arma::solve(b.R, EtXB.t());
            const arma::mat AtXE = b.A.t() * X * E, cross = EtXB * G;
            residual = AtXE + AtXE.t() - cross + b.Q;
            terms = 2 * arma::norm(AtXE, "fro") + arma::norm(cross, "fro") + arma::norm(b.Q, "fro");
        }
        EXPECT_LT(arma::norm(residual, "fro"), 1e-10 * terms);
        arma::cx_vec closed;
        ASSERT_TRUE(arma::eig_pair(closed, arma::mat(b.A - b.B * G), E));
        EXPECT_TRUE(b.discrete ? arma::abs(closed).max() < 1 : arma::real(closed).max() < 0);
    }
}

TEST(Collections, AnswersWithinADigitStandAsComputedAndOthersAreRefined) {
    // An answer of the problem as given whose Newton correction is at most kept_estimate comes
    // back bit for bit as it was computed (the runs' designs rely on it); one further off, or one
    // computed in the balanced state, is refined towards the solution. The closed forms of
    // CAREX 1.1 and 1.2 are the solutions; X is moved off them by a symmetric perturbation.
    using riccati::detail::judged;
    using riccati::detail::kept_estimate;
    for (const Benchmark& b : riccati_test::continuous_collection()) {
        if (b.name != "CAREX 1.1" && b.name != "CAREX 1.2") continue;
        Options o;
        o.R = b.R;
        const riccati::detail::Problem p = riccati::detail::prepare(b.A, b.B, b.Q, o);
        const arma::mat P = arma::mat{{1, 0.5}, {0.5, -1}} * arma::norm(b.closed_form, "fro");
        const struct {
            double size;
            bool balanced, kept;
        } cases[] = {{0, false, true}, {1e-13, false, true}, {1e-13, true, false}, {1e-8, false, false}, {1e-6, false, false}};
        for (const auto& c : cases) {
            SCOPED_TRACE(b.name + " off by " + std::to_string(c.size) + (c.balanced ? ", balanced" : ""));
            Result r;
            r.method = Result::Method::hamiltonian;
            r.X = b.closed_form + c.size * P;
            const arma::mat given = r.X;
            const riccati::detail::Attempt a = judged(r, b.A, b.B, p, false, c.balanced);
            EXPECT_FALSE(a.short_of_digits);
            const double error = arma::norm(a.result.X - b.closed_form, "fro") / arma::norm(b.closed_form, "fro");
            if (c.kept) {
                EXPECT_TRUE(arma::all(arma::vectorise(a.result.X == given)));
                EXPECT_LE(a.result.error_estimate, kept_estimate);
            } else if (c.size > 0) {
                EXPECT_FALSE(arma::all(arma::vectorise(a.result.X == given)));
                EXPECT_LT(error, std::max(1e-14, 0.1 * c.size));
            }
        }
    }
}

TEST(Collections, AnswersShortOfWhatTheDataAllowAreRefinedThoughWithinNineDigits) {
    // CAREX 2.3 at eps 1e6 is well conditioned (its solution carries about fifteen digits) while
    // its Hamiltonian's Schur vectors lose four: an answer off by 1e-11 is within kept_estimate
    // but a hundred times what the data allow, and must not stand as computed. One off by 1e-13
    // is within accurate_estimate and stands.
    using riccati::detail::judged;
    const std::vector<Benchmark> all = riccati_test::continuous_collection();
    const auto it = std::find_if(all.begin(), all.end(), [](const Benchmark& c) { return c.name == "CAREX 2.3 (eps 1e6)"; });
    ASSERT_NE(it, all.end());
    const Benchmark& b = *it;
    Options o;
    o.R = b.R;
    const riccati::detail::Problem p = riccati::detail::prepare(b.A, b.B, b.Q, o);
    const riccati::detail::NewtonCorrection newton(b.A, b.B, p, b.closed_form, false);
    ASSERT_TRUE(newton.ok());
    EXPECT_LT(newton.attainable(), 1e-12);
    const arma::mat P = arma::mat{{1, 0.5}, {0.5, -1}} * arma::norm(b.closed_form, "fro");
    for (const double size : {1e-11, 1e-13}) {
        SCOPED_TRACE(size);
        Result r;
        r.method = Result::Method::hamiltonian;
        r.X = b.closed_form + size * P;
        const riccati::detail::Attempt a = judged(r, b.A, b.B, p, false, false);
        const bool unchanged = arma::all(arma::vectorise(a.result.X == r.X));
        const double error = arma::norm(a.result.X - b.closed_form, "fro") / arma::norm(b.closed_form, "fro");
        if (size > riccati::detail::accurate_estimate) {
            EXPECT_FALSE(unchanged);
            EXPECT_LT(error, 1e-13);
        } else {
            EXPECT_TRUE(unchanged);
        }
        EXPECT_FALSE(a.short_of_digits);
    }
}

TEST(Collections, WhereNoEstimateVouchesThePencilAsGivenKeepsItsDigits) {
    // The order-4 problem of CAREX 2.7's kind: R = 4e-12 makes the Hamiltonian's blocks six
    // orders apart and the residual's terms cancel by thirteen, so every Newton estimate is
    // above 1e-4 whatever the answer's digits. The answer is warned of, and it is the pencil's
    // of the problem as given (with the input scaled so that R is of unit size): within a digit
    // of the independent solvers, not the fewer digits of the Hamiltonian or of a balanced
    // state that a smaller estimate would pick.
    const std::vector<Benchmark> all = riccati_test::continuous_collection();
    const auto it = std::find_if(all.begin(), all.end(), [](const Benchmark& c) { return c.name.rfind("order 4", 0) == 0; });
    ASSERT_NE(it, all.end());
    const Benchmark& b = *it;
    Options report;
    riccati::apply_option_text(report, "report");
    const Solved s = solve(b, report);
    ASSERT_EQ(s.result.report_code, 0);
    EXPECT_TRUE(s.warned);
    EXPECT_EQ(s.result.method, Result::Method::pencil);
    const riccati_test::Reference ref = riccati_test::refine(b, s.result.X);
    ASSERT_TRUE(ref.converged);
    const double level = riccati_test::independent_digits(b, ref.X);
    EXPECT_GE(level, 9.0);
    EXPECT_GE(riccati_test::correct_digits(s.result.X, ref.X), level - 1);
}

TEST(Collections, StateScaledOverTwelveOrdersLosesNoDigits) {
    // The balancing undoes a scaling of the state exactly: in the state x = D^-1 x0 the solution
    // is D X0 D and the gain G0 D, to the digits of the unscaled solve.
    const arma::mat A0 = {{0, 1, 0, 0}, {-4, -0.02, 1, 0}, {0, 0, 0, 1}, {1, 0, -9, -0.03}};
    const arma::mat B0 = riccati_test::column({0, 1, 0, 0.5});
    const arma::vec d = {1e-6, 1e-3, 1e3, 1e6};
    const Result plain = riccati::care(A0, B0, arma::eye(4, 4));
    const Result scaled = riccati::care(arma::diagmat(1 / d) * A0 * arma::diagmat(d), arma::diagmat(1 / d) * B0, arma::diagmat(d % d));
    const arma::mat expected = arma::diagmat(d) * plain.X * arma::diagmat(d);
    EXPECT_GE(riccati_test::correct_digits(arma::diagmat(1 / d) * scaled.X * arma::diagmat(1 / d), plain.X), 12.0);
    EXPECT_NEAR_TOL(scaled.G, arma::mat(plain.G * arma::diagmat(d)), Tolerance{1e-11, 0});
    EXPECT_GE(riccati_test::correct_digits(scaled.X, expected), 12.0);
}

// ---------------------------------------------------------------------------------------
// The doubling's acceptance gates
// ---------------------------------------------------------------------------------------

// A 40-storey chain and its stabilising solution; a symmetric perturbation of relative size
// `size`.
struct Gated {
    riccati_test::Chain c{riccati_test::shear_state_matrix(40, 1, 3.4, 0.3), riccati_test::shear_input_matrix(40)};
    arma::mat Q = riccati_test::velocity_weight(40), R = arma::eye(2, 2);
    arma::mat perturbed(const arma::mat& X, double size) const {
        arma::arma_rng::set_seed(3);
        arma::mat P = arma::randn(X.n_rows, X.n_cols);
        P = P + P.t();
        return X + (size * arma::norm(X, "fro") / arma::norm(P, "fro")) * P;
    }
};

TEST(Collections, DoublingGatesRefuseAnswersShortOfTheSolution) {
    const Gated g;
    for (const bool discrete : {false, true}) {
        SCOPED_TRACE(discrete ? "dare" : "care");
        const auto dt = riccati_test::discretise(g.c.A, g.c.B, 0.02);
        const arma::mat& A = discrete ? dt.Phi : g.c.A;
        const arma::mat& B = discrete ? dt.Gamma : g.c.B;
        Options o;
        o.R = g.R;
        Result exact = discrete ? riccati::detail::dare_by_schur(A, B, g.Q, o) : riccati::detail::care_by_schur(A, B, g.Q, o);
        // The Schur answer may stand as computed with nine digits; refined, it is the solution
        // to the rounding floor that a refined doubling answer must reach.
        exact.X = riccati::detail::refine(A, B, riccati::detail::prepare(A, B, g.Q, o), exact.X, discrete,
                                          riccati::detail::refinement_steps)
                      .X;
        const auto vouched = [&](double size) {
            return riccati::detail::vouched(A, B, g.Q, g.R, g.perturbed(exact.X, size), 1, discrete);
        };
        // The doubling's own gate: a residual of 1e-8 of the equation's terms. An answer off by
        // 1e-6 fails it; one off by 1e-10 passes.
        const auto far = vouched(1e-6);
        EXPECT_FALSE(far.has_value());
        const auto near = vouched(1e-10);
        ASSERT_TRUE(near.has_value());
        EXPECT_LT(near->backward, 1e-8);

        // care's and dare's gates on a doubling answer: a residual of 1e-10 of the terms, then
        // Newton's refinement down to the rounding floor, whose X they answer with.
        const riccati::detail::Problem p = riccati::detail::prepare(A, B, g.Q, o);
        using Refusal = riccati::detail::DoublingVerdict::Refusal;
        const auto verdict = [&](double size) {
            std::optional<riccati::DoublingResult> d = vouched(size);
            EXPECT_TRUE(d.has_value());
            return riccati::detail::judge_doubling(A, B, p, o, discrete, std::move(*d));
        };
        const auto residual_short = verdict(3e-9);
        ASSERT_TRUE(vouched(3e-9)->backward > 1e-10 && vouched(3e-9)->backward < 1e-7);
        EXPECT_EQ(residual_short.refusal, Refusal::residual);
        EXPECT_FALSE(residual_short.answer.has_value());
        const auto refined = verdict(1e-11);
        ASSERT_LT(vouched(1e-11)->backward, 1e-10);
        EXPECT_EQ(refined.refusal, Refusal::none);
        ASSERT_TRUE(refined.answer.has_value());
        EXPECT_LT(arma::norm(refined.answer->X - exact.X, "fro") / arma::norm(exact.X, "fro"), 1e-12);
        EXPECT_LT(refined.answer->error_estimate, 1e-12);
        const auto taken = verdict(0);
        EXPECT_EQ(taken.refusal, Refusal::none);
        ASSERT_TRUE(taken.answer.has_value());
        EXPECT_EQ(taken.answer->method, Result::Method::doubling);
        EXPECT_LT(taken.answer->error_estimate, 1e-12);
    }
}

TEST(Collections, RunGainsMoveOnlyWithinTheAccuracyOfTheSchurAnswer) {
    // The control design of a run (heavy, stiff storeys, the Hamiltonian with a diagonal R):
    // care's gain (the Schur method's own where its estimate is within a digit of twelve, else
    // refined or balanced) differs from the Schur method's on the problem as given (the implicit
    // basis is that, unbalanced and unrefined) by less than 1e-9 of the gain's range, and is no
    // further than it from the solution refined in quadruple precision.
    for (const arma::uword storeys : {3u, 12u, 30u}) {
        SCOPED_TRACE(storeys);
        const arma::mat A = riccati_test::shear_state_matrix(storeys, 1000, 3.4e6, 1e4);
        const arma::mat B = riccati_test::shear_input_matrix(storeys, 1000);
        const arma::mat Q = riccati_test::velocity_weight(storeys) * 4e6;
        Options o;
        o.R = arma::eye(2, 2);
        o.outputs = 3;
        const Result answer = riccati::care(A, B, Q, o);
        Options implicit = o;
        riccati::apply_option_text(implicit, "i");
        const Result basis = riccati::care(A, B, Q, implicit);
        const arma::mat Y = arma::real(arma::cx_mat(basis.X2 * arma::inv(basis.X1)));
        const arma::mat plain = 0.5 * (Y + Y.t());
        const arma::mat plain_gain = arma::solve(*o.R, B.t() * plain);
        const double range = arma::abs(answer.G).max();
        EXPECT_LT(arma::abs(answer.G - plain_gain).max(), 1e-9 * range);
        Benchmark problem = riccati_test::named("run", false);
        problem.A = A;
        problem.B = B;
        problem.Q = Q;
        problem.R = *o.R;
        const riccati_test::Reference ref = riccati_test::refine(problem, answer.X);
        ASSERT_TRUE(ref.converged);
        EXPECT_GE(riccati_test::correct_digits(answer.X, ref.X) + 0.3, riccati_test::correct_digits(plain, ref.X));
    }
}

// The sampled modal control designs of two runs, as the run hands them to dare: the default
// building under control (four modes) and 999 storeys with a damper on every storey. The
// modes sit close to the unit circle, the input is of the size 1e-10 and the weights 1e11,
// so the answer of the problem as given carries only seven to ten digits; the run's gain,
// and with it every figure of the controlled response, must carry what the data allow.
Benchmark sampled_design(const char* name, arma::mat Phi, arma::mat Gamma, arma::mat Q, arma::mat R) {
    Benchmark b = riccati_test::named(name, true);
    b.A = std::move(Phi);
    b.B = std::move(Gamma);
    b.Q = std::move(Q);
    b.R = std::move(R);
    return b;
}

TEST(Collections, SampledModalDesignsOfRunsCarryTheDigitsTheDataAllow) {
    const Benchmark designs[] = {
        sampled_design("default building under control",
                       arma::mat({{0x1.fb7f79050ff88p-1, 0, 0, 0, -0x1.03b4fb386eeabp-3, 0, 0, 0},
                            {0, 0x1.e360469f4a683p-1, 0, 0, 0, -0x1.35051cdd3344fp-2, 0, 0},
                            {0, 0, 0x1.b71b36ce8019cp-1, 0, 0, 0, -0x1.d44476b5ca1fcp-2, 0},
                            {0, 0, 0, 0x1.7b4f61b334ca9p-1, 0, 0, 0, -0x1.2ccd129f5f2cep-1},
                            {0x1.03b4fb386eeabp-3, 0, 0, 0, 0x1.fb7f79050ff88p-1, 0, 0, 0},
                            {0, 0x1.35051cdd3344fp-2, 0, 0, 0, 0x1.e360469f4a683p-1, 0, 0},
                            {0, 0, 0x1.d44476b5ca1fcp-2, 0, 0, 0, 0x1.b71b36ce8019cp-1, 0},
                            {0, 0, 0, 0x1.2ccd129f5f2cep-1, 0, 0, 0, 0x1.7b4f61b334ca9p-1}}),
                       arma::mat({{-0x1.8be9cf78910f8p-33, -0x1.8be9cf78910f8p-33, -0x1.8be9cf78910f8p-33},
                            {0x1.5761a7ca9cec0p-30, 0x1.5761a7ca9cec0p-30, 0x1.5761a7ca9cec0p-30},
                            {0x1.e3866e627ab70p-28, 0x1.e3866e627ab70p-28, 0x1.e3866e627ab70p-28},
                            {0x1.683ed793d3194p-27, 0x1.683ed793d3194p-27, 0x1.683ed793d3194p-27},
                            {-0x1.93b726c305effp-26, -0x1.93b726c305effp-26, -0x1.93b726c305effp-26},
                            {-0x1.af133ccf0ffbcp-24, -0x1.af133ccf0ffbcp-24, -0x1.af133ccf0ffbcp-24},
                            {-0x1.459c8538b4d31p-23, -0x1.459c8538b4d31p-23, -0x1.459c8538b4d31p-23},
                            {-0x1.2e6c264b5db2fp-23, -0x1.2e6c264b5db2fp-23, -0x1.2e6c264b5db2fp-23}}),
                       arma::mat({{0, 0, 0, 0, 0, 0, 0, 0},
                            {0, 0, 0, 0, 0, 0, 0, 0},
                            {0, 0, 0, 0, 0, 0, 0, 0},
                            {0, 0, 0, 0, 0, 0, 0, 0},
                            {0, 0, 0, 0, 0, 0, 0, 0},
                            {0, 0, 0, 0, 0, 0x1.b5df94ca97553p+33, 0, 0},
                            {0, 0, 0, 0, 0, 0, 0x1.a8be0297e8c7bp+36, 0},
                            {0, 0, 0, 0, 0, 0, 0, 0x1.48ecacbf6b216p+39}}),
                       arma::mat({{0x1.0000000000000p+0, 0, 0},
                            {0, 0x1.0000000000000p+0, 0},
                            {0, 0, 0x1.0000000000000p+0}})),
        sampled_design("999 storeys, a damper on every storey",
                       arma::mat({{0x1.ffffc6bafc8b1p-1, 0, 0, 0, -0x1.beafd05d14b62p-10, 0, 0, 0},
                            {0, 0x1.fffe3c794db2cp-1, 0, 0, 0, -0x1.330439f436a34p-8, 0, 0},
                            {0, 0, 0x1.fffb45ffc78b2p-1, 0, 0, 0, -0x1.f7ef5177870a9p-8, 0},
                            {0, 0, 0, 0x1.fff60022f074bp-1, 0, 0, 0, -0x1.728be7d23b337p-7},
                            {0x1.beafd05d14b62p-10, 0, 0, 0, 0x1.ffffc6bafc8b1p-1, 0, 0, 0},
                            {0, 0x1.330439f436a34p-8, 0, 0, 0, 0x1.fffe3c794db2cp-1, 0, 0},
                            {0, 0, 0x1.f7ef5177870a9p-8, 0, 0, 0, 0x1.fffb45ffc78b2p-1, 0},
                            {0, 0, 0, 0x1.728be7d23b337p-7, 0, 0, 0, 0x1.fff60022f074bp-1}}),
                       arma::mat({{-0x1.4c456adf0e6acp-45, -0x1.4c456adf0e6acp-45, -0x1.4c456adf0e6acp-45},
                            {-0x1.64f773ca1777ep-42, -0x1.64f773ca1777ep-42, -0x1.64f773ca1777ep-42},
                            {0x1.704e6ef6fbc7ap-41, 0x1.704e6ef6fbc7ap-41, 0x1.704e6ef6fbc7ap-41},
                            {0x1.e207a502a35aep-40, 0x1.e207a502a35aep-40, 0x1.e207a502a35aep-40},
                            {-0x1.17f04b74e7d9ep-36, -0x1.17f04b74e7d9ep-36, -0x1.17f04b74e7d9ep-36},
                            {-0x1.c67d06052dd4ep-35, -0x1.c67d06052dd4ep-35, -0x1.c67d06052dd4ep-35},
                            {0x1.198944936c0bfp-34, 0x1.198944936c0bfp-34, 0x1.198944936c0bfp-34},
                            {0x1.c34138c6e5b42p-34, 0x1.c34138c6e5b42p-34, 0x1.c34138c6e5b42p-34}}),
                       arma::mat({{0, 0, 0, 0, 0, 0, 0, 0},
                            {0, 0, 0, 0, 0, 0, 0, 0},
                            {0, 0, 0, 0, 0, 0, 0, 0},
                            {0, 0, 0, 0, 0, 0, 0, 0},
                            {0, 0, 0, 0, 0, 0, 0, 0},
                            {0, 0, 0, 0, 0, 0x1.c6bd07baa29c0p+34, 0, 0},
                            {0, 0, 0, 0, 0, 0, 0x1.83e0ab76ef660p+38, 0},
                            {0, 0, 0, 0, 0, 0, 0, 0x1.3069cad76c54bp+40}}),
                       arma::mat({{0x1.0000000000000p+0, 0, 0},
                            {0, 0x1.0000000000000p+0, 0},
                            {0, 0, 0x1.0000000000000p+0}})),
    };
    for (const Benchmark& b : designs) {
        SCOPED_TRACE(b.name);
        Options o;
        o.outputs = 3;
        const Solved s = solve(b, o);
        ASSERT_FALSE(s.result.X.is_empty());
        const riccati_test::Reference ref = riccati_test::refine(b, s.result.X);
        ASSERT_TRUE(ref.converged);
        const arma::mat gain = arma::solve(b.R + b.B.t() * ref.X * b.B, b.B.t() * ref.X * b.A);
        EXPECT_GE(riccati_test::correct_digits(s.result.X, ref.X), 11.0);
        EXPECT_GE(riccati_test::correct_digits(s.result.G, gain), 11.0);
        EXPECT_FALSE(s.warned);
    }
}

}  // namespace
