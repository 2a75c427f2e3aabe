// Stiffness update rules and the per-pass measures.
#include "engine/iteration.hpp"
#include "tolerance.hpp"

#include <gtest/gtest.h>

using namespace engine;

TEST(Iteration, StiffnessUpdateRules) {
    const arma::rowvec k{100, 200, 300}, c{1, 2, 3};
    const double desmm = 0.01;
    struct Case {
        const char* name;
        arma::vec d_el;
        int prop;
        arma::rowvec k, c;
    };
    const Case cases[] = {
        {"within the design value", {0.005, 0.01, 0.0}, 2, {100, 200, 300}, {1, 2, 3}},
        {"twice the design value doubles", {0.02, 0.005, 0.015}, 1, {200, 200, 450}, {1, 2, 3}},
        {"proportional damping follows", {0.02, 0.005, 0.015}, 3, {200, 200, 450}, {1, 1, 2.25}},
        {"model 4 too", {0.03, 0.01, 0.01}, 4, {300, 200, 300}, {1.5, 1, 1.5}},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        const StiffnessUpdate u = update_stiffness(k, c, cs.d_el, desmm, cs.prop, 0.005);
        EXPECT_FALSE(u.skipped);
        EXPECT_NEAR_TOL(arma::mat(u.k), arma::mat(cs.k));
        EXPECT_NEAR_TOL(arma::mat(u.c), arma::mat(cs.c));
    }
    const StiffnessUpdate zero = update_stiffness(k, c, arma::vec{0.02, 0.0, 0.01}, 0.0, 3, 0.005);
    EXPECT_TRUE(zero.skipped);
    EXPECT_NEAR_TOL(arma::mat(zero.k), arma::mat(k));
    EXPECT_NEAR_TOL(arma::mat(zero.c), arma::mat(c));
}

TEST(Iteration, MeasuresPerPass) {
    IterationMeasures m;
    record_measures(m, arma::vec{1, 2, 3, 6}, 0.5, 1);
    record_measures(m, arma::vec{2, 2, 2, 2}, 0.5, 2);
    EXPECT_NEAR_TOL(arma::mat(m.numbers), arma::mat{{0, 1}});
    EXPECT_NEAR_TOL(arma::mat(m.mean), arma::mat{{3, 2}});
    // Sample deviation of 1 2 3 6: sqrt((4 + 1 + 0 + 9)/3).
    EXPECT_NEAR_TOL(arma::mat(m.deviation), arma::mat{{std::sqrt(14.0 / 3.0), 0}});
    EXPECT_NEAR_TOL(arma::mat(m.design), arma::mat{{0.5, 0.5}});
    EXPECT_NEAR_TOL(arma::mat(m.mean_line), arma::mat{{2, 2, 2, 2}});
    EXPECT_NEAR_TOL(arma::mat(m.design_line), arma::mat{{0.5, 0.5, 0.5, 0.5}});

    IterationMeasures single;
    record_measures(single, arma::vec{0.7}, 0.1, 1);
    EXPECT_EQ(single.deviation(0), 0.0);
}
