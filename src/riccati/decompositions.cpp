// Decompositions of the Riccati solvers.
//
// The matrices are real, and so are their Schur forms: the stable subspace is spanned by the
// leading Schur vectors of the real quasi-triangular form once it is ordered, which LAPACK does
// by exchanging 1-by-1 and 2-by-2 blocks in real arithmetic. The complex triangular forms (for
// the reordering helpers, which exchange 1-by-1 diagonal entries only) are made from the real
// ones at O(N) per 2-by-2 block.
#include "riccati/decompositions.hpp"

#include "platform/core/errors.hpp"
#include "platform/core/lapack.hpp"
#include "riccati/reorder_kernels.hpp"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>

namespace riccati {
namespace lapack = platform::lapack;
}  // namespace riccati

namespace riccati::detail {

using lapack::integer;

RealSchur real_schur(const arma::mat& H) {
    RealSchur out;
    if (!arma::schur(out.U, out.T, H)) throw platform::NumericError("Schur decomposition of the Hamiltonian failed");
    return out;
}

arma::cx_vec quasi_triangular_eigenvalues(const arma::mat& T) {
    const arma::uword N = T.n_rows;
    arma::cx_vec w(N);
    for (arma::uword k = 0; k < N; ++k) {
        if (k + 1 < N && T(k + 1, k) != 0) {
            const double a = T(k, k), b = T(k, k + 1), c = T(k + 1, k), d = T(k + 1, k + 1);
            const double p = (a - d) / 2;
            const double im = std::sqrt(std::max(-(p * p + b * c), 0.0));
            w(k) = cx((a + d) / 2, im);
            w(k + 1) = cx((a + d) / 2, -im);
            ++k;
        } else {
            w(k) = T(k, k);
        }
    }
    return w;
}

namespace {

// Order (1 or 2) of the diagonal block of a quasi-triangular T that starts at row k.
arma::uword block_order(const arma::mat& T, arma::uword k) { return (k + 1 < T.n_rows && T(k + 1, k) != 0) ? 2 : 1; }

}  // namespace

// Blocked reordering (Kressner): the wanted blocks are gathered a cluster at a time and carried
// up through windows of the diagonal. LAPACK's exchanges (dtrexc) work inside a window only,
// with its orthogonal transformation accumulated in a small matrix that is then applied to the
// rest of T and to U by matrix products. Each exchange would otherwise touch whole rows and
// columns of T and U one at a time.
//   D. Kressner, "Block algorithms for reordering standard and generalized Schur forms",
//   ACM Trans. Math. Software 32 (2006) 521-532.
bool reorder(RealSchur& rs, const std::vector<char>& lead) {
    constexpr arma::uword cluster = 48, window = 2 * cluster;
    arma::mat& T = rs.T;
    arma::mat& U = rs.U;
    const arma::uword N = T.n_rows;
    // Which rows are wanted, kept in step with the exchanges; both rows of a pair alike.
    std::vector<char> wanted(lead.begin(), lead.end());
    for (arma::uword k = 0; k < N; k += block_order(T, k))
        if (block_order(T, k) == 2) wanted[k] = wanted[k + 1] = wanted[k] || wanted[k + 1];
    std::vector<double> work(window + 1);
    arma::mat Qw;
    arma::uword ilo = 0;  // rows above ilo hold wanted blocks only
    while (true) {
        while (ilo < N && wanted[ilo]) ilo += block_order(T, ilo);
        arma::uword first = ilo;
        while (first < N && !wanted[first]) first += block_order(T, first);
        if (first >= N) return true;
        // The cluster: wanted blocks from `first` on, at most `cluster` rows within one window.
        arma::uword count = block_order(T, first), wbot = first + count - 1;
        for (arma::uword k = wbot + 1; k < N;) {
            const arma::uword bs = block_order(T, k);
            if (k + bs - first > window) break;
            if (wanted[k]) {
                if (count + bs > cluster) break;
                count += bs;
                wbot = k + bs - 1;
            }
            k += bs;
        }
        while (true) {
            arma::uword wtop = wbot + 1 > ilo + window ? wbot + 1 - window : ilo;
            if (wtop > ilo && T(wtop, wtop - 1) != 0) --wtop;  // a window never splits a pair
            const arma::uword w = wbot - wtop + 1;
            Qw.eye(w, w);
            bool exchanged = true;
            arma::uword slot = wtop;
            for (arma::uword r = wtop; r <= wbot && exchanged;) {
                const arma::uword bs = block_order(T, r);
                if (wanted[r]) {
                    if (r > slot) {
                        const integer n = static_cast<integer>(w), ldt = static_cast<integer>(N);
                        integer ifst = static_cast<integer>(r - wtop + 1), ilst = static_cast<integer>(slot - wtop + 1),
                                info = 0;
                        lapack::call(lapack::fortran::dtrexc_, "V", &n, T.colptr(wtop) + wtop, &ldt, Qw.memptr(), &n,
                                     &ifst, &ilst, work.data(), &info, 1);
                        exchanged = info == 0;
                        if (exchanged) std::rotate(wanted.begin() + slot, wanted.begin() + r, wanted.begin() + r + bs);
                    }
                    slot += bs;
                }
                r += bs;
            }
            // The window's transformation reaches the rest of T and U.
            if (wbot + 1 < N) T.submat(wtop, wbot + 1, wbot, N - 1) = Qw.t() * T.submat(wtop, wbot + 1, wbot, N - 1);
            if (wtop > 0) T.submat(0, wtop, wtop - 1, wbot) = T.submat(0, wtop, wtop - 1, wbot) * Qw;
            U.cols(wtop, wbot) = U.cols(wtop, wbot) * Qw;
            if (!exchanged) return false;
            if (wtop == ilo) break;
            wbot = wtop + count - 1;
        }
        ilo += count;
    }
}

ComplexSchur to_complex(const RealSchur& rs) {
    const arma::mat& Tr = rs.T;
    const arma::uword N = Tr.n_rows;
    ComplexSchur out{arma::conv_to<arma::cx_mat>::from(rs.U), arma::conv_to<arma::cx_mat>::from(Tr)};
    for (arma::uword m = N; m-- > 1;) {
        if (Tr(m, m - 1) == 0) continue;
        // Block [a b; c d] of a complex pair: v = [lambda - d; c] is the eigenvector of lambda
        // (the member with positive imaginary part), and the rotation with first column v/|v|
        // makes the block triangular.
        const double a = Tr(m - 1, m - 1), b = Tr(m - 1, m), c = Tr(m, m - 1), d = Tr(m, m);
        const double p = (a - d) / 2;
        const cx mu = p + std::sqrt(cx(p * p + b * c, 0));
        const double r = std::hypot(std::abs(mu), c);
        const Rotation left{std::conj(mu) / r, c / r, -c / r, mu / r};
        const Rotation right{mu / r, -c / r, c / r, std::conj(mu) / r};
        rotate_rows(out.T, m - 1, m - 1, left);
        rotate_columns(out.T, m - 1, m + 1, right);
        rotate_columns(out.U, m - 1, N, right);
        out.T(m, m - 1) = 0;
    }
    return out;
}

RealPencil real_qz(arma::mat M, arma::mat N) {
    const integer n = static_cast<integer>(M.n_rows);
    integer sdim = 0, info = 0, lwork = -1;
    RealPencil out;
    out.alphar.set_size(M.n_rows);
    out.alphai.set_size(M.n_rows);
    out.beta.set_size(M.n_rows);
    out.Z.set_size(M.n_rows, M.n_rows);
    double dummy = 0, query = 0;
    const integer one = 1;
    std::vector<integer> bwork(1);
    // The multishift QZ with aggressive deflation (dgges3) pays off from a few hundred rows on;
    // below that the single-shift iteration is faster.
    const auto qz = M.n_rows >= multishift_qz_order ? lapack::fortran::dgges3_ : lapack::fortran::dgges_;
    lapack::call(qz, "N", "V", "N", nullptr, &n, M.memptr(), &n, N.memptr(), &n, &sdim, out.alphar.memptr(),
                 out.alphai.memptr(), out.beta.memptr(), &dummy, &one, out.Z.memptr(), &n, &query, &lwork, bwork.data(),
                 &info, 1, 1, 1);
    lwork = static_cast<integer>(query);
    std::vector<double> work(static_cast<std::size_t>(std::max<integer>(lwork, 1)));
    lapack::call(qz, "N", "V", "N", nullptr, &n, M.memptr(), &n, N.memptr(), &n, &sdim, out.alphar.memptr(),
                 out.alphai.memptr(), out.beta.memptr(), &dummy, &one, out.Z.memptr(), &n, work.data(), &lwork,
                 bwork.data(), &info, 1, 1, 1);
    if (info != 0) throw platform::NumericError("generalized Schur decomposition (QZ) failed");
    out.AA = std::move(M);
    out.BB = std::move(N);
    return out;
}

bool reorder(RealPencil& p, const std::vector<char>& lead) {
    const integer n = static_cast<integer>(p.AA.n_rows);
    std::vector<integer> select(lead.begin(), lead.end());
    const integer ijob = 0, wantq = 0, wantz = 1, one = 1;
    integer m = 0, info = 0, lwork = -1, liwork = -1, iquery = 0;
    double pl = 0, pr = 0, dif[2] = {0, 0}, query = 0, qdummy = 0;
    lapack::call(lapack::fortran::dtgsen_, &ijob, &wantq, &wantz, select.data(), &n, p.AA.memptr(), &n, p.BB.memptr(),
                 &n, p.alphar.memptr(), p.alphai.memptr(), p.beta.memptr(), &qdummy, &one, p.Z.memptr(), &n, &m, &pl,
                 &pr, dif, &query, &lwork, &iquery, &liwork, &info);
    lwork = std::max<integer>(static_cast<integer>(query), 4 * n + 16);
    liwork = std::max<integer>(iquery, 1);
    std::vector<double> work(static_cast<std::size_t>(lwork));
    std::vector<integer> iwork(static_cast<std::size_t>(liwork));
    lapack::call(lapack::fortran::dtgsen_, &ijob, &wantq, &wantz, select.data(), &n, p.AA.memptr(), &n, p.BB.memptr(),
                 &n, p.alphar.memptr(), p.alphai.memptr(), p.beta.memptr(), &qdummy, &one, p.Z.memptr(), &n, &m, &pl,
                 &pr, dif, work.data(), &lwork, iwork.data(), &liwork, &info);
    return info == 0;
}

ComplexPencil to_complex(const RealPencil& p) {
    const arma::uword N = p.AA.n_rows;
    ComplexPencil out{arma::conv_to<arma::cx_mat>::from(p.AA), arma::conv_to<arma::cx_mat>::from(p.BB),
                      arma::conv_to<arma::cx_mat>::from(p.Z)};
    arma::cx_mat& AA = out.AA;
    arma::cx_mat& BB = out.BB;
    for (arma::uword k = 0; k + 1 < N; ++k) {
        if (!(p.alphai(k) > 0)) continue;
        // Complex pair alpha/beta: z spans the null space of beta*S - alpha*P on the block,
        // taken from whichever row of that 2-by-2 matrix is larger.
        const cx alpha = p.alpha(k);
        const double b = p.beta(k);
        const cx r00 = b * AA(k, k) - alpha * BB(k, k), r01 = b * AA(k, k + 1) - alpha * BB(k, k + 1);
        const cx r10 = b * AA(k + 1, k) - alpha * BB(k + 1, k), r11 = b * AA(k + 1, k + 1) - alpha * BB(k + 1, k + 1);
        cx z0 = -r01, z1 = r00;
        if (std::hypot(std::abs(r10), std::abs(r11)) > std::hypot(std::abs(r00), std::abs(r01))) {
            z0 = -r11;
            z1 = r10;
        }
        const double nz = std::hypot(std::abs(z0), std::abs(z1));
        z0 /= nz;
        z1 /= nz;
        const Rotation right{z0, -std::conj(z1), z1, std::conj(z0)};
        rotate_columns(AA, k, k + 2, right);
        rotate_columns(BB, k, k + 2, right);
        rotate_columns(out.Z, k, out.Z.n_rows, right);
        const bool use_b = std::hypot(std::abs(BB(k, k)), std::abs(BB(k + 1, k))) >=
                           std::hypot(std::abs(AA(k, k)), std::abs(AA(k + 1, k)));
        const Rotation left = use_b ? planerot(BB(k, k), BB(k + 1, k)) : planerot(AA(k, k), AA(k + 1, k));
        rotate_rows(AA, k, k, left);
        rotate_rows(BB, k, k, left);
        AA(k + 1, k) = 0;
        BB(k + 1, k) = 0;
        ++k;
    }
    return out;
}

arma::mat22 balancing_transform(double g, double q) {
    if (!std::isfinite(g) || !std::isfinite(q)) return arma::mat22(arma::fill::eye);
    double A[4] = {0, q, g, 0};
    const integer n = 2;
    integer ilo = 0, ihi = 0, info = 0;
    double scale[2] = {1, 1};
    lapack::call(lapack::fortran::dgebal_, "B", &n, A, &n, &ilo, &ihi, scale, &info, 1);
    arma::mat22 T(arma::fill::eye);
    lapack::call(lapack::fortran::dgebak_, "B", "R", &n, &ilo, &ihi, scale, &n, T.memptr(), &n, &info, 1, 1);
    return T;
}


void compress(arma::mat tall, arma::mat& first, arma::mat& second) {
    const arma::uword rows = tall.n_rows, m = tall.n_cols;
    if (m > 0) {
        const integer fm = static_cast<integer>(rows), fk = static_cast<integer>(m);
        integer info = 0, lwork = -1;
        arma::vec tau(m);
        double query = 0;
        lapack::call(lapack::fortran::dgeqrf_, &fm, &fk, tall.memptr(), &fm, tau.memptr(), &query, &lwork, &info);
        std::vector<double> work(static_cast<std::size_t>(std::max(query, 1.0)));
        lwork = static_cast<integer>(work.size());
        lapack::call(lapack::fortran::dgeqrf_, &fm, &fk, tall.memptr(), &fm, tau.memptr(), work.data(), &lwork, &info);
        for (arma::mat* X : {&first, &second}) {
            const integer fn = static_cast<integer>(X->n_cols);
            lwork = -1;
            lapack::call(lapack::fortran::dormqr_, "L", "T", &fm, &fn, &fk, tall.memptr(), &fm, tau.memptr(),
                         X->memptr(), &fm, &query, &lwork, &info, 1, 1);
            if (work.size() < static_cast<std::size_t>(query)) work.resize(static_cast<std::size_t>(query));
            lwork = static_cast<integer>(work.size());
            lapack::call(lapack::fortran::dormqr_, "L", "T", &fm, &fn, &fk, tall.memptr(), &fm, tau.memptr(),
                         X->memptr(), &fm, work.data(), &lwork, &info, 1, 1);
        }
    }
    // Rows m+1..2n+m of Q1'*X, last first: W takes the columns of Q1 in reverse order.
    first = arma::flipud(first.rows(m, rows - 1));
    second = arma::flipud(second.rows(m, rows - 1));
}

template <class Matrix>
Matrix orthonormal_columns(Matrix Y, arma::uword k) {
    Matrix Qe, Re;
    if (!arma::qr_econ(Qe, Re, Y)) throw platform::NumericError("QR factorization failed");
    return Qe.cols(0, k - 1);
}
template arma::mat orthonormal_columns(arma::mat, arma::uword);
template arma::cx_mat orthonormal_columns(arma::cx_mat, arma::uword);

template <class Matrix>
bool right_divide(const Matrix& X2, Matrix X1, Matrix& X) {
    using T = typename Matrix::elem_type;
    constexpr bool real = std::is_same_v<T, double>;
    const integer n = static_cast<integer>(X1.n_rows), rows = static_cast<integer>(X2.n_rows);
    std::vector<integer> ipiv(X1.n_rows);
    integer info = 0, cinfo = 0;
    double rcond = 0;
    const T unit(1);
    if constexpr (real) {
        lapack::call(lapack::fortran::dgetrf_, &n, &n, X1.memptr(), &n, ipiv.data(), &info);
        std::vector<double> work(3 * X1.n_rows);
        std::vector<integer> iwork(X1.n_rows);
        lapack::call(lapack::fortran::dtrcon_, "1", "U", "N", &n, X1.memptr(), &n, &rcond, work.data(), iwork.data(),
                     &cinfo, 1, 1, 1);
    } else {
        lapack::call(lapack::fortran::zgetrf_, &n, &n, X1.memptr(), &n, ipiv.data(), &info);
        std::vector<cx> work(2 * X1.n_rows);
        std::vector<double> rwork(X1.n_rows);
        lapack::call(lapack::fortran::ztrcon_, "1", "U", "N", &n, X1.memptr(), &n, &rcond, work.data(), rwork.data(),
                     &cinfo, 1, 1, 1);
    }
    // A NaN estimate fails the test as a singular factor does.
    if (!(rcond > arma::datum::eps)) return false;
    X = X2;
    const auto trsm = [&](const char* uplo, const char* diag) {
        if constexpr (real)
            lapack::call(lapack::fortran::dtrsm_, "R", uplo, "N", diag, &rows, &n, &unit, X1.memptr(), &n, X.memptr(),
                         &rows, 1, 1, 1, 1);
        else
            lapack::call(lapack::fortran::ztrsm_, "R", uplo, "N", diag, &rows, &n, &unit, X1.memptr(), &n, X.memptr(),
                         &rows, 1, 1, 1, 1);
    };
    trsm("U", "N");
    trsm("L", "U");
    // X1 = P'*Lf*U with P' the row interchanges in order; X*P undoes them on the columns, last first.
    for (arma::uword i = X1.n_rows; i-- > 0;) {
        const arma::uword j = static_cast<arma::uword>(ipiv[i] - 1);
        if (j != i) X.swap_cols(i, j);
    }
    return true;
}
template bool right_divide(const arma::mat&, arma::mat, arma::mat&);
template bool right_divide(const arma::cx_mat&, arma::cx_mat, arma::cx_mat&);

}  // namespace riccati::detail

namespace riccati {

arma::vec balancing_scale(const arma::mat& A) {
    using lapack::integer;
    // LAPACK refuses a NaN or Inf with a line on standard output; such a matrix has no balance.
    if (!A.is_finite()) return arma::ones<arma::vec>(A.n_rows);
    arma::mat work = A;
    const integer n = static_cast<integer>(A.n_rows);
    integer ilo = 0, ihi = 0, info = 0;
    arma::vec scale(A.n_rows);
    lapack::call(lapack::fortran::dgebal_, "S", &n, work.memptr(), &n, &ilo, &ihi, scale.memptr(), &info, 1);
    return scale;
}

}  // namespace riccati
