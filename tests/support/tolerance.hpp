#pragma once
// The one tolerance check of the test suite: relative, with an absolute floor near zero,
// NaN-aware (NaN matches only NaN), printing both values and the index of the first
// mismatch.
#include <armadillo>
#include <gtest/gtest.h>

namespace testing_support {

struct Tolerance {
    double relative = 1e-10;
    double absolute = 1e-12;
};

// True when a and b agree: both NaN, equal infinities, or |a-b| <= abs + rel*max(|a|,|b|).
bool close(double a, double b, Tolerance tol = {});

::testing::AssertionResult near(double actual, double expected, Tolerance tol = {});
::testing::AssertionResult near(const arma::mat& actual, const arma::mat& expected, Tolerance tol = {});
::testing::AssertionResult near(const arma::cx_mat& actual, const arma::cx_mat& expected, Tolerance tol = {});

}  // namespace testing_support

// EXPECT_NEAR_TOL(actual, expected) or EXPECT_NEAR_TOL(actual, expected, Tolerance{rel, abs})
#define EXPECT_NEAR_TOL(...) EXPECT_TRUE(::testing_support::near(__VA_ARGS__))
#define ASSERT_NEAR_TOL(...) ASSERT_TRUE(::testing_support::near(__VA_ARGS__))
