#include "engine/eigen.hpp"

#include "platform/core/errors.hpp"
#include "platform/core/lapack.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <vector>

namespace engine {
namespace {

// State matrices up to this order go to the dense solver: below it the QR algorithm is both
// faster than setting up Arnoldi and immune to its convergence limits.
constexpr arma::uword dense_limit = 80;

// Eigenvalues the Arnoldi path asks for: two more than wanted, so that a conjugate pair
// straddling the k-th value is complete.
arma::uword arnoldi_count(arma::uword k) { return k + 2; }

// Whether the k smallest of a sparse A go to the dense solver: a small matrix, or k so close to
// the order that Arnoldi has no room.
bool dense_suits(const arma::sp_mat& A, arma::uword k) {
    return A.n_rows <= dense_limit || arnoldi_count(k) + 2 >= A.n_rows;
}

EigenPairs select(const arma::cx_vec& values, const arma::cx_mat& vectors, arma::uword k, bool increasing) {
    const arma::uvec order = pair_order(values, increasing);
    const arma::uvec chosen = order.head(std::min<arma::uword>(k, order.n_elem));
    EigenPairs out;
    out.values = values.elem(chosen);
    if (!vectors.is_empty()) out.vectors = vectors.cols(chosen);
    return out;
}

// The eigenpairs of A nearest zero as the largest of A^-1: Arnoldi iteration on the inverse,
// A factorised once by sparse LU. The iteration starts from a fixed vector and keeps all its
// state in the solver object, so the same matrix gives the same pairs to the last bit whatever
// was computed before in the process or beside it on other threads (a study runs many runs in
// one process, several at once).
bool inverse_arnoldi(const arma::sp_mat& A, arma::uword asked, arma::cx_vec& values, arma::cx_mat& vectors) {
    using Inverse = arma::newarp::SparseGenRealShiftSolve<double>;
    const Inverse inverse(A, 0.0);
    if (!inverse.valid) return false;
    // Subspace of max(2k + 1, 20) vectors, at least k + 3, at most the order.
    const arma::uword n = A.n_rows;
    const arma::uword subspace = std::min(n, std::max({2 * asked + 1, arma::uword(20), asked + 3}));
    arma::newarp::GenEigsSolver<double, arma::newarp::EigsSelect::LARGEST_MAGN, Inverse> arnoldi(inverse, asked, subspace);
    arnoldi.init();
    if (arnoldi.compute(1000, std::numeric_limits<double>::epsilon()) == 0) return false;
    values = arnoldi.eigenvalues();
    values.transform([](std::complex<double> mu) { return 1.0 / mu; });
    vectors = arnoldi.eigenvectors();
    return true;
}

EigenPairs dense_smallest_all_vectors(const arma::mat& A, arma::uword k) {
    arma::cx_vec values;
    arma::cx_mat vectors;
    if (!arma::eig_gen(values, vectors, A)) {
        throw platform::NumericError("eigenvalue analysis: the eigenvalue problem of the state matrix did not converge");
    }
    return select(values, vectors, k, true);
}

// The dense path with vectors for the chosen eigenvalues only. As the full decomposition does,
// A is balanced (permuted and scaled) and reduced to Hessenberg form; the eigenvalues then come
// from the QR algorithm without the Schur form and its vectors, and the vectors of the chosen
// ones from inverse iteration on the Hessenberg matrix, carried back through the reduction and
// the balancing. False where a LAPACK step reports failure (the caller then decomposes fully).
bool dense_smallest_selected(const arma::mat& A, arma::uword k, EigenPairs& out) {
    namespace lapack = platform::lapack;
    using lapack::integer;
    integer n = static_cast<integer>(A.n_rows);
    if (n == 0) return false;
    arma::mat H = A;
    integer ilo = 0, ihi = 0, info = 0;
    arma::vec scale(A.n_rows);
    const char both = 'B';
    lapack::call(lapack::fortran::dgebal_, &both, &n, H.memptr(), &n, &ilo, &ihi, scale.memptr(), &info, 1);
    if (info != 0) return false;

    arma::vec tau(std::max<integer>(n - 1, 1));
    integer lwork = -1;
    double query = 0;
    lapack::call(lapack::fortran::dgehrd_, &n, &ilo, &ihi, H.memptr(), &n, tau.memptr(), &query, &lwork, &info);
    lwork = std::max<integer>(static_cast<integer>(query), n);
    arma::vec work(static_cast<arma::uword>(lwork));
    lapack::call(lapack::fortran::dgehrd_, &n, &ilo, &ihi, H.memptr(), &n, tau.memptr(), work.memptr(), &lwork, &info);
    if (info != 0) return false;
    // The Hessenberg matrix alone (H keeps the reflectors below its first subdiagonal).
    arma::mat Hessenberg = H;
    for (arma::uword c = 0; c + 2 < A.n_cols; ++c) Hessenberg.col(c).tail(A.n_rows - c - 2).zeros();

    arma::mat T = Hessenberg;
    arma::vec wr(A.n_rows), wi(A.n_rows);
    const char values_only = 'E', no_vectors = 'N';
    double unused = 0;
    const integer one = 1;
    lwork = std::max<integer>(n, static_cast<integer>(work.n_elem));
    if (work.n_elem < static_cast<arma::uword>(lwork)) work.set_size(static_cast<arma::uword>(lwork));
    lapack::call(lapack::fortran::dhseqr_, &values_only, &no_vectors, &n, &ilo, &ihi, T.memptr(), &n, wr.memptr(),
                 wi.memptr(), &unused, &one, work.memptr(), &lwork, &info, 1, 1);
    if (info != 0) return false;

    const arma::cx_vec values = arma::cx_vec(wr, wi);
    const arma::uvec order = pair_order(values, true);
    const arma::uvec chosen = order.head(std::min<arma::uword>(k, order.n_elem));
    // LAPACK lists a conjugate pair as two neighbours, the member with positive imaginary part
    // first; inverse iteration is asked for that member and gives both.
    std::vector<integer> selected(A.n_rows, 0);
    for (const arma::uword j : chosen) {
        if (wi(j) < 0.0 && j > 0) selected[j - 1] = 1;
        else selected[j] = 1;
    }
    integer columns = 0;
    for (arma::uword j = 0; j < A.n_rows; ++j) {
        if (!selected[j]) continue;
        if (wi(j) != 0.0 && (j + 1 >= A.n_rows || wi(j + 1) != -wi(j))) return false;
        columns += wi(j) != 0.0 ? 2 : 1;
    }
    arma::mat V(A.n_rows, static_cast<arma::uword>(columns));
    arma::vec wr_work = wr;  // inverse iteration may move close eigenvalues apart
    arma::vec hwork(static_cast<arma::uword>((n + 2) * n));
    std::vector<integer> fail(static_cast<std::size_t>(columns)), fail_left(fail.size());
    integer used = 0;
    const char right = 'R', from_qr = 'Q', fresh = 'N';
    lapack::call(lapack::fortran::dhsein_, &right, &from_qr, &fresh, selected.data(), &n, Hessenberg.memptr(), &n,
                 wr_work.memptr(), wi.memptr(), &unused, &one, V.memptr(), &n, &columns, &used, hwork.memptr(),
                 fail_left.data(), fail.data(), &info, 1, 1, 1);
    if (info != 0 || used != columns) return false;

    // Back through the reduction, then the balancing.
    const char left = 'L', plain = 'N';
    lwork = -1;
    lapack::call(lapack::fortran::dormhr_, &left, &plain, &n, &columns, &ilo, &ihi, H.memptr(), &n, tau.memptr(),
                 V.memptr(), &n, &query, &lwork, &info, 1, 1);
    lwork = std::max<integer>(static_cast<integer>(query), std::max<integer>(columns, 1));
    if (work.n_elem < static_cast<arma::uword>(lwork)) work.set_size(static_cast<arma::uword>(lwork));
    lapack::call(lapack::fortran::dormhr_, &left, &plain, &n, &columns, &ilo, &ihi, H.memptr(), &n, tau.memptr(),
                 V.memptr(), &n, work.memptr(), &lwork, &info, 1, 1);
    if (info != 0) return false;
    lapack::call(lapack::fortran::dgebak_, &both, &right, &n, &ilo, &ihi, scale.memptr(), &columns, V.memptr(), &n,
                 &info, 1, 1);
    if (info != 0) return false;

    // The vector of each chosen eigenvalue, of unit length as the full decomposition gives it.
    std::vector<arma::uword> column_of(A.n_rows, 0);
    for (arma::uword j = 0, c = 0; j < A.n_rows; ++j) {
        if (!selected[j]) continue;
        column_of[j] = c;
        c += wi(j) != 0.0 ? 2 : 1;
    }
    out.values = values.elem(chosen);
    out.vectors.set_size(A.n_rows, chosen.n_elem);
    for (arma::uword i = 0; i < chosen.n_elem; ++i) {
        const arma::uword j = chosen(i);
        arma::cx_vec v;
        if (wi(j) == 0.0) {
            v = arma::cx_vec(V.col(column_of[j]), arma::vec(A.n_rows, arma::fill::zeros));
        } else {
            const bool upper = wi(j) > 0.0;
            const arma::uword c = column_of[upper ? j : j - 1];
            v = arma::cx_vec(V.col(c), upper ? arma::vec(V.col(c + 1)) : arma::vec(-V.col(c + 1)));
        }
        const double length = arma::norm(v);
        if (!(length > 0.0) || !std::isfinite(length)) return false;
        out.vectors.col(i) = v / length;
    }
    return true;
}

EigenPairs dense_smallest(const arma::mat& A, arma::uword k) {
    EigenPairs out;
    if (dense_smallest_selected(A, k, out)) return out;
    return dense_smallest_all_vectors(A, k);
}

}  // namespace

arma::uvec pair_order(const arma::cx_vec& values, bool increasing) {
    const arma::uword count = values.n_elem;
    // A group is a conjugate pair (head with positive imaginary part, then its partner) or a
    // single value (real, or complex without a partner among the values given).
    struct Group {
        double magnitude;
        arma::uword first;
        arma::uword second;  // == count when single
        arma::uword position;
    };
    std::vector<bool> used(count, false);
    std::vector<Group> groups;
    groups.reserve(count);
    for (arma::uword i = 0; i < count; ++i) {
        if (used[i] || values(i).imag() <= 0.0) continue;
        used[i] = true;
        // Partner: the unused value with negative imaginary part nearest to the conjugate.
        arma::uword partner = count;
        double best = arma::datum::inf;
        for (arma::uword j = 0; j < count; ++j) {
            if (used[j] || values(j).imag() >= 0.0) continue;
            const double d = std::abs(values(j) - std::conj(values(i)));
            if (d < best) {
                best = d;
                partner = j;
            }
        }
        if (partner < count) used[partner] = true;
        groups.push_back({std::abs(values(i)), i, partner, i});
    }
    for (arma::uword i = 0; i < count; ++i) {
        if (!used[i]) groups.push_back({std::abs(values(i)), i, count, i});
    }
    std::stable_sort(groups.begin(), groups.end(), [&](const Group& a, const Group& b) {
        if (a.magnitude != b.magnitude) return increasing ? a.magnitude < b.magnitude : a.magnitude > b.magnitude;
        return a.position < b.position;
    });
    arma::uvec order(count);
    arma::uword next = 0;
    for (const Group& g : groups) {
        order(next++) = g.first;
        if (g.second < count) order(next++) = g.second;
    }
    return order;
}

EigenPairs smallest_magnitude(const arma::mat& A, arma::uword k) { return dense_smallest(A, k); }

EigenPairs smallest_magnitude(const arma::sp_mat& A, arma::uword k) {
    if (dense_suits(A, k)) return dense_smallest(arma::mat(A), k);
    const arma::uword asked = arnoldi_count(k);
    arma::cx_vec values;
    arma::cx_mat vectors;
    bool ok = false;
    try {
        ok = inverse_arnoldi(A, asked, values, vectors);
    } catch (const std::exception&) {
        ok = false;
    }
    if (!ok || values.n_elem < k) return dense_smallest(arma::mat(A), k);
    return select(values, vectors, k, true);
}

arma::cx_vec smallest_magnitude_values(const arma::mat& A, arma::uword k) {
    arma::cx_vec values;
    if (!arma::eig_gen(values, A)) {
        throw platform::NumericError("eigenvalue analysis: the eigenvalue problem of the closed-loop matrix did not converge");
    }
    return select(values, arma::cx_mat(), k, true).values;
}

arma::cx_vec smallest_magnitude_values(const arma::sp_mat& A, arma::uword k) {
    if (dense_suits(A, k)) return smallest_magnitude_values(arma::mat(A), k);
    return smallest_magnitude(A, k).values;
}

arma::cx_vec largest_magnitude(const arma::mat& A, arma::uword k) {
    arma::cx_vec values;
    if (!arma::eig_gen(values, A)) {
        throw platform::NumericError("eigenvalue analysis: the eigenvalue problem of the closed-loop matrix did not converge");
    }
    return select(values, arma::cx_mat(), k, false).values;
}

}  // namespace engine
