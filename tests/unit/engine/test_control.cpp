// Control locations, weighting and gains against hand-built matrices and closed forms.
#include "engine/control.hpp"
#include "platform/core/errors.hpp"
#include "riccati/riccati.hpp"
#include "tolerance.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace engine;
using testing_support::Tolerance;

namespace {

ControlLayout default_layout() {
    ControlLayout c;
    c.numsingle = 1;
    c.selfeq = 3;
    c.Esingle = {20};
    c.Eselfeq = arma::mat{{20, 19}, {19, 18}, {18, 17}};
    c.wr = {2, 3, 4, 5};
    c.modal = true;
    c.nummode = 4;
    c.wmod = {0, 1, 3, 5};
    c.weight = {1, 1, 1};
    c.numdefm = 3;
    c.eldefm = {20, 19, 18};
    return c;
}

ModeTable one_mode(double m_mod, double re, double im) {
    ModeTable t;
    t.N = 1;
    t.m_mod = arma::cx_rowvec{std::complex<double>(m_mod, 0)};
    t.re = {re};
    t.im = {im};
    t.omega_d = {std::abs(im)};
    t.lambda = arma::cx_rowvec{std::complex<double>(re, im)};
    t.Phi = arma::cx_mat(1, 1, arma::fill::ones);
    return t;
}

}  // namespace

TEST(ControlSetup, LocationsAndWeights) {
    const ControlSetup s = control_setup(default_layout(), 21, 20);  // one damper dof beyond the storeys
    ASSERT_EQ(s.nf, 4u);
    arma::mat expected(21, 4, arma::fill::zeros);
    expected(19, 0) = 1;
    expected(19, 1) = 1;
    expected(18, 1) = -1;
    expected(18, 2) = 1;
    expected(17, 2) = -1;
    expected(17, 3) = 1;
    expected(16, 3) = -1;
    EXPECT_NEAR_TOL(arma::mat(s.BL), expected);
    EXPECT_NEAR_TOL(s.R, arma::mat(arma::diagmat(arma::vec{2, 3, 4, 5})));
    // Modal formulation without element weighting: the modal weights replace the weights.
    EXPECT_NEAR_TOL(arma::mat(s.weight), arma::mat{{0, 1, 3, 5}});
    EXPECT_EQ(s.Dw.n_elem, 0u);
}

TEST(ControlSetup, PairOnOneNodeKeepsTheMinusOne) {
    ControlLayout c = default_layout();
    c.numsingle = 0;
    c.selfeq = 1;
    c.Eselfeq = arma::mat{{5, 5}};
    c.wr = {1};
    const ControlSetup s = control_setup(c, 20, 20);
    EXPECT_EQ(s.BL(4, 0), -1.0);
    EXPECT_EQ(arma::accu(arma::abs(arma::mat(s.BL))), 1.0);
}

TEST(ControlSetup, ElementWeightingAndBadNodes) {
    ControlLayout c = default_layout();
    c.defweight = true;
    c.weight = {2, 5, 7};
    const ControlSetup s = control_setup(c, 20, 20);
    arma::mat Dw(3, 20, arma::fill::zeros);
    Dw(0, 19) = Dw(1, 18) = Dw(2, 17) = 1;
    EXPECT_NEAR_TOL(arma::mat(s.Dw), Dw);
    EXPECT_NEAR_TOL(s.W, arma::mat(arma::diagmat(arma::vec{2, 5, 7})));

    struct Bad {
        const char* name;
        ControlLayout layout;
    };
    ControlLayout damper_node = default_layout();
    damper_node.Esingle = {21};  // a damper degree of freedom never carries a force
    ControlLayout short_weights = default_layout();
    short_weights.wr = {1, 1};
    ControlLayout zero_node = default_layout();
    zero_node.Eselfeq(1, 1) = 0;
    for (const Bad& b : {Bad{"damper node", damper_node}, Bad{"short wr", short_weights}, Bad{"node 0", zero_node}}) {
        SCOPED_TRACE(b.name);
        EXPECT_THROW(control_setup(b.layout, 21, 20), platform::UsageError);
    }
}

TEST(Weighting, ByFormulationAndKind) {
    // One mode with m_mod = 2 and omega_d = 3: reference factor 4 * 4 * 9 = 144.
    const ModeTable mode = one_mode(2, -0.5, 3);
    const arma::sp_mat D1 = arma::speye(1, 1);
    ControlSetup setup;
    setup.weight = {10};

    WeightingInputs modal{true, false, &mode, &D1, 1, 0.1, 0.02, 5e9};
    EXPECT_NEAR_TOL(state_weighting(modal, setup), arma::mat{{0, 0}, {0, 1440}});

    // Element weighting in the modal formulation: H = Dw D [a, -b] for a real unit shape.
    setup.Dw = arma::speye(1, 1);
    setup.W = arma::mat(1, 1, arma::fill::value(3.0));
    modal.defweight = true;
    const arma::rowvec H{-0.5, -3};
    EXPECT_NEAR_TOL(state_weighting(modal, setup), arma::mat(H.t() * 3.0 * H * (144 * 0.1)));

    // Conventional, three storeys: kappa = 144 scale_v, or scale_vel scale_v without modes.
    const arma::sp_mat D3 = difference_matrix(Dampers{}, 3);
    WeightingInputs conventional{false, false, &mode, &D3, 3, 0.1, 0.02, 5e9};
    arma::mat expected(6, 6, arma::fill::zeros);
    expected.submat(3, 3, 5, 5) = arma::eye(3, 3) * 144 * 0.02;
    EXPECT_NEAR_TOL(state_weighting(conventional, setup), expected);
    const ModeTable none;
    conventional.modes = &none;
    expected.submat(3, 3, 5, 5) = arma::eye(3, 3) * 5e9 * 0.02;
    EXPECT_NEAR_TOL(state_weighting(conventional, setup), expected);

    // Element weighting, conventional: elements 3 and 2 with weights 2 and 5.
    conventional.modes = &mode;
    conventional.defweight = true;
    setup.Dw = arma::sp_mat(2, 3);
    setup.Dw(0, 2) = setup.Dw(1, 1) = 1;
    setup.W = arma::diagmat(arma::vec{2, 5});
    const arma::rowvec h3{0, 0, 0, 0, -1, 1}, h2{0, 0, 0, -1, 1, 0};
    EXPECT_NEAR_TOL(state_weighting(conventional, setup), arma::mat((2 * h3.t() * h3 + 5 * h2.t() * h2) * 144 * 0.02));
}

TEST(Gains, FiniteTimeIntervalGain) {
    // Phi = diag(1, f), Gamma = [0; g], Q = diag(0, q), R = r:
    // G = (r + g^2 q)^-1 g q [0, f]; only the second state is fed back anyway.
    const double f = 0.9, g = 0.3, q = 4, r = 2;
    const arma::mat Phi{{1, 0}, {0, f}};
    const arma::mat Gamma(arma::vec{0, g});
    const arma::mat G = discrete_gain(Phi, Gamma, arma::diagmat(arma::vec{0, q}), arma::mat(1, 1, arma::fill::value(r)), false);
    EXPECT_NEAR_TOL(G, arma::mat{{0, g * q * f / (r + g * g * q)}});
    // Q = 0, R = I: no feedback at all.
    const arma::mat Z = discrete_gain(Phi, Gamma, arma::mat(2, 2, arma::fill::zeros), arma::eye(1, 1), false);
    EXPECT_EQ(arma::abs(Z).max(), 0.0);
    // Only the second half of the state is fed back, whatever the gain was.
    EXPECT_NEAR_TOL(velocity_feedback_only(arma::mat{{1, 2, 3, 4}, {5, 6, 7, 8}}), arma::mat{{0, 0, 3, 4}, {0, 0, 7, 8}});
}

TEST(Gains, ClosedLoopModes) {
    const double sigma = -0.4, omega = 5;
    const ClosedLoopModes c = continuous_closed_loop(arma::mat{{sigma, -omega}, {omega, sigma}}, 1);
    EXPECT_NEAR_TOL(c.period(0), 6.28 / omega);
    EXPECT_NEAR_TOL(c.zeta(0), -sigma / std::hypot(sigma, omega));

    const double rho = 0.97, theta = 0.2, dt = 0.02;
    const arma::mat Ad{{rho * std::cos(theta), -rho * std::sin(theta)}, {rho * std::sin(theta), rho * std::cos(theta)}};
    const ClosedLoopModes d = discrete_closed_loop(Ad, 1, arma::rowvec{1.0}, dt);
    const double l = -std::log(rho);
    EXPECT_NEAR_TOL(d.zeta(0), l / std::sqrt(l * l + theta * theta));
    EXPECT_NEAR_TOL(d.period(0), 6.28 * dt / theta);
    EXPECT_EQ(discrete_closed_loop(Ad, 1, arma::rowvec{0.005}, dt).period(0), 628.0);
}

TEST(Gains, SparseClosedLoopFindsTheDenseModes) {
    // 60 storeys with a velocity feedback on the top storeys: the state matrix is past the size
    // at which the shift-invert solver takes over from the dense QR algorithm. Both give the
    // same four modes, checked against the eigenvalues of the dense closed loop.
    const arma::uword ns = 60, n = ns;
    const StructureMatrices s = assemble({arma::rowvec(ns, arma::fill::value(1000.0)),
                                          arma::rowvec(ns, arma::fill::value(3.4e6)),
                                          arma::rowvec(ns, arma::fill::value(1e4))},
                                         Dampers{});
    const arma::sp_mat A = state_matrix(s);
    arma::mat B(2 * n, 2, arma::fill::zeros);
    B(2 * n - 1, 0) = 1e-3;
    B(2 * n - 1, 1) = 1e-3;
    B(2 * n - 2, 1) = -1e-3;
    arma::mat G(2, 2 * n, arma::fill::zeros);
    for (arma::uword j = 0; j < n; ++j) G(0, n + j) = G(1, n + j) = 5e3 * (j + 1.0) / n;
    const arma::mat Ac = arma::mat(A) - B * G;
    const ClosedLoopModes sparse = continuous_closed_loop(arma::sp_mat(A - arma::sp_mat(B) * arma::sp_mat(G)), 4);
    const ClosedLoopModes dense = continuous_closed_loop(Ac, 4);
    EXPECT_NEAR_TOL(arma::mat(sparse.period), arma::mat(dense.period), Tolerance{1e-9, 1e-12});
    EXPECT_NEAR_TOL(arma::mat(sparse.zeta), arma::mat(dense.zeta), Tolerance{1e-9, 1e-12});
    // The first mode is the closed loop's eigenvalue nearest 0.
    arma::cx_vec all = arma::eig_gen(Ac);
    const arma::cx_double slowest = all(arma::abs(all).index_min());
    EXPECT_NEAR_TOL(sparse.zeta(0), -slowest.real() / std::abs(slowest), Tolerance{1e-9, 1e-12});
    EXPECT_NEAR_TOL(sparse.period(0), modal_period(std::abs(slowest.imag())), Tolerance{1e-9, 1e-12});
}

TEST(Gains, LargeStatesTakeCareAndDareAnswersOrTheirMessage) {
    // 40 storeys (state of order 80, past the doubling order): the run's gains are those of
    // care and dare to the last bit (one gate for an answer, theirs); with an unreachable
    // weighted mode on the stability boundary the run stops with care's ordering message.
    const arma::uword ns = 40, n = 2 * ns;
    static_assert(2 * 40 >= doubling_order);
    const StructureMatrices s = assemble({arma::rowvec(ns, arma::fill::value(1000.0)),
                                          arma::rowvec(ns, arma::fill::value(3.4e6)),
                                          arma::rowvec(ns, arma::fill::value(1e4))},
                                         Dampers{});
    const arma::mat A(state_matrix(s));
    arma::mat B(n, 2, arma::fill::zeros);
    B(n - 1, 0) = 1e-3;
    B(n - 1, 1) = 1e-3;
    B(n - 2, 1) = -1e-3;
    arma::mat Q(n, n, arma::fill::zeros);
    Q.submat(ns, ns, n - 1, n - 1).diag().fill(1e6);
    const arma::mat R = arma::eye(2, 2);
    riccati::Options o;
    o.R = R;
    const arma::mat reference = velocity_feedback_only(riccati::care(A, B, Q, o).G);
    EXPECT_NEAR_TOL(continuous_gain(A, B, Q, R), reference, Tolerance{0, 0});
    const arma::mat Phi = arma::expmat(A * 0.02);
    const arma::mat Gamma = arma::solve(A, arma::mat((Phi - arma::eye(n, n)) * B));
    const arma::mat dref = velocity_feedback_only(riccati::dare(Phi, Gamma, Q, o).G);
    EXPECT_NEAR_TOL(discrete_gain(Phi, Gamma, Q, R, true), dref, Tolerance{0, 0});

    arma::mat Ab(n + 1, n + 1, arma::fill::zeros), Bb(n + 1, 2, arma::fill::zeros), Qb(n + 1, n + 1, arma::fill::zeros);
    Ab.submat(0, 0, n - 1, n - 1) = A;
    Bb.rows(0, n - 1) = B;
    Qb.submat(0, 0, n - 1, n - 1) = Q;
    Qb(n, n) = 1;
    try {
        continuous_gain(Ab, Bb, Qb, R);
        ADD_FAILURE() << "solved without a stabilising solution";
    } catch (const riccati::SolveError& e) {
        EXPECT_EQ(e.message(), "Cannot order eigenvalues; spectrum too near imaginary axis.");
    }
}
