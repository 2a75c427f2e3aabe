// Decompositions of the Riccati solvers.
//
// The solvers need complex triangular forms (the reordering helpers exchange 1-by-1 diagonal
// entries only), but the matrices are real. The real Schur and real QZ iterations cost a
// fraction of their complex counterparts, and turning their 2-by-2 blocks into complex
// triangular pairs costs O(N) per block, so the complex forms are made from the real ones.
#include "riccati/decompositions.hpp"

#include "platform/core/errors.hpp"
#include "riccati/lapack.hpp"
#include "riccati/reorder_kernels.hpp"

#include <cmath>
#include <vector>

namespace riccati::detail {

using lapack::fint;

RealSchur real_schur(const arma::mat& H) {
    RealSchur out;
    if (!arma::schur(out.U, out.T, H)) throw platform::NumericError("Schur decomposition of the Hamiltonian failed");
    return out;
}

void lead_with_left_half_plane(RealSchur& rs) {
    // LAPACK reorders the quasi-triangular form in real arithmetic, a quarter of the cost of
    // exchanges in the complex form. A Schur form in this order is a Schur form like any other;
    // the complex reordering that follows then has nothing, or only what rounding left, to move.
    const arma::uword N = rs.T.n_rows;
    const fint n = static_cast<fint>(N);
    std::vector<fint> select(N, 0);
    for (arma::uword k = 0; k < N; ++k) {
        const bool pair = (k + 1 < N && rs.T(k + 1, k) != 0);
        const bool left = pair ? (rs.T(k, k) + rs.T(k + 1, k + 1)) / 2 < 0 : rs.T(k, k) < 0;
        select[k] = left ? 1 : 0;
        if (pair) select[++k] = left ? 1 : 0;
    }
    arma::vec wr(N), wi(N);
    fint m = 0, info = 0, lwork = std::max<fint>(n, 1), liwork = 1, iwork = 0;
    double s = 0, sep = 0;
    std::vector<double> work(static_cast<std::size_t>(lwork));
    lapack::dtrsen_("N", "V", select.data(), &n, rs.T.memptr(), &n, rs.U.memptr(), &n, wr.memptr(), wi.memptr(), &m,
                    &s, &sep, work.data(), &lwork, &iwork, &liwork, &info, 1, 1);
    // info 1: two eigenvalues too close to exchange; the form stays a valid (partly ordered)
    // Schur form and the complex reordering completes the order.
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

ComplexPencil complex_qz(arma::mat M, arma::mat N) {
    const fint n = static_cast<fint>(M.n_rows);
    fint sdim = 0, info = 0, lwork = -1;
    arma::vec alphar(M.n_rows), alphai(M.n_rows), beta(M.n_rows);
    arma::mat Zr(M.n_rows, M.n_rows);
    double dummy = 0, query = 0;
    const fint one = 1;
    std::vector<fint> bwork(1);
    // The multishift QZ with aggressive deflation (dgges3) pays off from a few hundred rows on;
    // below that the single-shift iteration is faster.
    const auto qz = M.n_rows >= multishift_qz_order ? lapack::dgges3_ : lapack::dgges_;
    qz("N", "V", "N", nullptr, &n, M.memptr(), &n, N.memptr(), &n, &sdim, alphar.memptr(), alphai.memptr(),
       beta.memptr(), &dummy, &one, Zr.memptr(), &n, &query, &lwork, bwork.data(), &info, 1, 1, 1);
    lwork = static_cast<fint>(query);
    std::vector<double> work(static_cast<std::size_t>(std::max<fint>(lwork, 1)));
    qz("N", "V", "N", nullptr, &n, M.memptr(), &n, N.memptr(), &n, &sdim, alphar.memptr(), alphai.memptr(),
       beta.memptr(), &dummy, &one, Zr.memptr(), &n, work.data(), &lwork, bwork.data(), &info, 1, 1, 1);
    if (info != 0) throw platform::NumericError("generalized Schur decomposition (QZ) failed");

    ComplexPencil out{arma::conv_to<arma::cx_mat>::from(M), arma::conv_to<arma::cx_mat>::from(N),
                      arma::conv_to<arma::cx_mat>::from(Zr)};
    arma::cx_mat& AA = out.AA;
    arma::cx_mat& BB = out.BB;
    for (arma::uword k = 0; k + 1 < M.n_rows; ++k) {
        if (!(alphai(k) > 0)) continue;
        // Complex pair alpha/beta: z spans the null space of beta*S - alpha*P on the block,
        // taken from whichever row of that 2-by-2 matrix is larger.
        const cx alpha(alphar(k), alphai(k));
        const double b = beta(k);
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
    double A[4] = {0, q, g, 0};
    const fint n = 2;
    fint ilo = 0, ihi = 0, info = 0;
    double scale[2] = {1, 1};
    lapack::dgebal_("B", &n, A, &n, &ilo, &ihi, scale, &info, 1);
    arma::mat22 T(arma::fill::eye);
    lapack::dgebak_("B", "R", &n, &ilo, &ihi, scale, &n, T.memptr(), &n, &info, 1, 1);
    return T;
}

void compress(arma::mat tall, arma::mat& first, arma::mat& second) {
    const arma::uword rows = tall.n_rows, m = tall.n_cols;
    if (m > 0) {
        const fint fm = static_cast<fint>(rows), fk = static_cast<fint>(m);
        fint info = 0, lwork = -1;
        arma::vec tau(m);
        double query = 0;
        lapack::dgeqrf_(&fm, &fk, tall.memptr(), &fm, tau.memptr(), &query, &lwork, &info);
        std::vector<double> work(static_cast<std::size_t>(std::max(query, 1.0)));
        lwork = static_cast<fint>(work.size());
        lapack::dgeqrf_(&fm, &fk, tall.memptr(), &fm, tau.memptr(), work.data(), &lwork, &info);
        for (arma::mat* X : {&first, &second}) {
            const fint fn = static_cast<fint>(X->n_cols);
            lwork = -1;
            lapack::dormqr_("L", "T", &fm, &fn, &fk, tall.memptr(), &fm, tau.memptr(), X->memptr(), &fm, &query,
                            &lwork, &info, 1, 1);
            if (work.size() < static_cast<std::size_t>(query)) work.resize(static_cast<std::size_t>(query));
            lwork = static_cast<fint>(work.size());
            lapack::dormqr_("L", "T", &fm, &fn, &fk, tall.memptr(), &fm, tau.memptr(), X->memptr(), &fm, work.data(),
                            &lwork, &info, 1, 1);
        }
    }
    // Rows m+1..2n+m of Q1'*X, last first: W takes the columns of Q1 in reverse order.
    first = arma::flipud(first.rows(m, rows - 1));
    second = arma::flipud(second.rows(m, rows - 1));
}

arma::cx_mat orthonormal_columns(arma::cx_mat Y, arma::uword k) {
    arma::cx_mat Qe, Re;
    if (!arma::qr_econ(Qe, Re, Y)) throw platform::NumericError("QR factorization failed");
    return Qe.cols(0, k - 1);
}

bool right_divide(const arma::cx_mat& X2, arma::cx_mat X1, arma::cx_mat& X) {
    const fint n = static_cast<fint>(X1.n_rows), rows = static_cast<fint>(X2.n_rows);
    std::vector<fint> ipiv(X1.n_rows);
    fint info = 0;
    lapack::zgetrf_(&n, &n, X1.memptr(), &n, ipiv.data(), &info);
    double rcond = 0;
    std::vector<cx> work(2 * X1.n_rows);
    std::vector<double> rwork(X1.n_rows);
    fint cinfo = 0;
    lapack::ztrcon_("1", "U", "N", &n, X1.memptr(), &n, &rcond, work.data(), rwork.data(), &cinfo, 1, 1, 1);
    // A NaN estimate fails the test as a singular factor does.
    if (!(rcond > arma::datum::eps)) return false;
    X = X2;
    const cx unit(1, 0);
    lapack::ztrsm_("R", "U", "N", "N", &rows, &n, &unit, X1.memptr(), &n, X.memptr(), &rows, 1, 1, 1, 1);
    lapack::ztrsm_("R", "L", "N", "U", &rows, &n, &unit, X1.memptr(), &n, X.memptr(), &rows, 1, 1, 1, 1);
    // X1 = P'*Lf*U with P' the row interchanges in order; X*P undoes them on the columns, last first.
    for (arma::uword i = X1.n_rows; i-- > 0;) {
        const arma::uword j = static_cast<arma::uword>(ipiv[i] - 1);
        if (j != i) X.swap_cols(i, j);
    }
    return true;
}

}  // namespace riccati::detail
