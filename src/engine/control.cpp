#include "engine/control.hpp"

#include "engine/eigen.hpp"
#include "platform/core/errors.hpp"
#include "riccati/riccati.hpp"

#include <cmath>
#include <string>

namespace engine {
namespace {

arma::uword storey_node(double node, arma::uword ns, const char* what) {
    if (!(node >= 1) || node > static_cast<double>(ns) || node != std::floor(node)) {
        throw platform::UsageError(std::string("zelk_gui08: ") + what + " must be a storey node 1 to " +
                                   std::to_string(ns));
    }
    return static_cast<arma::uword>(node) - 1;
}

void require_length(const arma::rowvec& row, arma::uword length, const char* name) {
    if (row.n_elem < length) {
        throw platform::UsageError(std::string("zelk_gui08: ") + name + " has " + std::to_string(row.n_elem) +
                                   " entries, " + std::to_string(length) + " needed");
    }
}

}  // namespace

ControlSetup control_setup(const ControlLayout& c, arma::uword n, arma::uword ns) {
    ControlSetup out;
    out.nf = c.numsingle + c.selfeq;
    require_length(c.Esingle, c.numsingle, "Esingle");
    if (c.selfeq > 0 && (c.Eselfeq.n_rows < c.selfeq || c.Eselfeq.n_cols < 2)) {
        throw platform::UsageError("zelk_gui08: Eselfeq must have " + std::to_string(c.selfeq) + " rows of two nodes");
    }
    require_length(c.wr, out.nf, "wr");
    out.BL.zeros(n, out.nf);
    for (arma::uword i = 0; i < c.numsingle; ++i) out.BL(storey_node(c.Esingle(i), ns, "Esingle"), i) = 1.0;
    for (arma::uword j = 0; j < c.selfeq; ++j) {
        const arma::uword column = c.numsingle + j;
        // Set in this order so that a pair on one node keeps only the -1.
        out.BL(storey_node(c.Eselfeq(j, 0), ns, "Eselfeq"), column) = 1.0;
        out.BL(storey_node(c.Eselfeq(j, 1), ns, "Eselfeq"), column) = -1.0;
    }
    out.R = arma::eye(out.nf, out.nf);
    for (arma::uword i = 0; i < out.nf; ++i) out.R(i, i) = c.wr(i);
    out.weight = c.weight;
    if (!c.defweight && c.modal) {
        require_length(c.wmod, c.nummode, "wmod");
        if (out.weight.n_elem < c.nummode) out.weight.resize(c.nummode);
        out.weight.head(c.nummode) = c.wmod.head(c.nummode);
    }
    if (c.defweight) {
        require_length(c.eldefm, c.numdefm, "eldefm");
        require_length(out.weight, c.numdefm, "weight");
        out.Dw.zeros(c.numdefm, n);
        out.W = arma::eye(c.numdefm, c.numdefm);
        for (arma::uword i = 0; i < c.numdefm; ++i) {
            out.Dw(i, storey_node(c.eldefm(i), ns, "eldefm")) = 1.0;
            out.W(i, i) = out.weight(i);
        }
    }
    return out;
}

arma::mat state_weighting(const WeightingInputs& in, const ControlSetup& setup) {
    const ModeTable& modes = *in.modes;
    const auto reference = [&](arma::uword i) {
        const double m = modes.m_mod(i).real();
        return 4.0 * m * m * modes.omega_d(i) * modes.omega_d(i);
    };
    if (in.modal) {
        const arma::uword N = modes.N;
        if (!in.defweight) {
            require_length(setup.weight, N, "weight");
            arma::mat Q(2 * N, 2 * N, arma::fill::zeros);
            for (arma::uword i = 0; i < N; ++i) Q(N + i, N + i) = setup.weight(i) * reference(i);
            return Q;
        }
        const arma::mat Pr = arma::real(modes.Phi);
        const arma::mat Pi = arma::imag(modes.Phi);
        const arma::mat velocity_map = arma::join_rows(Pr.each_row() % modes.re - Pi.each_row() % modes.im,
                                                       -(Pi.each_row() % modes.re) - Pr.each_row() % modes.im);
        const arma::mat H = arma::mat(setup.Dw * (*in.D * velocity_map));
        return (H.t() * setup.W * H) * (reference(0) * in.scale_el);
    }
    const arma::uword n = in.n;
    const double kappa = (modes.N >= 1 ? reference(0) : in.scale_vel) * in.scale_v;
    if (!in.defweight) {
        arma::mat Q(2 * n, 2 * n, arma::fill::zeros);
        Q.submat(n, n, 2 * n - 1, 2 * n - 1).diag().fill(kappa);
        return Q;
    }
    // H = Dw D [0 I]: the deformation rates of the weighted elements.
    arma::mat H(setup.Dw.n_rows, 2 * n, arma::fill::zeros);
    H.cols(n, 2 * n - 1) = arma::mat(setup.Dw * *in.D);
    return (H.t() * setup.W * H) * kappa;
}

arma::mat velocity_feedback_only(arma::mat G) {
    const arma::uword nst = G.n_cols / 2;
    if (nst > 0) G.cols(0, nst - 1).zeros();
    return G;
}

namespace {

// care and dare asked for the gain, with the force weighting R.
riccati::Options gain_options(const arma::mat& R) {
    riccati::Options options;
    options.R = R;
    options.outputs = 3;
    return options;
}

}  // namespace

arma::mat continuous_gain(const arma::mat& A, const arma::mat& B, const arma::mat& Q, const arma::mat& R) {
    return velocity_feedback_only(riccati::care(A, B, Q, gain_options(R)).G);
}

arma::mat discrete_gain(const arma::mat& Phi, const arma::mat& Gamma, const arma::mat& Q, const arma::mat& R,
                        bool riccati_equation) {
    if (riccati_equation) return velocity_feedback_only(riccati::dare(Phi, Gamma, Q, gain_options(R)).G);
    const arma::mat GtQ = Gamma.t() * Q;
    arma::mat G;
    if (!arma::solve(G, R + GtQ * Gamma, GtQ * Phi, arma::solve_opts::no_approx)) {
        throw platform::NumericError("control design: the finite-time-interval gain equation is singular");
    }
    return velocity_feedback_only(G);
}

namespace {

// Period and damping ratio of the odd entries of the closed loop's 2N eigenvalues nearest 0.
ClosedLoopModes continuous_modes(const arma::cx_vec& values, arma::uword N) {
    ClosedLoopModes out;
    out.period.set_size(N);
    out.zeta.set_size(N);
    for (arma::uword j = 0; j < N; ++j) {
        const std::complex<double> lambda = values(2 * j);
        out.period(j) = modal_period(std::abs(lambda.imag()));
        out.zeta(j) = -lambda.real() / std::abs(lambda);
    }
    return out;
}

}  // namespace

ClosedLoopModes continuous_closed_loop(const arma::mat& Ac, arma::uword N) {
    return continuous_modes(smallest_magnitude_values(Ac, 2 * N), N);
}

ClosedLoopModes continuous_closed_loop(const arma::sp_mat& Ac, arma::uword N) {
    return continuous_modes(smallest_magnitude_values(Ac, 2 * N), N);
}

ClosedLoopModes discrete_closed_loop(const arma::mat& Ad, arma::uword N, const arma::rowvec& omega_d, double dtime) {
    const arma::cx_vec values = largest_magnitude(Ad, 2 * N);
    ClosedLoopModes out;
    out.period.set_size(N);
    out.zeta.set_size(N);
    for (arma::uword j = 0; j < N; ++j) {
        const std::complex<double> z = values(2 * j + 1);
        const double rho = -std::log(std::abs(z));
        const double theta = std::abs(std::arg(z));
        out.zeta(j) = rho / std::sqrt(rho * rho + theta * theta);
        out.period(j) = omega_d(j) >= 0.01 ? 6.28 * dtime / theta : 628.0;
    }
    return out;
}

}  // namespace engine
