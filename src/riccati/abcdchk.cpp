#include "riccati/riccati.hpp"

namespace riccati {

AbcdShapes abcdchk_shapes(Shape A, Shape B, Shape C, Shape D, int given) {
    AbcdShapes out;
    // The filling order matters: a matrix filled early lends its size to the later rules.
    if (C.rows == 0 && C.cols == 0 && (D.rows == 0 || A.cols == 0)) {
        C = {D.rows, A.cols};
        out.filled[2] = true;
    }
    if (B.rows == 0 && B.cols == 0 && (A.rows == 0 || D.cols == 0)) {
        B = {A.rows, D.cols};
        out.filled[1] = true;
    }
    if (D.rows == 0 && D.cols == 0 && (C.rows == 0 || B.cols == 0)) {
        D = {C.rows, B.cols};
        out.filled[3] = true;
    }
    if (A.rows == 0 && A.cols == 0 && (B.rows == 0 || C.cols == 0)) {
        A = {B.rows, C.cols};
        out.filled[0] = true;
    }
    if (A.rows != A.cols && given >= 1)
        out.msg = "The A matrix must be square";
    else if (A.rows != B.rows && given >= 2)
        out.msg = "The A and B matrices must have the same number of rows.";
    else if (A.cols != C.cols && given >= 3)
        out.msg = "The A and C matrices must have the same number of columns.";
    else if (D.rows != C.rows && given >= 4)
        out.msg = "The C and D matrices must have the same number of rows.";
    else if (D.cols != B.cols && given >= 4)
        out.msg = "The B and D matrices must have the same number of columns.";
    out.A = A;
    out.B = B;
    out.C = C;
    out.D = D;
    return out;
}

AbcdCheck abcdchk(arma::mat A, arma::mat B, arma::mat C, arma::mat D, int given) {
    auto shape = [](const arma::mat& m) { return Shape{m.n_rows, m.n_cols}; };
    AbcdShapes s = abcdchk_shapes(shape(A), shape(B), shape(C), shape(D), given);
    arma::mat* mats[4] = {&A, &B, &C, &D};
    const Shape shapes[4] = {s.A, s.B, s.C, s.D};
    for (int i = 0; i < 4; ++i)
        if (s.filled[i]) mats[i]->zeros(shapes[i].rows, shapes[i].cols);
    return {std::move(s.msg), std::move(A), std::move(B), std::move(C), std::move(D)};
}

}  // namespace riccati
