#pragma once
// Complex modes of the damped shear beam and the modal state space.
#include "engine/model.hpp"

#include <armadillo>

namespace engine {

// Period of a mode from its damped circular frequency: 6.28/omega, or 628 below 0.01.
double modal_period(double omega_d);

struct ModeTable {
    arma::uword N = 0;           // number of modes
    arma::cx_rowvec lambda;      // selected eigenvalue of each mode, sorted
    arma::rowvec re, im;         // Re lambda, signed Im lambda (sorted keys)
    arma::rowvec omega_d;        // |Im lambda|
    arma::rowvec zeta;           // -Re lambda / |lambda|
    arma::rowvec period;         // modal_period(omega_d)
    arma::cx_mat Phi;            // n-by-N mode shapes, largest storey entry exactly 1
    arma::cx_mat dPhi;           // D*Phi
    arma::cx_rowvec m_mod;       // phi^H M phi
};

// Eigen analysis: the 2N eigenvalues of the state matrix A nearest to 0, one member of each
// pair (odd entries), ordered by increasing signed imaginary part with the selection sort
// whose ties go to the last equal key; shapes from the conjugated displacement part of the
// eigenvectors, normalised on the storey entry of largest magnitude (ties: higher node).
ModeTable eigen_analysis(const arma::sp_mat& A, const StructureMatrices& s, arma::uword N);

// The selection sort of the modes: returns the permutation and sorts `keys` in place.
arma::uvec sort_modes(arma::rowvec& keys);

// Index (0-based) of the storey entry of largest magnitude among the first ns entries; ties
// go to the higher node.
arma::uword normalising_entry(const arma::cx_vec& phi, arma::uword ns);

// Modal state space. State [q_r; q_i] with q' = lambda q + psi*(forces), so the state
// matrix is [Lr -Li; Li Lr]: block-diagonal 2x2 per mode, kept here in complex form.
struct ModalSpace {
    arma::cx_mat psi;       // N-by-n projection rows (F_m)
    arma::cx_mat Bm;        // N-by-nf
    arma::cx_vec Em;        // N
    arma::cx_rowvec Gamma;  // seismic participation factors
    arma::cx_vec q0;        // initial modal coordinates
};

// The real modal state matrix [Lr -Li; Li Lr] (2N-by-2N).
arma::mat modal_state_matrix(const ModeTable& modes);

// B_L is n-by-nf (may be empty of columns); x0, v0 initial displacement and velocity.
ModalSpace modal_transformation(const ModeTable& modes, const StructureMatrices& s, const arma::sp_mat& BL,
                                const arma::vec& x0, const arma::vec& v0);

// [Re z; Im z] of a complex matrix.
arma::mat stack_real_imag(const arma::cx_mat& z);

}  // namespace engine
