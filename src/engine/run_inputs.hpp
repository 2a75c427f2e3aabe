#pragma once
// The 69 inputs of the run as typed copies, which every stage reads. The program fills them
// from its parameters; the run starts from nothing else, so a zero or empty field is a zero
// or empty input, never a default. Counts, flags and node numbers stay doubles with integer
// values, as the parameter state holds them; rows are 1-by-n.
#include "platform/core/value.hpp"

#include <armadillo>
#include <vector>

namespace engine {

struct RunInputs {
    double ndof = 0;
    double prop = 0;
    double constiff = 0;
    double condamp = 0;
    double conmass = 0;
    double kbase = 0;
    double alpha = 0;
    arma::rowvec c, k, m;
    double tmdamp = 0;
    double numtmd = 0;
    arma::rowvec nodloc, md, kd, cd;
    double typ1 = 0;
    double typ2 = 0;
    double modal = 0;
    double nummode = 0;
    double quake = 0;
    double Earthquake = 0;
    double scale = 0;
    double periodic = 0;
    double numfreq = 0;
    arma::rowvec Tf, pmax, phase;
    double lddistr = 0;
    double nod_con = 0;
    double freevib = 0;
    double control = 0;
    double Riccati = 0;
    double numsingle = 0;
    double selfeq = 0;
    double maxF = 0;
    double singl = 0;
    double equ = 0;
    arma::rowvec Esingle;
    arma::mat Eselfeq;
    arma::rowvec wsingle, weq, wr;
    double defweight = 0;
    double numdefm = 0;
    arma::rowvec eldefm, weight;
    double scale_el = 0;
    arma::rowvec wmod;
    double scale_v = 0;
    double scale_vel = 0;
    double it = 0;
    double iter = 0;
    double desmm = 0;
    double dtime = 0;
    double numsteps = 0;
    double delay = 0;
    platform::TextCell EQ_data;
    double fig_modes = 0;
    double fig_stiff = 0;
    double fig_modal = 0;
    double fig_resp = 0;
    double fig_spare1 = 0;
    double fig_modcoord = 0;
    double fig_force = 0;
    double fig_ground = 0;
    double fig_spare2 = 0;
    double fig_damper = 0;
    double h_guictrl = 0;
};

// Number of inputs of the run.
inline constexpr std::size_t run_input_count = 69;

}  // namespace engine
