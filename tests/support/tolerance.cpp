/*
 * Compares doubles and real or complex matrices within a tolerance and returns gtest results whose
 * failure text gives the values. Every overload ends in close(), the complex one by way of the
 * real matrix one, so NaN and infinity follow the same rules throughout.
 */
#include "tolerance.hpp"

#include <cmath>
#include <sstream>

namespace testing_support {

bool close(double a, double b, Tolerance tol) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    // Infinities match only with equal sign; below, inf - inf would give NaN and fail, while inf
    // against 1 would pass as inf <= inf.
    if (std::isinf(a) || std::isinf(b)) return a == b;
    // With relative 0.01 and absolute 0, 100 matches 101, since 1 <= 1.01. Near zero the absolute
    // term decides.
    return std::fabs(a - b) <= tol.absolute + tol.relative * std::max(std::fabs(a), std::fabs(b));
}

::testing::AssertionResult near(double actual, double expected, Tolerance tol) {
    if (close(actual, expected, tol)) return ::testing::AssertionSuccess();
    std::ostringstream os;
    // 17 significant digits tell any two different doubles apart.
    os.precision(17);
    os << "actual " << actual << " vs expected " << expected << " (rel " << tol.relative << ", abs "
       << tol.absolute << ")";
    return ::testing::AssertionFailure() << os.str();
}

::testing::AssertionResult near(const arma::mat& actual, const arma::mat& expected, Tolerance tol) {
    if (actual.n_rows != expected.n_rows || actual.n_cols != expected.n_cols)
        return ::testing::AssertionFailure() << "size " << actual.n_rows << "x" << actual.n_cols << " vs expected "
                                             << expected.n_rows << "x" << expected.n_cols;
    // Stops at the first mismatch, column by column; equally sized empty matrices pass.
    for (arma::uword c = 0; c < actual.n_cols; ++c)
        for (arma::uword r = 0; r < actual.n_rows; ++r)
            if (!close(actual(r, c), expected(r, c), tol)) {
                std::ostringstream os;
                os.precision(17);
                os << "at (" << r << "," << c << "): actual " << actual(r, c) << " vs expected " << expected(r, c)
                   << " (rel " << tol.relative << ", abs " << tol.absolute << ")";
                return ::testing::AssertionFailure() << os.str();
            }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult near(const arma::cx_mat& actual, const arma::cx_mat& expected, Tolerance tol) {
    // Each part is scaled by its own magnitude, so a large real part doesn't loosen the imaginary
    // check.
    auto re = near(arma::mat(arma::real(actual)), arma::mat(arma::real(expected)), tol);
    if (!re) return ::testing::AssertionFailure() << "real part " << re.message();
    auto im = near(arma::mat(arma::imag(actual)), arma::mat(arma::imag(expected)), tol);
    if (!im) return ::testing::AssertionFailure() << "imaginary part " << im.message();
    return ::testing::AssertionSuccess();
}

}  // namespace testing_support
