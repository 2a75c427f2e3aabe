// Reordering of complex triangular Schur forms by exchanges of neighbouring diagonal entries.
//
// schord: Schur form U*T*U' of one matrix. Each exchange of the diagonal entries at positions
//   j, j+1 is a plane rotation whose first column is the eigenvector of the 2-by-2 block for
//   the lower entry, so that after T*q and q'*T the two entries have traded places.
// qzexch: triangular pencil (AA, BB) with right transformation Z. Each exchange is Van Dooren's
//   direct swap: a right rotation that turns the eigenvector of the lower pair into the first
//   column of the block, then a left rotation that restores the triangular form.
//   P. Van Dooren, "A generalized eigenvalue approach for solving Riccati equations",
//   SIAM J. Sci. Stat. Comput. 2 (1981) 121-135.
// qzeig: exact conjugate pairs in an eigenvalue list.
//
// Cost: one exchange touches two rows and two columns of the triangle and two columns of the
// transformation, O(N); a reordering costs O(N) per exchange times the number of inversions
// of the wanted order, at most N^2/4 exchanges.
#include "riccati/reorder_kernels.hpp"
#include "riccati/riccati.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace riccati {

arma::cx_mat22 givens(cx x, cx y) {
    double c = 0;
    cx s = 1;
    const double ax = std::abs(x);
    if (ax != 0) {
        const double nu = std::hypot(ax, std::abs(y));
        c = ax / nu;
        s = (x / ax) * (std::conj(y) / nu);
    }
    arma::cx_mat22 G;
    G(0, 0) = c;
    G(0, 1) = s;
    G(1, 0) = -std::conj(s);
    G(1, 1) = c;
    return G;
}

namespace detail {

// The plane rotation of the platform: G*x = [||x||; 0]; the identity when x2 = 0.
Rotation planerot(cx x1, cx x2) {
    if (x2 == cx(0)) return {1, 0, 0, 1};
    const double nrm = std::hypot(std::abs(x1), std::abs(x2));
    return {std::conj(x1) / nrm, std::conj(x2) / nrm, -x2 / nrm, x1 / nrm};
}

void rotate_columns(arma::cx_mat& M, arma::uword j, arma::uword rows, const Rotation& q) {
    cx* a = M.colptr(j);
    cx* b = M.colptr(j + 1);
    for (arma::uword r = 0; r < rows; ++r) {
        const cx x = a[r], y = b[r];
        a[r] = x * q.g00 + y * q.g10;
        b[r] = x * q.g01 + y * q.g11;
    }
}

void rotate_rows(arma::cx_mat& M, arma::uword i, arma::uword first_col, const Rotation& g) {
    const arma::uword ld = M.n_rows;
    cx* p = M.memptr() + i + first_col * ld;
    for (arma::uword c = first_col; c < M.n_cols; ++c, p += ld) {
        const cx x = p[0], y = p[1];
        p[0] = g.g00 * x + g.g01 * y;
        p[1] = g.g10 * x + g.g11 * y;
    }
}

void exchange_schur(arma::cx_mat& U, arma::cx_mat& T, arma::uword j) {
    const arma::cx_mat22 G = givens(T(j, j) - T(j + 1, j + 1), T(j, j + 1));
    // Rows of the rotation exchanged: the first column becomes the eigenvector of the lower entry.
    const Rotation q{G(1, 0), G(1, 1), G(0, 0), G(0, 1)};
    const Rotation qh{std::conj(q.g00), std::conj(q.g10), std::conj(q.g01), std::conj(q.g11)};
    // Below the 2-by-2 block the two columns are zero; left of it the two rows are zero.
    rotate_columns(T, j, j + 2, q);
    rotate_rows(T, j, j, qh);
    rotate_columns(U, j, U.n_rows, q);
    // What the rotation leaves below the diagonal is rounding of order eps*|T|: the form is
    // triangular by construction.
    T(j + 1, j) = 0;
}

void exchange_pencil(arma::cx_mat& AA, arma::cx_mat& BB, arma::cx_mat& Z, arma::uword i) {
    const arma::uword k = i + 1;
    const bool big = std::abs(AA(k, k)) < std::abs(BB(k, k));
    cx w1 = AA(k, k) * BB(i, i) - BB(k, k) * AA(i, i);
    cx w2 = AA(k, k) * BB(i, k) - BB(k, k) * AA(i, k);
    if (w1 != cx(0)) {
        w2 /= w1;
        w1 = 1;
        const Rotation p = planerot(w1, w2);
        const Rotation G{p.g10, p.g11, p.g00, p.g01};  // rows exchanged
        rotate_columns(AA, i, k + 1, G);
        rotate_columns(BB, i, k + 1, G);
        rotate_columns(Z, i, Z.n_rows, G);
    }
    const Rotation G = big ? planerot(BB(i, i), BB(k, i)) : planerot(AA(i, i), AA(k, i));
    rotate_rows(AA, i, i, G);
    rotate_rows(BB, i, i, G);
    AA(k, i) = 0;
    BB(k, i) = 0;
}

}  // namespace detail

SchurForm schord(arma::cx_mat U, arma::cx_mat T, arma::vec index) {
    if (T.n_rows != T.n_cols) throw ArgumentError("Nonsquare Ti");
    const arma::uword n = T.n_rows;
    if (index.n_elem < n || U.n_cols < n) throw ArgumentError("schord: U, T and index do not fit together");
    for (arma::uword i = 0; i + 1 < n; ++i) {
        arma::uword k = i;
        for (arma::uword j = i + 1; j < n; ++j)
            if (index(j) < index(k)) k = j;
        for (arma::uword l = k; l > i; --l) {
            detail::exchange_schur(U, T, l - 1);
            std::swap(index(l - 1), index(l));
        }
    }
    return {std::move(U), std::move(T)};
}

TriangularPencil qzexch(arma::cx_mat AA, arma::cx_mat BB, arma::cx_mat Z, const arma::uvec& p) {
    const arma::uword N = p.n_elem;
    // target(i): the position the pair now at i must reach.
    std::vector<arma::uword> target(N);
    for (arma::uword i = 0; i < N; ++i) target[p(i)] = i;
    for (arma::uword k = N; k-- > 1;) {
        const arma::uword j = static_cast<arma::uword>(std::find(target.begin(), target.end(), k) - target.begin());
        for (arma::uword i = j; i < k; ++i) detail::exchange_pencil(AA, BB, Z, i);
        target.erase(target.begin() + static_cast<std::ptrdiff_t>(j));
    }
    return {std::move(AA), std::move(BB), std::move(Z)};
}

namespace {

bool pairs_already_exact(const arma::cx_vec& e) {
    std::vector<cx> upper, lower;
    for (const cx& v : e) {
        if (v.imag() > 0) upper.push_back(v);
        else if (v.imag() < 0) lower.push_back(std::conj(v));
    }
    if (upper.size() != lower.size()) return false;
    auto less = [](const cx& a, const cx& b) { return a.real() < b.real() || (a.real() == b.real() && a.imag() < b.imag()); };
    std::sort(upper.begin(), upper.end(), less);
    std::sort(lower.begin(), lower.end(), less);
    return upper == lower;
}

}  // namespace

arma::cx_vec qzeig(const arma::cx_vec& e) {
    if (pairs_already_exact(e)) return e;
    arma::cx_vec out(e.n_elem);
    std::vector<cx> work(e.begin(), e.end());
    arma::uword k = 0;
    while (!work.empty()) {
        cx v = work.front();
        std::size_t j = 0;
        double best = arma::datum::inf;
        for (std::size_t t = 0; t < work.size(); ++t) {
            const double d = std::abs(std::conj(work[t]) - v);
            if (d < best) {
                best = d;
                j = t;
            }
        }
        if (j == 0) {
            out(k++) = v.real();
            work.erase(work.begin());
        } else {
            v = (v + std::conj(work[j])) / 2.0;
            const cx upper = v.imag() > 0 ? v : std::conj(v);
            out(k++) = upper;
            out(k++) = std::conj(upper);
            work.erase(work.begin() + static_cast<std::ptrdiff_t>(j));
            work.erase(work.begin());
        }
    }
    return out;
}

namespace {

bool is_exact_identity(const arma::mat& B, arma::uword n) {
    if (B.n_rows != n || B.n_cols != n) return false;
    for (arma::uword c = 0; c < n; ++c)
        for (arma::uword r = 0; r < n; ++r)
            if (B(r, c) != (r == c ? 1.0 : 0.0)) return false;
    return true;
}

arma::cx_vec eigenvalues(const arma::cx_mat& A) {
    if (A.n_rows != A.n_cols) throw ArgumentError("qzeig: A must be square");
    arma::cx_vec e;
    if (!arma::eig_gen(e, A)) throw platform::NumericError("qzeig: eigenvalue computation did not converge");
    return e;
}

arma::cx_vec pencil_eigenvalues(const arma::cx_mat& A, const arma::cx_mat& B) {
    if (A.n_rows != A.n_cols || B.n_rows != A.n_rows || B.n_cols != A.n_cols)
        throw ArgumentError("qzeig: A and B must be square matrices of the same size");
    arma::cx_vec e;
    if (!arma::eig_pair(e, A, B)) throw platform::NumericError("qzeig: eigenvalue computation did not converge");
    return e;
}

}  // namespace

arma::cx_vec qzeig(const arma::mat& A, const arma::mat& B) {
    if (B.is_empty() || is_exact_identity(B, A.n_rows)) return eigenvalues(arma::conv_to<arma::cx_mat>::from(A));
    return qzeig(arma::cx_vec(pencil_eigenvalues(arma::conv_to<arma::cx_mat>::from(A), arma::conv_to<arma::cx_mat>::from(B))));
}

arma::cx_vec qzeig(const arma::cx_mat& A, const arma::cx_mat& B) {
    const bool identity = arma::all(arma::vectorise(arma::imag(B)) == 0) && is_exact_identity(arma::real(B), A.n_rows);
    if (B.is_empty() || identity) return eigenvalues(A);
    return pencil_eigenvalues(A, B);
}

}  // namespace riccati
