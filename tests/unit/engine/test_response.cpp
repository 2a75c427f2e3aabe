// Discretisation, time loop and post-processing against closed forms and direct
// full-history references.
#include "engine/exponential.hpp"
#include "engine/response.hpp"
#include "platform/core/blas_threads.hpp"
#include "riccati/riccati.hpp"
#include "tolerance.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

using namespace engine;
using testing_support::Tolerance;

namespace {

// Two arrays of the same shape holding the same values to the last bit.
bool same_bits(const arma::mat& a, const arma::mat& b) {
    return a.n_rows == b.n_rows && a.n_cols == b.n_cols && std::equal(a.begin(), a.end(), b.begin());
}

StructureMatrices beam(arma::uword ns, double m, double k, double c) {
    return assemble({arma::rowvec(ns, arma::fill::value(m)), arma::rowvec(ns, arma::fill::value(k)),
                     arma::rowvec(ns, arma::fill::value(c))},
                    Dampers{});
}

// Conventional active system of a structure (control columns from BL).
struct Conventional {
    arma::mat A, B;
    arma::vec E, Ffd;
};

Conventional conventional(const StructureMatrices& s, const arma::sp_mat& BL, const arma::vec& fd) {
    const arma::uword n = s.n;
    Conventional c;
    c.A = arma::mat(state_matrix(s));
    arma::mat Minv_BL = arma::mat(BL);
    Minv_BL.each_col() %= s.inv_mass;
    c.B = arma::join_cols(arma::mat(n, BL.n_cols, arma::fill::zeros), Minv_BL);
    c.E = arma::join_cols(arma::vec(n, arma::fill::zeros), -arma::vec(n, arma::fill::ones));
    c.Ffd = arma::join_cols(arma::vec(n, arma::fill::zeros), fd.is_empty() ? arma::vec(n, arma::fill::zeros) : arma::vec(s.inv_mass % fd));
    return c;
}

}  // namespace

TEST(Discretisation, ExponentialMatchesClosedFormsOnTheSparseAndTheDenseRoute) {
    // Rotations exp([0 w; -w 0]) = [cos w, sin w; -sin w, cos w], one 2-by-2 block per frequency
    // and a decay -d on the diagonal: block diagonal, so sparse from 20 blocks on (norms up to
    // 40 take three squarings), dense for a few blocks. The zero matrix gives the identity.
    const struct {
        const char* what;
        arma::vec w;
        double decay;
    } cases[] = {
        {"sparse, small norms (no squaring)", arma::linspace(0.01, 2.0, 60), 0.1},
        {"sparse, norms to 40 (squarings)", arma::linspace(0.5, 40.0, 100), 0.3},
        {"dense, two blocks", arma::vec{3.0, 25.0}, 0.05},
        {"zero", arma::vec(30, arma::fill::zeros), 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const arma::uword n = 2 * c.w.n_elem;
        arma::mat M(n, n, arma::fill::zeros), expected(n, n, arma::fill::zeros);
        for (arma::uword i = 0; i < c.w.n_elem; ++i) {
            const arma::uword k = 2 * i;
            M(k, k + 1) = c.w(i);
            M(k + 1, k) = -c.w(i);
            M(k, k) = M(k + 1, k + 1) = -c.decay;
            const double e = std::exp(-c.decay);
            expected(k, k) = expected(k + 1, k + 1) = e * std::cos(c.w(i));
            expected(k, k + 1) = e * std::sin(c.w(i));
            expected(k + 1, k) = -e * std::sin(c.w(i));
        }
        arma::mat got;
        ASSERT_TRUE(exponential(got, M));
        EXPECT_NEAR_TOL(got, expected, Tolerance{0, 1e-13});
    }
    // Not finite: refused.
    arma::mat bad(4, 4, arma::fill::zeros), out;
    bad(1, 2) = arma::datum::nan;
    EXPECT_FALSE(exponential(out, bad));
}

TEST(Discretisation, ExponentialOfABuildingAgreesWithAnIndependentRoutine) {
    // The balanced state matrix of 150 storeys over a step of 0.02 s (sparse route, one
    // squaring) against the library's own scaling-and-squaring exponential.
    const StructureMatrices s = beam(150, 1000, 3.4e6, 1e4);
    arma::sp_mat BL(150, 1);
    BL(149, 0) = 1;
    const Conventional c = conventional(s, BL, arma::vec{});
    const arma::mat M = c.A * 0.02;
    const arma::vec scale = riccati::balancing_scale(M);
    arma::mat balanced = M;
    balanced.each_col() /= scale;
    balanced.each_row() %= scale.t();
    arma::mat got;
    ASSERT_TRUE(exponential(got, balanced));
    EXPECT_NEAR_TOL(got, arma::mat(arma::expmat(balanced)), Tolerance{0, 1e-13 * arma::abs(got).max()});
}

// exp(M) by its Taylor series on M / 2^k with |M / 2^k|_1 below 1e-3, squared k times: slow,
// independent of any Pade scaling choice.
arma::mat taylor_exponential(const arma::mat& M) {
    const int k = std::max(0, static_cast<int>(std::ceil(std::log2(arma::norm(M, 1) / 1e-3))));
    const arma::mat X = M / std::ldexp(1.0, k);
    arma::mat sum(M.n_rows, M.n_rows, arma::fill::eye), term = sum;
    for (int j = 1; j <= 8; ++j) {
        term = term * X / j;
        sum += term;
    }
    for (int i = 0; i < k; ++i) sum = sum * sum;
    return sum;
}

TEST(Discretisation, AugmentedExponentialGivesPsiTimesInputs) {
    // Reference: the Taylor exponential of the augmented matrix [A, B, E, Ffd; 0] dt, whose top
    // rows are [Phi, Psi B, Psi E, Psi Ffd]. At 200 storeys the ground acceleration's column (-dt
    // in 200 rows) outweighs the balanced state matrix and is scaled down before the
    // exponential, and back after.
    for (const arma::uword storeys : {3u, 200u}) {
        SCOPED_TRACE(storeys);
        const StructureMatrices s = beam(storeys, 1000, 3.4e6, 1e4);
        arma::sp_mat BL(storeys, 2);
        BL(storeys - 1, 0) = 1;
        BL(storeys - 1, 1) = 1;
        BL(storeys - 2, 1) = -1;
        arma::vec fd(storeys, arma::fill::zeros);
        fd(storeys - 1) = 1;
        const Conventional c = conventional(s, BL, fd);
        const double dt = 0.02;
        const Discrete d = discretise_conventional(c.A, c.B, c.E, c.Ffd, dt);
        const arma::uword S = 2 * storeys;
        arma::mat aug(S + 4, S + 4, arma::fill::zeros);
        aug.submat(0, 0, S - 1, S + 3) = arma::join_rows(c.A, c.B, c.E, c.Ffd) * dt;
        const arma::mat top = taylor_exponential(aug).rows(0, S - 1);
        const auto tol = [](const arma::mat& expected) { return Tolerance{1e-9, 1e-12 * arma::abs(expected).max()}; };
        const arma::mat Phi = top.cols(0, S - 1), Gamma = top.cols(S, S + 1), Gamma_g = top.col(S + 2),
                        Gamma_f = top.col(S + 3);
        EXPECT_NEAR_TOL(d.Phi, Phi, tol(Phi));
        EXPECT_NEAR_TOL(d.Gamma, Gamma, tol(Gamma));
        EXPECT_NEAR_TOL(arma::mat(d.Gamma_g), Gamma_g, tol(Gamma_g));
        EXPECT_NEAR_TOL(arma::mat(d.Gamma_f), Gamma_f, tol(Gamma_f));
    }
}

TEST(TimeLoop, FreeVibrationDecaysWithModalDamping) {
    // One storey released from x = 1: x(t) = exp(-zeta w t)(cos wd t + zeta w / wd sin wd t),
    // in both formulations.
    const double m = 1000, k = 3.4e6, c = 2e4, dt = 0.01;
    const StructureMatrices s = beam(1, m, k, c);
    const double w = std::sqrt(k / m), zeta = c / (2 * std::sqrt(k * m)), wd = w * std::sqrt(1 - zeta * zeta);
    const arma::uword steps = 300;
    arma::rowvec exact(steps + 1);
    for (arma::uword i = 0; i <= steps; ++i) {
        const double t = i * dt;
        exact(i) = std::exp(-zeta * w * t) * (std::cos(wd * t) + zeta * w / wd * std::sin(wd * t));
    }
    const arma::vec x0{1.0}, v0{0.0};
    TimeLoopInputs in;
    in.numsteps = steps;
    in.dtime = dt;

    const Conventional conv = conventional(s, arma::sp_mat(1, 0), arma::vec());
    in.s0 = arma::join_cols(x0, v0);
    const History hc = time_loop(discretise_conventional(conv.A, conv.B, conv.E, conv.Ffd, dt), in);
    EXPECT_NEAR_TOL(arma::mat(hc.s.row(0)), arma::mat(exact), Tolerance{1e-9, 1e-12});

    const ModeTable modes = eigen_analysis(state_matrix(s), s, 1);
    const ModalSpace q = modal_transformation(modes, s, arma::sp_mat(1, 0), x0, v0);
    in.s0 = stack_real_imag(q.q0);
    const History hm = time_loop(discretise_modal(modes, q, arma::vec(), dt), in);
    const ResponseMaps maps = response_maps(&modes, arma::vec(), arma::sp_mat(1, 0), true);
    PostInputs post{&s, &maps, &hm, nullptr, nullptr, true};
    EXPECT_NEAR_TOL(arma::mat(x_row(post, 0)), arma::mat(exact), Tolerance{1e-9, 1e-12});
    // The decay between peaks one damped period apart is exp(-zeta w Td).
    const PassResponse r = postprocess(post);
    EXPECT_NEAR_TOL(r.x_max(0), 1.0);
}

TEST(TimeLoop, ModalEqualsConventionalWithProportionalDampingAndAllModes) {
    // Stiffness-proportional damping decouples the modes: keeping all of them, the modal
    // response equals the nodal one under ground acceleration and a harmonic force.
    const arma::uword ns = 5;
    const double alpha = 0.017;
    const StructureMatrices s = assemble({arma::rowvec{1000, 900, 800, 700, 600},
                                          arma::rowvec{4e6, 3.5e6, 3e6, 2.5e6, 2e6},
                                          alpha * arma::rowvec{4e6, 3.5e6, 3e6, 2.5e6, 2e6}},
                                         Dampers{});
    const arma::uword steps = 600;
    const double dt = 0.02;
    arma::rowvec a_c(steps);
    for (arma::uword i = 0; i < steps; ++i) a_c(i) = 3 * std::sin(0.9 * i) * std::exp(-0.004 * i);
    const arma::vec fd = harmonic_distribution(2, 0, ns, ns);
    const Harmonic harmonic{{0.7}, {5000}, {0.2}};
    const arma::vec x0(ns, arma::fill::zeros), v0(ns, arma::fill::value(0.05));
    const arma::sp_mat BL(ns, 0);

    TimeLoopInputs in;
    in.numsteps = steps;
    in.dtime = dt;
    in.a_c = &a_c;
    in.harmonic = &harmonic;

    const Conventional conv = conventional(s, BL, fd);
    in.s0 = arma::join_cols(x0, v0);
    const History hc = time_loop(discretise_conventional(conv.A, conv.B, conv.E, conv.Ffd, dt), in);
    const ResponseMaps mc = response_maps(nullptr, fd, BL, false);
    PostInputs pc{&s, &mc, &hc, nullptr, nullptr, true};

    const ModeTable modes = eigen_analysis(state_matrix(s), s, ns);
    const ModalSpace q = modal_transformation(modes, s, BL, x0, v0);
    in.s0 = stack_real_imag(q.q0);
    const History hm = time_loop(discretise_modal(modes, q, fd, dt), in);
    const ResponseMaps mm = response_maps(&modes, fd, BL, true);
    PostInputs pm{&s, &mm, &hm, nullptr, nullptr, true};

    const PassResponse rc = postprocess(pc), rm = postprocess(pm);
    const Tolerance tol{1e-7, 1e-12};
    EXPECT_NEAR_TOL(arma::mat(rm.x_max), arma::mat(rc.x_max), tol);
    EXPECT_NEAR_TOL(arma::mat(rm.v_max), arma::mat(rc.v_max), tol);
    EXPECT_NEAR_TOL(arma::mat(rm.a_max), arma::mat(rc.a_max), tol);
    EXPECT_NEAR_TOL(arma::mat(rm.d_max), arma::mat(rc.d_max), tol);
    const double scale = arma::abs(x_row(pc, 4)).max();
    EXPECT_NEAR_TOL(arma::mat(x_row(pm, 4) / scale), arma::mat(x_row(pc, 4) / scale), Tolerance{0, 1e-8});
    const double vscale = arma::abs(v_row(pc, 2)).max();
    EXPECT_NEAR_TOL(arma::mat(v_row(pm, 2) / vscale), arma::mat(v_row(pc, 2) / vscale), Tolerance{0, 1e-8});
    // Rows kept in one set and asked for node after node (each acceleration takes the rows of its
    // neighbours kept before) are the rows formed alone, to the last bit, and the nodal ones.
    HistoryRows kept(pm);
    for (arma::uword j = 0; j < ns; ++j) {
        SCOPED_TRACE(j);
        const arma::rowvec acc = kept.acc(j);
        EXPECT_TRUE(same_bits(acc, acc_row(pm, j)));
        EXPECT_TRUE(same_bits(kept.x(j), x_row(pm, j)));
        EXPECT_TRUE(same_bits(kept.v(j), v_row(pm, j)));
        EXPECT_TRUE(same_bits(kept.dx(j), dx_row(pm, j)));
        const arma::rowvec nodal = acc_row(pc, j);
        const double ascale = arma::abs(nodal).max();
        EXPECT_NEAR_TOL(arma::mat(acc / ascale), arma::mat(nodal / ascale), Tolerance{0, 1e-8});
    }
}

TEST(TimeLoop, ControlDelaySaturationAndZeroGain) {
    // A two-state system: Phi = diag(1, 0.9), the force enters the second state. With the
    // gain G = [0, g], u(i) = -g s2(i - delay) for i >= delay, clipped at Fmax.
    Discrete d;
    d.Phi = arma::mat{{1, 0}, {0, 0.9}};
    d.Gamma = arma::mat(arma::vec{0.0, 1.0});
    d.Gamma_g = arma::vec(2, arma::fill::zeros);
    d.Gamma_f = arma::vec(2, arma::fill::zeros);
    struct Case {
        const char* name;
        double g;
        arma::uword delay;
        double Fmax;
    };
    const Case cases[] = {
        {"no delay", 0.5, 0, 100},
        {"delay 3", 0.5, 3, 100},
        {"saturated", 0.5, 1, 0.3},
        {"zero gain", 0.0, 0, 100},
        {"delay beyond the history", 0.5, 20, 100},
    };
    const arma::uword steps = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TimeLoopInputs in;
        in.numsteps = steps;
        in.s0 = arma::vec{0, 1};
        in.control = true;
        in.control_active = true;
        in.nf = 1;
        in.G = arma::mat{{0, c.g}};
        in.delay = c.delay;
        in.Fmax = c.Fmax;
        const History h = time_loop(d, in);
        // Hand recursion.
        arma::rowvec s2(steps + 1), u(steps, arma::fill::zeros);
        s2(0) = 1;
        for (arma::uword i = 0; i < steps; ++i) {
            if (i >= c.delay) u(i) = -c.g * s2(i - c.delay);
            if (std::abs(u(i)) >= c.Fmax) u(i) = (u(i) > 0 ? 1 : -1) * c.Fmax;
            s2(i + 1) = 0.9 * s2(i) + u(i);
        }
        EXPECT_NEAR_TOL(arma::mat(h.u), arma::mat(u));
        EXPECT_NEAR_TOL(arma::mat(h.s.row(1)), arma::mat(s2));
        EXPECT_LE(arma::abs(h.u).max(), c.Fmax);
    }
}

TEST(TimeLoop, BlocksOfStepsFollowTheStepByStepRecursion) {
    // 100 storeys (state of order 200) take the loop in blocks of steps through matrix products.
    // Reference: the recursion s(i+1) = Phi s(i) + Gamma u(i) + Gamma_g a(i) + Gamma_f p(i) with
    // u(i) = -G s(i - delay) clipped at Fmax, step by step in long double. Forces that saturate,
    // delays inside a block and across blocks, a step count that is not a whole number of blocks.
    const arma::uword ns = 100, n = ns, S = 2 * n;
    const StructureMatrices s = beam(ns, 1000, 3.4e6, 1e4);
    arma::sp_mat BL(n, 2);
    BL(n - 1, 0) = 1;
    BL(n - 1, 1) = 1;
    BL(n - 2, 1) = -1;
    const arma::vec fd = harmonic_distribution(1, 0, ns, n);
    const Conventional c = conventional(s, BL, fd);
    const Discrete d = discretise_conventional(c.A, c.B, c.E, c.Ffd, 0.02);
    const arma::uword steps = 301;
    arma::rowvec a_c(steps);
    for (arma::uword i = 0; i < steps; ++i) a_c(i) = 3 * std::sin(0.21 * i) * std::exp(-0.004 * i);
    const Harmonic harmonic{{0.7}, {900}, {0.4}};
    arma::mat G(2, S, arma::fill::zeros);
    for (arma::uword j = 0; j < n; ++j) {
        G(0, n + j) = 4e3 * (j + 1.0) / n;
        G(1, n + j) = -2e3 * std::cos(0.05 * j);
    }
    const struct {
        const char* what;
        bool control, quake, periodic;
        arma::uword delay;
        double Fmax;
    } cases[] = {
        {"earthquake, no forces", false, true, false, 0, 0},
        {"harmonic load, no forces", false, false, true, 0, 0},
        {"forces without delay", true, true, false, 0, 1e9},
        {"forces delayed within a block", true, true, true, 3, 1e9},
        {"forces delayed beyond a block", true, false, true, 37, 1e9},
        {"saturated forces", true, true, false, 1, 400},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.what);
        TimeLoopInputs in;
        in.numsteps = steps;
        in.s0 = arma::vec(S, arma::fill::zeros);
        in.s0(n - 1) = 0.01;
        in.control = in.control_active = cs.control;
        in.nf = cs.control ? 2 : 0;
        in.G = G;
        in.delay = cs.delay;
        in.Fmax = cs.Fmax;
        in.a_c = cs.quake ? &a_c : nullptr;
        in.harmonic = cs.periodic ? &harmonic : nullptr;
        const History h = time_loop(d, in);

        std::vector<std::vector<long double>> ref(steps + 1, std::vector<long double>(S, 0.0L));
        for (arma::uword r = 0; r < S; ++r) ref[0][r] = in.s0(r);
        arma::mat u(in.nf, steps, arma::fill::zeros);
        for (arma::uword i = 0; i < steps; ++i) {
            std::vector<long double> g(S, 0.0L);
            for (arma::uword f = 0; f < in.nf; ++f) {
                long double force = 0;
                if (i >= cs.delay)
                    for (arma::uword k = 0; k < S; ++k) force -= static_cast<long double>(G(f, k)) * ref[i - cs.delay][k];
                if (std::abs(static_cast<double>(force)) >= cs.Fmax) force = (force > 0 ? 1 : -1) * cs.Fmax;
                u(f, i) = static_cast<double>(force);
                for (arma::uword r = 0; r < S; ++r) g[r] += static_cast<long double>(d.Gamma(r, f)) * force;
            }
            for (arma::uword r = 0; r < S; ++r) {
                long double next = g[r];
                for (arma::uword k = 0; k < S; ++k) next += static_cast<long double>(d.Phi(r, k)) * ref[i][k];
                if (cs.quake) next += static_cast<long double>(d.Gamma_g(r)) * a_c(i);
                if (cs.periodic) next += static_cast<long double>(d.Gamma_f(r)) * harmonic(i * 0.02);
                ref[i + 1][r] = next;
            }
        }
        arma::mat expected(S, steps + 1);
        for (arma::uword i = 0; i <= steps; ++i)
            for (arma::uword r = 0; r < S; ++r) expected(r, i) = static_cast<double>(ref[i][r]);
        // Each state row against its own largest value: rounding, not the method, separates them.
        arma::vec scale = arma::max(arma::abs(expected), 1);
        arma::mat error = arma::abs(h.s - expected);
        error.each_col() /= scale;
        EXPECT_LT(error.max(), 1e-10);
        if (cs.control) {
            EXPECT_LT(arma::abs(h.u - u).max(), 1e-10 * arma::abs(u).max());
            EXPECT_LE(arma::abs(h.u).max(), cs.Fmax);
        }
    }
}

TEST(TimeLoop, EarlierPassesRunWithoutForces) {
    Discrete d;
    d.Phi = arma::mat{{1, 0}, {0, 0.9}};
    d.Gamma = arma::mat(arma::vec{0.0, 1.0});
    d.Gamma_g = arma::vec(2, arma::fill::zeros);
    d.Gamma_f = arma::vec(2, arma::fill::zeros);
    TimeLoopInputs in;
    in.numsteps = 5;
    in.s0 = arma::vec{0, 1};
    in.control = true;
    in.control_active = false;
    in.nf = 1;
    in.G = arma::mat{{0, 0.5}};
    const History h = time_loop(d, in);
    EXPECT_EQ(h.u.n_rows, 1u);
    EXPECT_EQ(h.u.n_cols, 5u);
    EXPECT_EQ(arma::abs(h.u).max(), 0.0);
    EXPECT_NEAR_TOL(h.s(1, 5), std::pow(0.9, 5));
}

TEST(TimeLoop, ModalStepsAreTheGeneralStepsToTheLastBit) {
    // The modal loop turns each mode's pair of states by z and adds the inputs; the general loop
    // forms the same step from the transition matrix [Re z, -Im z; Im z, Re z] and the same input
    // columns. Both add the same products in the same order, so the histories agree to the last
    // bit: for mode and force counts with a step of their own and without, with delays, forces
    // that saturate, ground and harmonic loads, and a pass on which the forces do not act.
    const double dt = 0.02;
    const Harmonic harmonic{{0.7, 0.3}, {900, 400}, {0.4, 1.1}};
    const arma::uword steps = 120;
    arma::rowvec a_c(steps);
    for (arma::uword i = 0; i < steps; ++i) a_c(i) = i % 17 == 5 ? 0.0 : 3 * std::sin(0.21 * i) * std::exp(-0.004 * i);
    const struct {
        const char* what;
        arma::uword modes, forces, delay;
        double Fmax;
        bool active, quake, periodic;
    } cases[] = {
        {"one mode, no forces, earthquake", 1, 0, 0, 0, false, true, false},
        {"four modes, forces inactive", 4, 4, 0, 1e9, false, true, true},
        {"four modes, four forces", 4, 4, 0, 1e9, true, true, false},
        {"four modes, four forces delayed and saturated", 4, 4, 3, 60, true, true, true},
        {"six modes, one force delayed", 6, 1, 1, 1e9, true, false, true},
        {"three modes, two forces saturated", 3, 2, 0, 40, true, true, true},
        {"seven modes, three forces", 7, 3, 2, 80, true, true, true},
        {"five modes, five forces", 5, 5, 0, 70, true, true, false},
        {"twelve modes, six forces delayed", 12, 6, 4, 1e9, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const arma::uword N = c.modes, S = 2 * N, nf = c.forces;
        Discrete d;
        d.z.set_size(N);
        for (arma::uword k = 0; k < N; ++k)
            d.z(k) = std::exp(std::complex<double>(-0.05 * (k + 1.0), 2.5 * (k + 1.0)) * dt);
        const arma::mat zr = arma::diagmat(arma::real(d.z)), zi = arma::diagmat(arma::imag(d.z));
        d.Phi = arma::join_cols(arma::join_rows(zr, -zi), arma::join_rows(zi, zr));
        d.Gamma.set_size(S, nf);
        for (arma::uword r = 0; r < S; ++r)
            for (arma::uword f = 0; f < nf; ++f) d.Gamma(r, f) = 1e-3 * std::sin(0.9 * r + 1.7 * f + 0.3);
        d.Gamma_g = arma::regspace<arma::vec>(1, static_cast<double>(S)) * -1e-3;
        d.Gamma_f = arma::cos(arma::regspace<arma::vec>(0, static_cast<double>(S) - 1)) * 1e-4;
        TimeLoopInputs in;
        in.numsteps = steps;
        in.dtime = dt;
        in.s0 = arma::sin(arma::regspace<arma::vec>(1, static_cast<double>(S))) * 0.01;
        in.control = nf > 0;
        in.control_active = c.active;
        in.nf = nf;
        in.G.set_size(nf, S);
        for (arma::uword f = 0; f < nf; ++f)
            for (arma::uword k = 0; k < S; ++k) in.G(f, k) = 3e3 * std::cos(0.4 * f + 1.3 * k);
        in.delay = c.delay;
        in.Fmax = c.Fmax;
        in.a_c = c.quake ? &a_c : nullptr;
        in.harmonic = c.periodic ? &harmonic : nullptr;
        const History modal = time_loop(d, in);
        Discrete general = d;
        general.z.reset();
        const History reference = time_loop(general, in);
        const auto same = [](const arma::mat& a, const arma::mat& b) {
            return a.n_rows == b.n_rows && a.n_cols == b.n_cols && std::equal(a.begin(), a.end(), b.begin());
        };
        EXPECT_TRUE(same(modal.s, reference.s));
        EXPECT_TRUE(same(modal.u, reference.u));
        // The cases reach what they name: forces that act, and some at their limit.
        if (c.active) {
            EXPECT_GT(arma::abs(modal.u).max(), 0.0);
            if (c.Fmax < 1e3) {
                EXPECT_EQ(arma::abs(modal.u).max(), c.Fmax);
            }
        }
    }
}

namespace {

// Two dampers, on the top and the middle storey.
Dampers two_dampers() {
    Dampers dampers;
    dampers.node = arma::uvec{3, 2};
    dampers.md = arma::rowvec{30, 20};
    dampers.kd = arma::rowvec{9e4, 5e4};
    dampers.cd = arma::rowvec{300, 100};
    return dampers;
}

// Eleven dampers on the top storey: its acceleration sums the harmonic force and more than
// twenty stiffness and damping terms, more than one pass over a history takes at once.
Dampers crowded_top() {
    const arma::uword count = 11;
    Dampers dampers;
    dampers.node = arma::uvec(count, arma::fill::value(3));
    dampers.md = arma::linspace<arma::rowvec>(10, 30, count);
    dampers.kd = arma::linspace<arma::rowvec>(3e4, 9e4, count);
    dampers.cd = arma::linspace<arma::rowvec>(50, 300, count);
    return dampers;
}

// Conventional formulation with dampers, control forces and a harmonic load over more time
// columns than one block: every peak, the control power and the single rows against full
// histories formed directly. `growth` > 0 makes the ground motion grow over the record (its
// amplitude 1 + growth at the end), so that the peaks fall late, in the second half's blocks.
void expect_blockwise_peaks_match_full_histories(arma::uword steps, const Dampers& dampers = two_dampers(),
                                                 double growth = 0) {
    SCOPED_TRACE(steps);
    SCOPED_TRACE(dampers.count());
    SCOPED_TRACE(growth);
    const StructureMatrices s = assemble({arma::rowvec{1000, 1000, 1000}, arma::rowvec{3e6, 2e6, 1e6},
                                          arma::rowvec{1e4, 1e4, 1e4}},
                                         dampers);
    const arma::uword n = s.n;
    arma::sp_mat BL(n, 2);
    BL(2, 0) = 1;
    BL(1, 1) = 1;
    BL(0, 1) = -1;
    const arma::vec fd = harmonic_distribution(1, 0, 3, n);
    const Harmonic harmonic{{0.5, 0.3}, {800, 300}, {0, 1}};
    arma::rowvec a_c(steps), x_g(steps + 1), v_g(steps + 1);
    for (arma::uword i = 0; i < steps; ++i) a_c(i) = std::sin(0.3 * i) * (1 + growth * i / steps);
    for (arma::uword i = 0; i <= steps; ++i) {
        x_g(i) = 0.01 * std::cos(0.01 * i);
        v_g(i) = 0.02 * std::sin(0.02 * i);
    }
    const Conventional c = conventional(s, BL, fd);
    const Discrete d = discretise_conventional(c.A, c.B, c.E, c.Ffd, 0.02);
    TimeLoopInputs in;
    in.numsteps = steps;
    in.dtime = 0.02;
    in.s0 = arma::vec(2 * n, arma::fill::zeros);
    in.control = in.control_active = true;
    in.nf = 2;
    in.G = arma::join_rows(arma::mat(2, n, arma::fill::zeros), arma::mat{{0, 0, 2e3, 0, 0}, {0, 1e3, -1e3, 0, 0}});
    in.Fmax = 50;
    in.delay = 2;
    in.a_c = &a_c;
    in.harmonic = &harmonic;
    const History h = time_loop(d, in);
    const ResponseMaps maps = response_maps(nullptr, fd, BL, false);
    PostInputs post{&s, &maps, &h, &x_g, &v_g, true};
    // On one thread and on two (the halves of the blocks side by side): the same peaks and
    // control power to the last bit.
    platform::set_side_by_side(false);
    const PassResponse r = postprocess(post);
    platform::set_side_by_side(true);
    const PassResponse two = postprocess(post);
    platform::set_side_by_side(std::nullopt);
    const auto same = [](const auto& a, const auto& b) {
        return a.n_elem == b.n_elem && std::equal(a.begin(), a.end(), b.begin());
    };
    EXPECT_TRUE(same(two.x_max, r.x_max) && same(two.v_max, r.v_max) && same(two.a_max, r.a_max) &&
                same(two.xt_max, r.xt_max) && same(two.d_max, r.d_max) && same(two.dv_max, r.dv_max));
    EXPECT_TRUE(same(two.P_u, r.P_u));

    const arma::mat X = h.s.rows(0, n - 1), V = h.s.rows(n, 2 * n - 1);
    arma::mat fu = arma::join_rows(arma::mat(BL) * h.u, arma::vec(n, arma::fill::zeros));
    arma::mat P = fd * h.p;
    arma::mat Acc = -arma::mat(s.C) * V - arma::mat(s.K) * X + fu + P;
    Acc.each_col() /= s.mass;
    const arma::mat dX = arma::mat(s.D) * X, dV = arma::mat(s.D) * V;
    arma::mat Xt = X.rows(0, 2);
    Xt.each_row() += x_g;
    const Tolerance tol{1e-12, 1e-15};
    EXPECT_NEAR_TOL(arma::mat(r.x_max), arma::mat(arma::max(arma::abs(X.rows(0, 2)), 1)), tol);
    EXPECT_NEAR_TOL(arma::mat(r.v_max), arma::mat(arma::max(arma::abs(V.rows(0, 2)), 1)), tol);
    EXPECT_NEAR_TOL(arma::mat(r.a_max), arma::mat(arma::max(arma::abs(Acc.rows(0, 2)), 1)), Tolerance{1e-10, 1e-12});
    EXPECT_NEAR_TOL(arma::mat(r.xt_max), arma::mat(arma::max(arma::abs(Xt), 1)), tol);
    EXPECT_NEAR_TOL(arma::mat(r.d_max), arma::mat(arma::max(arma::abs(dX), 1)), tol);
    EXPECT_NEAR_TOL(arma::mat(r.dv_max), arma::mat(arma::max(arma::abs(dV), 1)), tol);
    arma::rowvec power(steps);
    for (arma::uword i = 0; i < steps; ++i) power(i) = arma::dot(fu.col(i), V.col(i) + v_g(i));
    EXPECT_NEAR_TOL(arma::mat(r.P_u), arma::mat(power), Tolerance{1e-10, 1e-12});
    if (growth > 0) {
        // The case reaches what it names: every storey's peak acceleration and displacement
        // lies in the last third of the history.
        for (arma::uword i = 0; i < 3; ++i) {
            EXPECT_GT(arma::abs(Acc.row(i)).index_max(), 2 * steps / 3) << "storey " << i;
            EXPECT_GT(arma::abs(X.row(i)).index_max(), 2 * steps / 3) << "storey " << i;
        }
    }
    // Rows formed alone, and rows kept in one set asked for from the last node down (the
    // dampers' element deformations first, on rows kept for no other use yet): to the last bit
    // the same.
    HistoryRows kept(post);
    for (arma::uword j = n; j-- > 0;) {
        SCOPED_TRACE(j);
        EXPECT_NEAR_TOL(arma::mat(acc_row(post, j)), arma::mat(Acc.row(j)), Tolerance{1e-9, 1e-9});
        EXPECT_NEAR_TOL(arma::mat(dx_row(post, j)), arma::mat(dX.row(j)), tol);
        EXPECT_TRUE(same_bits(kept.dx(j), dx_row(post, j)));
        EXPECT_TRUE(same_bits(kept.acc(j), acc_row(post, j)));
        EXPECT_TRUE(same_bits(kept.x(j), X.row(j)));
        EXPECT_TRUE(same_bits(kept.v(j), V.row(j)));
    }
    EXPECT_GT(arma::abs(h.u).max(), 0.0);
    EXPECT_EQ(arma::abs(h.u).max(), 50.0);  // the saturation limit was reached
}

}  // namespace

TEST(PostProcessing, BlockwisePeaksMatchFullHistories) {
    expect_blockwise_peaks_match_full_histories(700);  // a partial last block
    // Blocks of 256 time columns at this size: the last block holds only the final column,
    // which has no control force and no control power.
    expect_blockwise_peaks_match_full_histories(512);
    expect_blockwise_peaks_match_full_histories(700, crowded_top());
    // Enough node-columns for two threads, an odd number of blocks (their halves differ by one)
    // and a partial last block.
    expect_blockwise_peaks_match_full_histories(14900);
    // The same with the peaks in the second half's blocks: each half's peaks count.
    expect_blockwise_peaks_match_full_histories(14900, two_dampers(), 50);
}

TEST(PostProcessing, PeakNodeTies) {
    const arma::vec peaks{1, 3, 3, 2};
    EXPECT_EQ(peak_node(peaks, 4, true), 1u);   // the lowest of equal peaks
    EXPECT_EQ(peak_node(peaks, 4, false), 2u);  // the highest of equal peaks
    EXPECT_EQ(peak_node(arma::vec{5, 5, 9}, 2, false), 1u);  // only storey entries count
}
