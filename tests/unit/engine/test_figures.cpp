// The figure list: which figures appear for the switch and load combinations, in which
// order, with which numbers, names, titles, legends and ticks.
#include "engine/figures.hpp"
#include "tolerance.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace engine;

namespace {

struct RunShape {
    arma::uword ns = 20, N = 4, numtmd = 0, iter = 1, nf = 3, numsteps = 10;
    bool modal = true, control = true, quake = true, periodic = false, freevib = false;
    double Riccati = 1;
    arma::uvec nodloc;
};

// A result with the shapes the figures read; the values are placeholders.
RunResult make_result(const RunShape& s) {
    RunResult r;
    r.ns = s.ns;
    r.n = s.ns + s.numtmd;
    r.numtmd = s.numtmd;
    r.tmdamp = s.numtmd > 0;
    r.nodloc = s.nodloc.is_empty() ? arma::uvec(s.numtmd, arma::fill::value(s.ns)) : s.nodloc;
    r.nummode = s.N;
    r.modal = s.modal;
    r.control = s.control;
    r.quake = s.quake;
    r.periodic = s.periodic;
    r.loads = s.quake + s.periodic + s.freevib;
    r.iter = r.loads >= 1 ? s.iter : 0;
    r.nf = s.control ? s.nf : 0;
    r.numsteps = s.numsteps;
    r.inputs.Riccati = s.Riccati;
    // Every figure group switched on, as the run control window starts a run.
    for (double* on : {&r.inputs.fig_modes, &r.inputs.fig_stiff, &r.inputs.fig_modal, &r.inputs.fig_resp,
                       &r.inputs.fig_modcoord, &r.inputs.fig_force, &r.inputs.fig_ground, &r.inputs.fig_damper})
        *on = 1;
    r.modes.N = s.N;
    r.modes.Phi = arma::cx_mat(r.n, s.N, arma::fill::ones);
    r.modes.dPhi = r.modes.Phi;
    r.modes.m_mod = arma::cx_rowvec(s.N, arma::fill::ones);
    r.modes.period = arma::rowvec(s.N, arma::fill::ones);
    r.modes.zeta = r.modes.period;
    r.Gamma = r.modes.m_mod;
    r.Tc = r.Td = r.zeta_c = r.zeta_d = r.modes.period;
    r.k0 = r.k_fin = arma::rowvec(s.ns, arma::fill::ones);
    r.measures.numbers = arma::regspace<arma::rowvec>(0, r.iter);
    r.measures.mean = r.measures.deviation = r.measures.design = arma::rowvec(r.iter + 1, arma::fill::ones);
    r.measures.mean_line = r.measures.design_line = r.k0;
    r.t_rec = r.a_s = arma::vec(30, arma::fill::ones);
    r.record_name = "Mexico City 2";
    r.t = arma::rowvec(s.numsteps + 1, arma::fill::ones);
    r.x_max = r.v_max = r.a_max = r.xt_max = r.d_el = r.dv_el = r.F_el = r.F_vis = arma::vec(s.ns, arma::fill::ones);
    r.X_peak.values = r.Xtot_peak.values = r.V_peak.values = r.Acc_peak.values = r.t;
    for (arma::uword t = 0; t < std::min<arma::uword>(s.numtmd, 2); ++t) {
        r.damper_node_x.push_back({0, r.t});
        r.damper_rel_x.push_back({0, r.t});
    }
    r.d_tmd = r.dv_tmd = r.F_tmd = r.Fv_tmd = arma::vec(s.numtmd, arma::fill::ones);
    const arma::uword shown = std::min<arma::uword>(s.N, 3);
    r.q_r = r.q_i = arma::mat(shown, s.numsteps + 1, arma::fill::ones);
    r.u = arma::mat(r.nf, s.numsteps, arma::fill::ones);
    r.P_u = arma::rowvec(s.numsteps, arma::fill::ones);
    r.u_max = arma::vec(r.nf, arma::fill::ones);
    return r;
}

std::vector<std::string> titles(const std::vector<FigureDescription>& figures) {
    std::vector<std::string> out;
    for (const auto& f : figures) out.push_back(f.title);
    return out;
}

const std::string A1 = "Modal displacement profile - real part - structure";
const std::string A2 = "Modal displacement profile - imaginary part - structure";
const std::string A3 = "Element internodal modal displacement profile - real part - structure";
const std::string A4 = "Element internodal modal displacement profile - imaginary part - structure";
const std::string B1 = "Modal participation factor for seismic excitation";
const std::string B2 = "Modal mass factors";
const std::string B3a = "Modal damping ratio with and without contin. or discr. feedback - no saturation limit";
const std::string B3b = "Modal damping ratio with continuous feedback - no saturation limit";
const std::string B3c = "Modal damping ratio without feedback";
const std::string C1a = "Iterated element shear stifness distribution - structure";
const std::string C1b = "Element shear stifness distribution - structure";
const std::string D1 = "Ground Acceleration Time History for Mexico City 2";
const std::string E1 = "Element internodal displacement profile - structure";
const std::string E2 = "Element internodal displacement measures - structure";
const std::string E3 = "Profile of the max. nodal relative displacement - structure";
const std::string E4 = "Profile of the max. nodal relative velocity - structure";
const std::string E5 = "Profile of the max. nodal total acceleration/g - structure";
const std::string E6 = "Time history of the max. nodal relative displacement - structure";
const std::string E7 = "Time history of the max. nodal total displacement - structure";
const std::string E8 = "Time history of the max. nodal relative velocity - structure";
const std::string E9 = "Time history of max. total nodal acceleration/g - structure";
const std::string E10 = "Time history of the nodal and damper displacements";
const std::string E11 = "Time history of the nodal and damper displacements - damper 1";
const std::string E12 = "Time history of the nodal and damper displacements - damper 2";
const std::string F1 = "Time history response of the real part of the modal coordinates";
const std::string F2 = "Time history response of the imaginary part of the modal coordinates";
const std::string G1 = "Maximum value of the control forces";
const std::string G2 = "Time history of the magnitudes of the control forces";
const std::string G3 = "Time history of the power supplied by the control force system";
const std::string H1 = "Profile of the max. elastic element force - structure";
const std::string H2 = "Profile of the max. elastic force - TMD";
const std::string H3 = "Profile of the max. inter-nodal displacement - TMD";
const std::string H4 = "Profile of the max. element viscous damper force - structure";
const std::string H5 = "Profile of the max. viscous force - TMD";
const std::string H6 = "Profile of the max. element inter-nodal displacement rate - structure";
const std::string H7 = "Profile of the max. inter-nodal displacement rate - TMD";

}  // namespace

TEST(Figures, FullRunProducesThirtyTwoFiguresInOrder) {
    RunShape s;
    s.numtmd = 2;
    const auto figures = result_figures(make_result(s));
    const std::vector<std::string> expected = {A1, A2, A3, A4, B1, B2, B3a, C1a, D1, E1, E2, E3, E4, E5, E6, E7,
                                               E8, E9, E11, E12, F1, F2, G1, G2, G3, H1, H2, H3, H4, H5, H6, H7};
    ASSERT_EQ(titles(figures), expected);
    for (std::size_t i = 0; i < figures.size(); ++i) {
        const FigureDescription& f = figures[i];
        EXPECT_EQ(f.number, static_cast<int>(i) + 2);
        const bool unnamed = f.title == E2 || f.title == E7 || f.title == G2;
        ASSERT_EQ(f.name.has_value(), !unnamed) << f.title;
        if (!unnamed) {
            EXPECT_EQ(*f.name, "FIG/ZELK:" + f.title);
        }
    }
    EXPECT_EQ(figures.back().number, 33);
}

TEST(Figures, SelectionBySwitchesAndLoads) {
    struct Case {
        const char* name;
        RunShape setup;
        std::vector<std::string> expected;
    };
    RunShape no_load;
    no_load.quake = false;
    no_load.modal = false;
    RunShape free_vibration;
    free_vibration.quake = false;
    free_vibration.freevib = true;
    free_vibration.control = false;
    free_vibration.iter = 0;
    RunShape no_modes;
    no_modes.N = 0;
    no_modes.modal = false;
    no_modes.quake = false;
    no_modes.periodic = true;
    no_modes.control = false;
    no_modes.numtmd = 1;
    const Case cases[] = {
        {"no load, control, conventional", no_load, {A1, A2, A3, A4, B3b, C1b}},
        {"free vibration, no control, modal, no iteration",
         free_vibration,
         {A1, A2, A3, A4, B1, B2, B3c, C1b, E1, E3, E4, E5, E6, E8, E9, F1, F2, H1, H4, H6}},
        {"no eigen analysis, harmonic load, one damper",
         no_modes,
         {C1a, E1, E2, E3, E4, E5, E6, E8, E9, E10, H1, H2, H3, H4, H5, H6, H7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(titles(result_figures(make_result(c.setup))), c.expected);
    }
}

TEST(Figures, GroupSwitchesRemoveTheirFigures) {
    RunShape s;
    RunResult r = make_result(s);
    r.inputs.fig_modes = r.inputs.fig_modal = r.inputs.fig_stiff = r.inputs.fig_ground = 0;
    r.inputs.fig_resp = r.inputs.fig_modcoord = r.inputs.fig_force = r.inputs.fig_damper = 0;
    // H1 needs only a load; the reserved switches are never read.
    r.inputs.fig_spare1 = r.inputs.fig_spare2 = 1;
    const auto figures = result_figures(r);
    EXPECT_EQ(titles(figures), (std::vector<std::string>{H1}));
    EXPECT_EQ(figures[0].number, 2);
}

TEST(Figures, LegendsTicksAndTexts) {
    RunShape s;
    s.N = 2;
    s.Riccati = 0;
    const auto two = result_figures(make_result(s));
    ASSERT_EQ(two[0].series.size(), 2u);
    EXPECT_EQ(two[0].legend->labels, (std::vector<std::string>{"First mode", "Second mode"}));
    EXPECT_EQ(two[0].legend->location, 4);
    EXPECT_EQ(two[0].series[1].style, "-r");
    const FigureDescription& damping = two[6];
    ASSERT_EQ(damping.title, B3a);
    EXPECT_EQ(damping.legend->labels, (std::vector<std::string>{"continuous", "discrete-finite time", "no feedback"}));
    EXPECT_EQ(damping.ylabel, "modal damping ratio ");

    s.N = 6;
    s.ns = 45;
    const auto six = result_figures(make_result(s));
    EXPECT_EQ(six[0].series.size(), 4u);
    EXPECT_NEAR_TOL(arma::mat(six[0].ytick), arma::mat(arma::regspace<arma::rowvec>(1, 3, 43)));
    const auto find = [](const std::vector<FigureDescription>& figures, const std::string& title) {
        for (const auto& f : figures) {
            if (f.title == title) return f;
        }
        ADD_FAILURE() << "missing " << title;
        return FigureDescription{};
    };
    const FigureDescription e7 = find(six, E7);
    EXPECT_EQ(e7.ylabel, "nodal  displacement");
    const FigureDescription f1 = find(six, F1);
    EXPECT_EQ(f1.series.size(), 3u);
    EXPECT_EQ(f1.series[2].style, "-.k");
    EXPECT_EQ(f1.legend->location, 1);
    EXPECT_EQ(find(six, H1).xlabel, "maximum  elastic force");
    EXPECT_EQ(find(six, D1).xlabel, " Time (sec) ");

    // A damper on the top storey lifts the mode-shape ticks to ns + 1; elsewhere it does not.
    RunShape top;
    top.ns = 20;
    top.numtmd = 1;
    top.nodloc = arma::uvec{20};
    EXPECT_NEAR_TOL(arma::mat(result_figures(make_result(top))[0].ytick),
                    arma::mat(arma::regspace<arma::rowvec>(1, 2, 21)));
    top.nodloc = arma::uvec{7};
    EXPECT_NEAR_TOL(arma::mat(result_figures(make_result(top))[0].ytick),
                    arma::mat(arma::regspace<arma::rowvec>(1, 1, 20)));
}
