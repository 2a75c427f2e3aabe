#pragma once
// The structure-preserving doubling iteration on the equations of care and dare without E or S:
// the fast method care and dare try first at high orders (see doubling.cpp). Nothing comes back
// where the iteration did not reach an answer; whether care and dare take one that came back is
// judge_doubling's decision (solver_steps.hpp), and their messages, codes and warnings stand.
#include <armadillo>
#include <optional>

namespace riccati {

struct DoublingResult {
    arma::mat X;           // the stabilising solution
    arma::mat G;           // the gain, as care and dare give it
    int steps = 0;         // doubling steps taken
    double RR = 0;         // relative residual |Res|_F / max(1, |X|_F), as care and dare give it
    double backward = 0;   // residual relative to the sum of the sizes of the equation's terms
};

// Q and R need only be symmetric to rounding, as care and dare take them; their symmetric parts
// are used. R must be positive definite.
// A'X + XA - XB R^-1 B'X + Q = 0,  G = R^-1 B'X.
std::optional<DoublingResult> care_doubling(const arma::mat& A, const arma::mat& B, const arma::mat& Q,
                                            const arma::mat& R);

// X = A'XA - A'XB (B'XB + R)^-1 B'XA + Q,  G = (B'XB + R)^-1 B'XA.
std::optional<DoublingResult> dare_doubling(const arma::mat& A, const arma::mat& B, const arma::mat& Q,
                                            const arma::mat& R);

namespace detail {

// The end of care_doubling and dare_doubling: the gain and the residuals of a doubling's X;
// nothing when the residual relative to the terms of the equation exceeds vouched_backward
// (doubling.cpp). Q and R symmetric, R positive definite (continuous) or B'XB + R regular.
std::optional<DoublingResult> vouched(const arma::mat& A, const arma::mat& B, const arma::mat& Q, const arma::mat& R,
                                      arma::mat X, int steps, bool discrete);

}  // namespace detail

}  // namespace riccati
