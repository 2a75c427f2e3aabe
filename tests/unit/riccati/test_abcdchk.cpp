#include "riccati/riccati.hpp"

#include <gtest/gtest.h>

namespace {

struct ShapeCase {
    const char* what;
    arma::uword a[2], b[2], c[2], d[2];
    int given;
    const char* msg;
    arma::uword filled_a[2], filled_b[2], filled_c[2], filled_d[2];
};

TEST(Abcdchk, FillsEmptyMatricesAndNamesTheFirstMismatch) {
    const ShapeCase cases[] = {
        {"A and B only: C and D are filled from A and B", {3, 3}, {3, 2}, {0, 0}, {0, 0}, 2, "",
         {3, 3}, {3, 2}, {0, 3}, {0, 2}},
        {"no inputs at all", {0, 0}, {0, 0}, {0, 0}, {0, 0}, 0, "", {0, 0}, {0, 0}, {0, 0}, {0, 0}},
        {"empty B beside a square A becomes A-rows by 0", {2, 2}, {0, 0}, {0, 0}, {0, 0}, 2, "",
         {2, 2}, {2, 0}, {0, 2}, {0, 0}},
        {"non-square A", {2, 3}, {2, 1}, {0, 0}, {0, 0}, 2, "The A matrix must be square",
         {2, 3}, {2, 1}, {0, 3}, {0, 1}},
        {"non-square A is not named when no input was given", {2, 3}, {2, 1}, {0, 0}, {0, 0}, 0, "",
         {2, 3}, {2, 1}, {0, 3}, {0, 1}},
        {"rows of A and B", {3, 3}, {2, 1}, {0, 0}, {0, 0}, 2,
         "The A and B matrices must have the same number of rows.", {3, 3}, {2, 1}, {0, 3}, {0, 1}},
        {"columns of A and C", {3, 3}, {3, 1}, {2, 2}, {0, 0}, 3,
         "The A and C matrices must have the same number of columns.", {3, 3}, {3, 1}, {2, 2}, {0, 0}},
        {"rows of C and D", {3, 3}, {3, 1}, {2, 3}, {1, 1}, 4,
         "The C and D matrices must have the same number of rows.", {3, 3}, {3, 1}, {2, 3}, {1, 1}},
        {"columns of B and D", {3, 3}, {3, 1}, {2, 3}, {2, 2}, 4,
         "The B and D matrices must have the same number of columns.", {3, 3}, {3, 1}, {2, 3}, {2, 2}},
        // A is filled only when B has no rows or C no columns, so a full B and C leave it empty.
        {"empty A beside full B and C stays empty", {0, 0}, {2, 1}, {1, 2}, {1, 1}, 4,
         "The A and B matrices must have the same number of rows.", {0, 0}, {2, 1}, {1, 2}, {1, 1}},
        {"empty A takes B's rows and C's columns when B has no rows", {0, 0}, {0, 3}, {1, 2}, {1, 3}, 4,
         "The A matrix must be square", {0, 2}, {0, 3}, {1, 2}, {1, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = riccati::abcdchk(arma::mat(c.a[0], c.a[1], arma::fill::ones), arma::mat(c.b[0], c.b[1], arma::fill::ones),
                                  arma::mat(c.c[0], c.c[1], arma::fill::ones), arma::mat(c.d[0], c.d[1], arma::fill::ones),
                                  c.given);
        EXPECT_EQ(r.msg, c.msg);
        const arma::mat* got[] = {&r.A, &r.B, &r.C, &r.D};
        const arma::uword* want[] = {c.filled_a, c.filled_b, c.filled_c, c.filled_d};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(got[i]->n_rows, want[i][0]) << "matrix " << "ABCD"[i];
            EXPECT_EQ(got[i]->n_cols, want[i][1]) << "matrix " << "ABCD"[i];
        }
    }
}

TEST(Abcdchk, GivenMatricesPassThroughUnchangedAndFilledOnesAreZero) {
    arma::mat A = {{1, 2}, {3, 4}};
    arma::mat B(2, 1);
    B(0) = 5;
    B(1) = 6;
    auto r = riccati::abcdchk(A, B, arma::mat(), arma::mat(), 2);
    EXPECT_TRUE(arma::approx_equal(r.A, A, "absdiff", 0));
    EXPECT_TRUE(arma::approx_equal(r.B, B, "absdiff", 0));
    EXPECT_EQ(r.C.n_elem, 0u);
    auto filled = riccati::abcdchk(arma::mat(), arma::mat(), arma::mat(1, 3, arma::fill::ones), arma::mat(), 3);
    // A takes B's rows (filled from A's rows = 0) and C's columns.
    EXPECT_EQ(filled.A.n_rows, 0u);
    EXPECT_EQ(filled.A.n_cols, 3u);
    EXPECT_EQ(filled.msg, "The A matrix must be square");
}

}  // namespace
