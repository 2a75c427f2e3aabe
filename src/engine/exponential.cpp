#include "engine/exponential.hpp"

#include <cmath>

namespace engine {

namespace {

// Coefficients of the numerator p(x) = sum b_k x^k of the degree-13 approximant; the denominator
// is p(-x).
constexpr double b[14] = {64764752532480000.0, 32382376266240000.0, 7771770303897600.0, 1187353796428800.0,
                          129060195264000.0,   10559470521600.0,    670442572800.0,     33522128640.0,
                          1323241920.0,        40840800.0,          960960.0,           16380.0,
                          182.0,               1.0};
// Largest 1-norm for which the approximant is exact to the unit roundoff (backward error).
constexpr double theta13 = 5.371920351148152;
// Share of nonzeros above which the products are left to the dense BLAS.
constexpr double sparse_share = 0.05;

// Y = S X, S sparse (compressed columns), X dense, column by column of X.
void sparse_times(const arma::sp_mat& S, const arma::mat& X, arma::mat& Y) {
    Y.zeros(S.n_rows, X.n_cols);
    const double* values = S.values;
    const arma::uword* rows = S.row_indices;
    const arma::uword* starts = S.col_ptrs;
    for (arma::uword c = 0; c < X.n_cols; ++c) {
        const double* x = X.colptr(c);
        double* y = Y.colptr(c);
        for (arma::uword j = 0; j < S.n_cols; ++j) {
            const double xj = x[j];
            if (xj == 0.0) continue;
            for (arma::uword k = starts[j]; k < starts[j + 1]; ++k) y[rows[k]] += values[k] * xj;
        }
    }
}

// sum_k b[k] S^k over k = top, top - 2, ..., down to 0 or 1 (as S = A^2 gives the even or odd
// part): Horner's rule, P <- S P + b_k I, starting from b_top I. P stays as sparse as S's low
// powers (a banded state matrix keeps it banded) and is held sparse while under a tenth full;
// past that the steps go on dense.
arma::mat horner(const arma::sp_mat& S, int top) {
    const arma::uword n = S.n_rows;
    const double fill_limit = 0.1 * static_cast<double>(n) * static_cast<double>(n);
    const arma::sp_mat I = arma::speye<arma::sp_mat>(n, n);
    arma::sp_mat sparse = b[top] * I;
    int k = top - 2;
    for (; k >= 0 && static_cast<double>(sparse.n_nonzero) <= fill_limit; k -= 2) {
        sparse = S * sparse;
        sparse += b[k] * I;
    }
    arma::mat P(sparse), next;
    sparse.reset();
    for (; k >= 0; k -= 2) {
        sparse_times(S, P, next);
        next.diag() += b[k];
        std::swap(P, next);
    }
    return P;
}

}  // namespace

bool exponential(arma::mat& out, const arma::mat& M) {
    const arma::uword n = M.n_rows;
    if (n == 0 || !M.is_square()) return false;
    const double norm = arma::norm(M, 1);
    if (!std::isfinite(norm)) return false;
    const int s = norm > theta13 ? static_cast<int>(std::ceil(std::log2(norm / theta13))) : 0;
    const double scale = std::ldexp(1.0, -s);  // exact: a power of two

    // The even part V = sum b_2j A^2j and the odd part U = A sum b_2j+1 A^2j of p(A), A = M/2^s:
    // p(A) = V + U, p(-A) = V - U.
    arma::mat V, U;
    const arma::uword nonzeros = arma::accu(M != 0.0);
    if (static_cast<double>(nonzeros) <= sparse_share * static_cast<double>(n) * static_cast<double>(n)) {
        const arma::sp_mat A(M * scale);
        const arma::sp_mat A2 = A * A;
        V = horner(A2, 12);
        sparse_times(A, horner(A2, 13), U);
    } else {
        const arma::mat A = M * scale;
        const arma::mat A2 = A * A, A4 = A2 * A2, A6 = A2 * A4;
        arma::mat I(n, n, arma::fill::eye);
        U = A * (A6 * (b[13] * A6 + b[11] * A4 + b[9] * A2) + b[7] * A6 + b[5] * A4 + b[3] * A2 + b[1] * I);
        V = A6 * (b[12] * A6 + b[10] * A4 + b[8] * A2) + b[6] * A6 + b[4] * A4 + b[2] * A2 + b[0] * I;
    }
    // r(A) = p(-A)^-1 p(A).
    arma::mat numerator = V + U;
    V -= U;
    U.reset();
    if (!arma::solve(out, V, numerator, arma::solve_opts::no_approx)) return false;
    for (int i = 0; i < s; ++i) out = out * out;
    return out.is_finite();
}

}  // namespace engine
