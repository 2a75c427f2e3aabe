#include "engine/modes.hpp"

#include "engine/eigen.hpp"

#include <cmath>

namespace engine {

double modal_period(double omega_d) { return omega_d >= 0.01 ? 6.28 / omega_d : 628.0; }

arma::uvec sort_modes(arma::rowvec& keys) {
    const arma::uword N = keys.n_elem;
    arma::uvec perm = arma::regspace<arma::uvec>(0, N == 0 ? 0 : N - 1);
    if (N == 0) return arma::uvec();
    for (arma::uword i = 0; i + 1 < N; ++i) {
        double smallest = keys(i);
        bool found = false;
        arma::uword at = i;
        for (arma::uword j = i + 1; j < N; ++j) {
            if (keys(j) <= smallest) {
                smallest = keys(j);
                at = j;
                found = true;
            }
        }
        if (found) {
            std::swap(perm(i), perm(at));
            keys(at) = keys(i);
            keys(i) = smallest;
        }
    }
    return perm;
}

arma::uword normalising_entry(const arma::cx_vec& phi, arma::uword ns) {
    arma::uword at = 0;
    double largest = std::abs(phi(0));
    for (arma::uword j = 1; j < ns; ++j) {
        const double magnitude = std::abs(phi(j));
        if (magnitude >= largest) {
            largest = magnitude;
            at = j;
        }
    }
    return at;
}

ModeTable eigen_analysis(const arma::sp_mat& A, const StructureMatrices& s, arma::uword N) {
    const arma::uword n = s.n;
    const EigenPairs pairs = smallest_magnitude(A, 2 * N);
    const arma::uword available = pairs.values.n_elem / 2;
    N = std::min(N, available);

    arma::cx_rowvec raw(N);
    arma::rowvec raw_omega(N), raw_zeta(N), raw_period(N), keys(N);
    for (arma::uword i = 0; i < N; ++i) {
        raw(i) = pairs.values(2 * i);
        raw_omega(i) = std::abs(raw(i).imag());
        raw_zeta(i) = -raw(i).real() / std::abs(raw(i));
        raw_period(i) = modal_period(raw_omega(i));
        keys(i) = raw(i).imag();
    }
    const arma::uvec perm = sort_modes(keys);

    ModeTable t;
    t.N = N;
    t.lambda = raw.cols(perm);
    t.re = arma::real(t.lambda);
    t.im = keys;
    t.omega_d = raw_omega.cols(perm);
    t.zeta = raw_zeta.cols(perm);
    t.period = raw_period.cols(perm);
    t.Phi.set_size(n, N);
    t.m_mod.set_size(N);
    for (arma::uword i = 0; i < N; ++i) {
        arma::cx_vec phi = arma::conj(pairs.vectors.col(2 * perm(i)).head(n));
        phi /= phi(normalising_entry(phi, s.ns));
        t.Phi.col(i) = phi;
        t.m_mod(i) = arma::cdot(phi, phi % s.mass);
    }
    t.dPhi = arma::cx_mat(arma::mat(s.D * arma::real(t.Phi)), arma::mat(s.D * arma::imag(t.Phi)));
    return t;
}

arma::mat stack_real_imag(const arma::cx_mat& z) { return arma::join_cols(arma::real(z), arma::imag(z)); }

arma::mat modal_state_matrix(const ModeTable& modes) {
    const arma::mat Lr = arma::diagmat(modes.re);
    const arma::mat Li = arma::diagmat(modes.im);
    return arma::join_cols(arma::join_rows(Lr, -Li), arma::join_rows(Li, Lr));
}

ModalSpace modal_transformation(const ModeTable& modes, const StructureMatrices& s, const arma::sp_mat& BL,
                                const arma::vec& x0, const arma::vec& v0) {
    const arma::uword N = modes.N;
    ModalSpace q;
    q.psi.set_size(N, s.n);
    q.Em.set_size(N);
    q.Gamma.set_size(N);
    q.q0.set_size(N);
    const arma::vec Kx0 = s.K * x0;
    const arma::vec Mv0 = s.mass % v0;
    for (arma::uword i = 0; i < N; ++i) {
        const std::complex<double> lambda = modes.lambda(i);
        const arma::cx_vec phi = modes.Phi.col(i);
        const std::complex<double> c_mod = arma::cdot(phi, arma::cx_vec(s.C * arma::real(phi), s.C * arma::imag(phi)));
        const std::complex<double> a = (-2.0 * lambda * lambda) * modes.m_mod(i) - lambda * c_mod;
        const arma::cx_rowvec psi = ((-2.0 * lambda) * (1.0 / a)) * phi.t();
        q.psi.row(i) = psi;
        q.Em(i) = -arma::accu(psi % s.mass.t());
        q.Gamma(i) = modes.im(i) * q.Em(i);
        // (psi*K) x0 and (psi*M) v0 with K symmetric: psi*(K x0).
        q.q0(i) = (-1.0 / lambda) * arma::as_scalar(psi * Kx0) + arma::as_scalar(psi * Mv0);
    }
    q.Bm = BL.n_cols > 0 ? arma::cx_mat(arma::real(q.psi) * BL, arma::imag(q.psi) * BL) : arma::cx_mat(N, 0);
    return q;
}

}  // namespace engine
