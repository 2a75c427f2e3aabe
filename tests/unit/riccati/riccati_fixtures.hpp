#pragma once
// Small systems shared by the Riccati tests, each with a fact that does not come from the
// solvers: closed forms, stability, symmetry.
#include <algorithm>
#include <armadillo>
#include <complex>

namespace riccati_test {

// LAPACK's own reordering of a complex Schur form: the independent reference for schord.
extern "C" void ztrsen_(const char* job, const char* compq, const int* select, const int* n, std::complex<double>* t,
                        const int* ldt, std::complex<double>* q, const int* ldq, std::complex<double>* w, int* m,
                        double* s, double* sep, std::complex<double>* work, const int* lwork, int* info, std::size_t,
                        std::size_t);

// The leading k Schur vectors of the complex Schur form of H (computed by the platform's
// complex Schur), reordered by LAPACK so that the eigenvalues `wanted` selects lead.
template <class Wanted>
arma::cx_mat lapack_leading_schur_vectors(const arma::mat& H, Wanted wanted, arma::uword& k) {
    arma::cx_mat U, T;
    arma::schur(U, T, arma::cx_mat(H, arma::zeros(arma::size(H))));
    const int n = static_cast<int>(H.n_rows);
    std::vector<int> select(H.n_rows);
    k = 0;
    for (arma::uword i = 0; i < H.n_rows; ++i) k += (select[i] = wanted(T(i, i)));
    arma::cx_vec w(H.n_rows);
    int m = 0, info = 0, lwork = n * n;
    double s = 0, sep = 0;
    std::vector<std::complex<double>> work(H.n_rows * H.n_rows);
    ztrsen_("N", "V", select.data(), &n, T.memptr(), &n, U.memptr(), &n, w.memptr(), &m, &s, &sep, work.data(), &lwork,
            &info, 1, 1);
    return U.cols(0, k - 1);
}

// Damped shear chain of `storeys` masses (conventional state [x; v]): mass m, stiffness k and
// damping c per storey, fixed base.
inline arma::mat shear_state_matrix(arma::uword storeys, double m = 1.0, double k = 3.4, double c = 0.1) {
    arma::mat K(storeys, storeys, arma::fill::zeros);
    for (arma::uword i = 0; i < storeys; ++i) {
        K(i, i) = (i + 1 < storeys) ? 2 * k : k;
        if (i + 1 < storeys) K(i, i + 1) = K(i + 1, i) = -k;
    }
    const arma::mat C = K * (c / k);
    arma::mat A(2 * storeys, 2 * storeys, arma::fill::zeros);
    A.submat(0, storeys, storeys - 1, 2 * storeys - 1).eye();
    A.submat(storeys, 0, 2 * storeys - 1, storeys - 1) = -K / m;
    A.submat(storeys, storeys, 2 * storeys - 1, 2 * storeys - 1) = -C / m;
    return A;
}

// Force inputs acting on the velocities: a single force at the top and a pair between the
// two lowest storeys.
inline arma::mat shear_input_matrix(arma::uword storeys, double m = 1.0) {
    arma::mat B(2 * storeys, 2, arma::fill::zeros);
    B(2 * storeys - 1, 0) = 1 / m;
    B(storeys, 1) = -1 / m;
    if (storeys > 1) B(storeys + 1, 1) = 1 / m;
    return B;
}

// Zero-order-hold discretisation: Phi = exp(A dt), Gamma = int_0^dt exp(A s) ds B, from one
// exponential of the augmented matrix.
struct Discrete {
    arma::mat Phi, Gamma;
};
inline Discrete discretise(const arma::mat& A, const arma::mat& B, double dt) {
    const arma::uword n = A.n_rows, m = B.n_cols;
    arma::mat aug(n + m, n + m, arma::fill::zeros);
    aug.submat(0, 0, n - 1, n - 1) = A * dt;
    aug.submat(0, n, n - 1, n + m - 1) = B * dt;
    const arma::mat e = arma::expmat(aug);
    return {e.submat(0, 0, n - 1, n - 1), e.submat(0, n, n - 1, n + m - 1)};
}

// Every value of a has a distinct partner in b within tol*(1 + |value|), and the sizes match.
// Ordered by real part, then imaginary part.
inline arma::cx_vec sorted(arma::cx_vec v) {
    std::sort(v.begin(), v.end(), [](std::complex<double> a, std::complex<double> b) {
        return a.real() < b.real() || (a.real() == b.real() && a.imag() < b.imag());
    });
    return v;
}

inline bool same_multiset(const arma::cx_vec& a, const arma::cx_vec& b, double tol) {
    if (a.n_elem != b.n_elem) return false;
    std::vector<bool> used(b.n_elem, false);
    for (const auto& v : a) {
        arma::uword best = b.n_elem;
        for (arma::uword j = 0; j < b.n_elem; ++j)
            if (!used[j] && (best == b.n_elem || std::abs(b(j) - v) < std::abs(b(best) - v))) best = j;
        if (best == b.n_elem || std::abs(b(best) - v) > tol * (1 + std::abs(v))) return false;
        used[best] = true;
    }
    return true;
}

inline arma::cx_mat complex(const arma::mat& X) { return arma::conv_to<arma::cx_mat>::from(X); }

inline arma::mat scalar(double x) { return arma::mat(1, 1, arma::fill::value(x)); }

// A damped shear chain of `storeys` storeys with a tuned mass damper (mass 0.05, spring and
// dashpot tuned near the first mode) hung on each of the top `dampers` storeys; the inputs of
// shear_input_matrix act on the storeys.
struct Chain {
    arma::mat A, B;
};
inline Chain chain_with_dampers(arma::uword storeys, arma::uword dampers, double c) {
    const arma::uword n = storeys + dampers;
    arma::mat K(n, n, arma::fill::zeros), C(n, n, arma::fill::zeros);
    const auto couple = [](arma::mat& M, arma::uword i, arma::uword j, double v) {
        M(i, i) += v;
        M(j, j) += v;
        M(i, j) -= v;
        M(j, i) -= v;
    };
    for (arma::uword i = 0; i < storeys; ++i) {
        if (i == 0) {
            K(0, 0) += 3.4;
            C(0, 0) += c;
        } else {
            couple(K, i - 1, i, 3.4);
            couple(C, i - 1, i, c);
        }
    }
    arma::vec mass(n, arma::fill::ones);
    for (arma::uword t = 0; t < dampers; ++t) {
        mass(storeys + t) = 0.05;
        couple(K, storeys - 1 - t, storeys + t, 0.05 * 0.012);
        couple(C, storeys - 1 - t, storeys + t, 0.05 * 0.02);
    }
    Chain out;
    out.A.zeros(2 * n, 2 * n);
    out.A.submat(0, n, n - 1, 2 * n - 1).eye();
    out.A.submat(n, 0, 2 * n - 1, n - 1) = -arma::diagmat(1 / mass) * K;
    out.A.submat(n, n, 2 * n - 1, 2 * n - 1) = -arma::diagmat(1 / mass) * C;
    out.B.zeros(2 * n, 2);
    out.B.rows(n, n + storeys - 1) = shear_input_matrix(storeys).rows(storeys, 2 * storeys - 1);
    return out;
}

inline arma::mat velocity_weight(arma::uword n) {
    arma::mat Q(2 * n, 2 * n, arma::fill::zeros);
    Q.submat(n, n, 2 * n - 1, 2 * n - 1).eye();
    return Q;
}

}  // namespace riccati_test
