#pragma once
// Active control: where the actuator forces act, how the design weights the response, the
// continuous and discrete feedback gains and the damping of the controlled structure.
#include "engine/modes.hpp"
#include "riccati/riccati.hpp"

#include <armadillo>


namespace engine {

struct ControlLayout {
    arma::uword numsingle = 0;
    arma::uword selfeq = 0;
    arma::rowvec Esingle;  // node of each single force (1-based)
    arma::mat Eselfeq;     // selfeq-by-2 node pairs (1-based)
    arma::rowvec wr;       // force weights, single forces first
    bool defweight = false;
    bool modal = false;
    arma::uword nummode = 0;
    arma::rowvec wmod, weight;
    arma::uword numdefm = 0;
    arma::rowvec eldefm;
};

struct ControlSetup {
    arma::uword nf = 0;
    arma::sp_mat BL;       // n-by-nf: +1 at a single force's node; +1 / -1 at a pair's nodes
    arma::mat R;           // nf-by-nf force weighting
    arma::sp_mat Dw;       // numdefm-by-n element selection (element weighting only)
    arma::mat W;           // numdefm-by-numdefm element weights (element weighting only)
    arma::rowvec weight;   // weights after the modal ones replaced them (modal, no element weighting)
};

// Throws platform::UsageError when a node lies outside 1..ns or a weight row is too short.
ControlSetup control_setup(const ControlLayout& layout, arma::uword n, arma::uword ns);

struct WeightingInputs {
    bool modal = false;
    bool defweight = false;
    const ModeTable* modes = nullptr;  // may hold 0 modes in the conventional formulation
    const arma::sp_mat* D = nullptr;
    arma::uword n = 0;
    double scale_el = 0, scale_v = 0, scale_vel = 0;
};

// State weighting Q (2nst-by-2nst). Reference factor of mode i: 4 m_mod(i)^2 omega_d(i)^2.
arma::mat state_weighting(const WeightingInputs& in, const ControlSetup& setup);

// Gain with the columns of the first half of the state (displacements, or the real parts of
// the modal coordinates) set to zero: only the second half is fed back.
arma::mat velocity_feedback_only(arma::mat G);

// The state order from which care and dare try their doubling iteration first: a conventional
// design from there on is large enough to run beside its discretisation.
using riccati::doubling_order;

// Continuous gain: the gain of the algebraic Riccati equation A'X + XA - XBR^-1B'X + Q = 0, as
// care gives it (its methods, its acceptance of an answer, its warnings and failures).
arma::mat continuous_gain(const arma::mat& A, const arma::mat& B, const arma::mat& Q, const arma::mat& R);

// Discrete gain: the discrete algebraic Riccati equation, as dare gives it, when riccati is true,
// otherwise the one-step finite-time-interval gain (R + Gamma'Q Gamma)^-1 Gamma'Q Phi (solved,
// not inverted).
arma::mat discrete_gain(const arma::mat& Phi, const arma::mat& Gamma, const arma::mat& Q, const arma::mat& R,
                        bool riccati);

struct ClosedLoopModes {
    arma::rowvec period, zeta;
};

// Continuous closed loop A - B G: the 2N eigenvalues nearest to 0, odd entries, solver order.
// The sparse form (the conventional state matrix less the few rows that the forces reach)
// takes the shift-invert solver of eigen.hpp instead of the dense QR algorithm.
ClosedLoopModes continuous_closed_loop(const arma::mat& Ac, arma::uword N);
ClosedLoopModes continuous_closed_loop(const arma::sp_mat& Ac, arma::uword N);

// Discrete closed loop Phi - Gamma G: the 2N eigenvalues of largest magnitude, even entries;
// the period is 628 where the open-loop damped frequency omega_d(j) is below 0.01.
ClosedLoopModes discrete_closed_loop(const arma::mat& Ad, arma::uword N, const arma::rowvec& omega_d, double dtime);

}  // namespace engine
