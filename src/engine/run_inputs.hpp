#pragma once
// The 69 inputs of the run as typed copies. The run control window hands them over as
// untyped values (the dispatch entry zelk_gui08); from_values turns them into this struct
// once, and every stage reads its fields. Counts, flags and node numbers stay doubles with
// integer values, as the parameter state holds them; rows are 1-by-n.
#include "platform/core/value.hpp"

#include <armadillo>
#include <vector>

namespace engine {

struct RunInputs {
    double ndof = 20;
    double prop = 2;
    double constiff = 3400000;
    double condamp = 10000;
    double conmass = 1000;
    double kbase = 3400000;
    double alpha = 0.017;
    arma::rowvec c, k, m;
    double tmdamp = 0;
    double numtmd = 1;
    arma::rowvec nodloc, md, kd, cd;
    double typ1 = 1;
    double typ2 = 1;
    double modal = 1;
    double nummode = 4;
    double quake = 1;
    double Earthquake = 4;
    double scale = 1;
    double periodic = 0;
    double numfreq = 2;
    arma::rowvec Tf, pmax, phase;
    double lddistr = 3;
    double nod_con = 20;
    double freevib = 0;
    double control = 0;
    double Riccati = 1;
    double numsingle = 1;
    double selfeq = 3;
    double maxF = 10000;
    double singl = 0;
    double equ = 1;
    arma::rowvec Esingle;
    arma::mat Eselfeq;
    arma::rowvec wsingle, weq, wr;
    double defweight = 0;
    double numdefm = 3;
    arma::rowvec eldefm, weight;
    double scale_el = 0.02;
    arma::rowvec wmod;
    double scale_v = 0.02;
    double scale_vel = 5000000000;
    double it = 1;
    double iter = 1;
    double desmm = 0.0125;
    double dtime = 0.02;
    double numsteps = 4500;
    double delay = 0;
    platform::TextCell EQ_data;
    double fig_modes = 1;
    double fig_stiff = 1;
    double fig_modal = 1;
    double fig_resp = 1;
    double fig_spare1 = 0;
    double fig_modcoord = 1;
    double fig_force = 1;
    double fig_ground = 1;
    double fig_spare2 = 0;
    double fig_damper = 1;
    double h_guictrl = 0;
};

// Number of inputs of the run.
inline constexpr std::size_t run_input_count = 69;

// The register's name of run input `position` (1-based), for messages.
const char* run_input_name(std::size_t position);

// Converts the run's 69 values, in the register's order. A scalar input takes the first
// element of a non-empty real matrix; a row input takes all elements of a real matrix in
// storage order; Eselfeq keeps its shape; EQ_data must be a cell of texts. Throws
// platform::UsageError naming the input when the count or a type is wrong.
RunInputs from_values(const std::vector<platform::Value>& values);

}  // namespace engine
