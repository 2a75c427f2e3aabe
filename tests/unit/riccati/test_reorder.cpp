#include "riccati/decompositions.hpp"
#include "riccati/dispatch_entries.hpp"
#include "riccati/riccati.hpp"
#include "riccati_fixtures.hpp"
#include "tolerance.hpp"

#include <gtest/gtest.h>

#include <complex>
#include <functional>

namespace {

using cx = std::complex<double>;
using testing_support::Tolerance;

arma::cx_mat random_upper(arma::uword n) {
    arma::cx_mat T = arma::trimatu(arma::cx_mat(arma::randn(n, n), arma::randn(n, n)));
    return T;
}

arma::cx_mat random_unitary(arma::uword n) {
    arma::cx_mat Q, R;
    arma::qr(Q, R, arma::cx_mat(arma::randn(n, n), arma::randn(n, n)));
    return Q;
}

double below_diagonal(const arma::cx_mat& T) { return arma::abs(arma::trimatl(T, -1)).max(); }

// Orthogonal projector on the span of the first k columns.
arma::cx_mat projector(const arma::cx_mat& U, arma::uword k) { return U.cols(0, k - 1) * U.cols(0, k - 1).t(); }

TEST(Givens, HandDerivedRotations) {
    const double h = 1 / std::sqrt(2.0);
    const struct {
        cx x, y;
        arma::cx_mat22 G;
    } cases[] = {
        {0, cx(2, 5), arma::cx_mat22{{cx(0), cx(1)}, {cx(-1), cx(0)}}},
        {3, 4, arma::cx_mat22{{cx(0.6), cx(0.8)}, {cx(-0.8), cx(0.6)}}},
        {cx(0, 1), 1, arma::cx_mat22{{cx(h), cx(0, h)}, {cx(0, h), cx(h)}}},
        {-2, 0, arma::cx_mat22{{cx(1), cx(0)}, {cx(0), cx(1)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "x=" << c.x << " y=" << c.y);
        const arma::cx_mat22 G = riccati::givens(c.x, c.y);
        EXPECT_NEAR_TOL(arma::cx_mat(G), arma::cx_mat(c.G), Tolerance{1e-15, 1e-15});
        EXPECT_NEAR_TOL(arma::cx_mat(G.t() * G), arma::cx_mat(arma::eye<arma::cx_mat>(2, 2)), Tolerance{0, 1e-15});
    }
}

TEST(Schord, MovesTheSmallestIndicesFirstKeepingTheSimilarity) {
    arma::arma_rng::set_seed(11);
    const arma::uword n = 9;
    const arma::cx_mat U0 = random_unitary(n), T0 = random_upper(n);
    const arma::vec index = {1, -1, 0, 1, -1, -1, 1, 0, -1};
    const riccati::SchurForm r = riccati::schord(U0, T0, index);
    // U*T*U' is the same matrix, U stays unitary, T stays triangular.
    EXPECT_NEAR_TOL(arma::cx_mat(r.U * r.T * r.U.t()), arma::cx_mat(U0 * T0 * U0.t()), Tolerance{0, 1e-13});
    EXPECT_NEAR_TOL(arma::cx_mat(r.U.t() * r.U), arma::cx_mat(arma::eye<arma::cx_mat>(n, n)), Tolerance{0, 1e-14});
    EXPECT_EQ(below_diagonal(r.T), 0.0);
    // The diagonal follows a stable sort of the index: -1 entries (positions 1,4,5,8), then 0
    // (2,7), then 1 (0,3,6).
    const arma::uvec order = {1, 4, 5, 8, 2, 7, 0, 3, 6};
    const arma::cx_vec before = T0.diag();
    EXPECT_NEAR_TOL(arma::cx_mat(r.T.diag()), arma::cx_mat(before.elem(order)), Tolerance{1e-12, 1e-13});
}

TEST(Schord, AgreesWithLapackReorderingOnTheLeadingSubspace) {
    arma::arma_rng::set_seed(3);
    const arma::uword n = 12;
    const arma::cx_mat U0 = random_unitary(n), T0 = random_upper(n);
    arma::vec index(n);
    std::vector<int> select(n);
    arma::uword k = 0;
    for (arma::uword i = 0; i < n; ++i) {
        index(i) = T0(i, i).real() < 0 ? -1 : 1;
        select[i] = index(i) < 0;
        k += select[i];
    }
    ASSERT_GT(k, 0u);
    ASSERT_LT(k, n);
    const riccati::SchurForm ours = riccati::schord(U0, T0, index);

    arma::cx_mat T = T0, Q = U0;
    arma::cx_vec w(n);
    int m = 0, info = 0, nn = static_cast<int>(n), lwork = static_cast<int>(n * n);
    double s = 0, sep = 0;
    std::vector<cx> work(n * n);
    riccati_test::ztrsen_("N", "V", select.data(), &nn, T.memptr(), &nn, Q.memptr(), &nn, w.memptr(), &m, &s, &sep, work.data(),
            &lwork, &info, 1, 1);
    ASSERT_EQ(info, 0);
    ASSERT_EQ(static_cast<arma::uword>(m), k);
    EXPECT_NEAR_TOL(projector(ours.U, k), projector(Q, k), Tolerance{0, 1e-12});
}

TEST(Schord, EdgeCases) {
    // Already ascending: nothing moves.
    arma::arma_rng::set_seed(5);
    const arma::cx_mat U0 = random_unitary(4), T0 = random_upper(4);
    const riccati::SchurForm same = riccati::schord(U0, T0, arma::vec{-1, -1, 0, 2});
    EXPECT_TRUE(arma::approx_equal(same.U, U0, "absdiff", 0.0));
    EXPECT_TRUE(arma::approx_equal(same.T, T0, "absdiff", 0.0));
    // Two entries with index [1, -1] trade places and T stays upper triangular.
    const arma::cx_mat T2 = {{cx(2, 1), cx(3, 0)}, {cx(0, 0), cx(-1, 0.5)}};
    const riccati::SchurForm swapped = riccati::schord(arma::eye<arma::cx_mat>(2, 2), T2, arma::vec{1, -1});
    EXPECT_NEAR(std::abs(swapped.T(0, 0) - cx(-1, 0.5)), 0.0, 1e-15);
    EXPECT_NEAR(std::abs(swapped.T(1, 1) - cx(2, 1)), 0.0, 1e-15);
    EXPECT_EQ(swapped.T(1, 0), cx(0));
    EXPECT_NEAR_TOL(arma::cx_mat(swapped.U * swapped.T * swapped.U.t()), T2, Tolerance{0, 1e-15});
    // A non-square T is refused.
    try {
        riccati::schord(arma::eye<arma::cx_mat>(2, 2), arma::cx_mat(2, 3, arma::fill::zeros), arma::vec{1, 2});
        ADD_FAILURE() << "non-square T accepted";
    } catch (const riccati::ArgumentError& e) {
        EXPECT_EQ(e.message(), "Nonsquare Ti");
    }
}

// A triangular pencil with its right transformation; the left one of qzexch is not
// accumulated, so it is recovered as AA_new * Z' * AA^-1 and must be unitary and fit BB too.
TEST(Qzexch, ReordersToTheRequestedPositionsByAnEquivalence) {
    arma::arma_rng::set_seed(8);
    const arma::uword n = 7;
    const arma::cx_mat AA = random_upper(n) + 3 * arma::eye<arma::cx_mat>(n, n), BB = random_upper(n);
    const arma::cx_mat Z0 = random_unitary(n);
    const arma::uvec p = {4, 0, 6, 2, 1, 5, 3};
    const riccati::TriangularPencil r = riccati::qzexch(AA, BB, Z0, p);
    EXPECT_EQ(below_diagonal(r.AA), 0.0);
    EXPECT_EQ(below_diagonal(r.BB), 0.0);
    const arma::cx_vec before = AA.diag() / BB.diag();
    EXPECT_NEAR_TOL(arma::cx_mat(r.AA.diag() / r.BB.diag()), arma::cx_mat(before.elem(p)), Tolerance{1e-10, 1e-12});
    const arma::cx_mat Zr = Z0.t() * r.Z;  // the right transformation applied by qzexch
    EXPECT_NEAR_TOL(arma::cx_mat(Zr.t() * Zr), arma::cx_mat(arma::eye<arma::cx_mat>(n, n)), Tolerance{0, 1e-13});
    const arma::cx_mat Ql = arma::solve(AA.st(), (r.AA * Zr.t()).st()).st();
    EXPECT_NEAR_TOL(arma::cx_mat(Ql.t() * Ql), arma::cx_mat(arma::eye<arma::cx_mat>(n, n)), Tolerance{0, 1e-11});
    EXPECT_NEAR_TOL(arma::cx_mat(Ql * BB * Zr), r.BB, Tolerance{0, 1e-11});
}

TEST(Qzexch, IdentityPermutationLeavesThePencilUnchanged) {
    arma::arma_rng::set_seed(9);
    const arma::cx_mat AA = random_upper(5), BB = random_upper(5), Z = random_unitary(5);
    const riccati::TriangularPencil r = riccati::qzexch(AA, BB, Z, arma::regspace<arma::uvec>(0, 4));
    EXPECT_TRUE(arma::approx_equal(r.AA, AA, "absdiff", 0.0));
    EXPECT_TRUE(arma::approx_equal(r.BB, BB, "absdiff", 0.0));
    EXPECT_TRUE(arma::approx_equal(r.Z, Z, "absdiff", 0.0));
}

TEST(Qzeig, PairsAreMadeExact) {
    const struct {
        const char* what;
        arma::cx_vec in, out;
    } cases[] = {
        {"near pair averaged, positive imaginary part first",
         {cx(1, 2), cx(1, -2 + 1e-14), cx(3, 0)},
         {cx(1, 2 - 0.5e-14), cx(1, -2 + 0.5e-14), cx(3, 0)}},
        {"exact pairs keep their given order", {cx(1, -2), cx(3, 0), cx(1, 2)}, {cx(1, -2), cx(3, 0), cx(1, 2)}},
        {"real values with a rounding imaginary part become real", {cx(5, 1e-17), cx(-1, 0)}, {cx(5, 0), cx(-1, 0)}},
        {"negative member listed first", {cx(-1, -3), cx(2, 0), cx(-1, 3 + 2e-14)},
         {cx(-1, 3 + 1e-14), cx(-1, -3 - 1e-14), cx(2, 0)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const arma::cx_vec got = riccati::qzeig(c.in);
        ASSERT_EQ(got.n_elem, c.out.n_elem);
        EXPECT_NEAR_TOL(arma::cx_mat(got), arma::cx_mat(c.out), Tolerance{0, 1e-15});
        for (const cx& v : got)
            if (v.imag() != 0) {
                EXPECT_TRUE(arma::any(got == std::conj(v))) << "no exact partner for " << v;
            }
    }
}

TEST(Qzeig, TwoInputsGiveThePencilEigenvaluesWithExactPairs) {
    arma::arma_rng::set_seed(2);
    const arma::mat A = arma::randn(6, 6), B = arma::randn(6, 6);
    const arma::cx_vec e = riccati::qzeig(A, B);
    arma::cx_vec ref;
    arma::eig_pair(ref, A, B);
    // Same multiset as the platform's pencil eigenvalues, and every complex value has its exact
    // conjugate in the list.
    EXPECT_TRUE(riccati_test::same_multiset(e, ref, 1e-10));
    for (const cx& v : e)
        if (v.imag() != 0) {
            EXPECT_TRUE(arma::any(e == std::conj(v))) << v;
        }
    // With B the identity the plain eigenvalues come back.
    const arma::cx_vec plain = riccati::qzeig(A, arma::mat(arma::eye(6, 6)));
    EXPECT_TRUE(riccati_test::same_multiset(plain, arma::eig_gen(A), 1e-12));
}

}  // namespace

namespace {

// Real Schur form of a random matrix: complex pairs in 2-by-2 blocks and real eigenvalues.
riccati::detail::RealSchur random_real_schur(arma::uword n) {
    arma::mat M = arma::randn(n, n);
    return riccati::detail::real_schur(M);
}

}  // namespace

TEST(RealSchurReordering, BlockedExchangesMatchLapackOrdering) {
    // Orders that cross several windows of the blocked reordering: every other eigenvalue,
    // the bottom half, nearly everything, and the left half plane of a random matrix.
    arma::arma_rng::set_seed(5);
    const arma::uword n = 260;
    const struct {
        const char* what;
        std::function<bool(arma::uword, cx)> wanted;
    } cases[] = {
        {"left half plane", [](arma::uword, cx w) { return w.real() < 0; }},
        {"bottom half", [](arma::uword i, cx) { return i >= 130; }},
        {"all but the first ten", [](arma::uword i, cx) { return i >= 10; }},
        {"inside a disc", [](arma::uword, cx w) { return std::abs(w) < 9; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const riccati::detail::RealSchur before = random_real_schur(n);
        const arma::cx_vec w = riccati::detail::quasi_triangular_eigenvalues(before.T);
        std::vector<char> lead(n);
        arma::uword k = 0;
        for (arma::uword i = 0; i < n; ++i) {
            // Both members of a pair alike: decide on the first row of its block.
            const bool second = i > 0 && before.T(i, i - 1) != 0;
            lead[i] = second ? lead[i - 1] : c.wanted(i, w(i));
            k += lead[i];
        }
        riccati::detail::RealSchur after = before;
        ASSERT_TRUE(riccati::detail::reorder(after, lead));
        // The same matrix, an orthogonal U, a quasi-triangular T.
        const arma::mat M = before.U * before.T * before.U.t();
        EXPECT_NEAR_TOL(arma::mat(after.U * after.T * after.U.t()), M, Tolerance{0, 1e-11});
        EXPECT_NEAR_TOL(arma::mat(after.U.t() * after.U), arma::mat(arma::eye(n, n)), Tolerance{0, 1e-12});
        EXPECT_EQ(arma::abs(arma::trimatl(after.T, -2)).max(), 0.0);
        // The wanted eigenvalues lead, each group in its former order, as LAPACK's own
        // reordering leaves them.
        const arma::cx_vec moved = riccati::detail::quasi_triangular_eigenvalues(after.T);
        arma::cx_vec expected(n);
        arma::uword at = 0;
        for (bool group : {true, false})
            for (arma::uword i = 0; i < n; ++i)
                if (static_cast<bool>(lead[i]) == group) expected(at++) = w(i);
        EXPECT_NEAR_TOL(moved, expected, Tolerance{1e-9, 1e-10});
        // The leading k Schur vectors span the invariant subspace of the wanted eigenvalues.
        const arma::mat V = after.U.cols(0, k - 1);
        EXPECT_LT(arma::norm(M * V - V * (V.t() * M * V), "fro"), 1e-10 * arma::norm(M, "fro"));
    }
}
