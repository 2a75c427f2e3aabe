#include "engine/figures.hpp"

#include <cmath>

namespace engine {
namespace {

bool on(double flag) { return flag == 1; }

arma::rowvec numbers(arma::uword count) {
    return count == 0 ? arma::rowvec() : arma::regspace<arma::rowvec>(1, static_cast<double>(count));
}

arma::rowvec ticks(double first, double step, double last) {
    if (last < first) return arma::rowvec();
    return arma::regspace<arma::rowvec>(first, step, last);
}

arma::rowvec row_of(const arma::vec& v) { return v.t(); }

const char* const mode_names[] = {"First mode", "Second mode", "Third mode", "Fourth mode"};

// Collects the figures; numbering and window names follow the production order.
class FigureList {
public:
    // Room for every figure up front, so references handed out stay valid.
    FigureList() { figures_.reserve(40); }
    FigureDescription& add(std::string title, std::string xlabel, std::string ylabel, bool named = true) {
        FigureDescription f;
        f.number = next_++;
        if (named) f.name = "FIG/ZELK:" + title;
        f.title = std::move(title);
        f.xlabel = std::move(xlabel);
        f.ylabel = std::move(ylabel);
        figures_.push_back(std::move(f));
        return figures_.back();
    }
    std::vector<FigureDescription> take() { return std::move(figures_); }

private:
    std::vector<FigureDescription> figures_;
    int next_ = 2;
};

void mode_shape_series(FigureDescription& f, const arma::mat& quantity, arma::uword ns, const arma::rowvec& ytick) {
    const arma::uword shown = std::min<arma::uword>(quantity.n_cols, 4);
    const char* const styles[] = {"-b", "-r", "-k", "-g"};
    Legend legend{{}, 4};
    f.series.reserve(shown);
    for (arma::uword j = 0; j < shown; ++j) {
        f.series.push_back({quantity.col(j).head(ns).t(), numbers(ns), styles[j]});
        legend.labels.push_back(mode_names[j]);
    }
    f.legend = legend;
    f.ytick = ytick;
}

void modal_coordinate_series(FigureDescription& f, const arma::rowvec& t, const arma::mat& q) {
    const char* const styles[] = {"-b", ":r", "-.k"};
    Legend legend{{}, 1};
    f.series.reserve(3);
    for (arma::uword j = 0; j < std::min<arma::uword>(q.n_rows, 3); ++j) {
        f.series.push_back({t, q.row(j), styles[j]});
        legend.labels.push_back(mode_names[j]);
    }
    f.legend = legend;
}

}  // namespace

std::vector<FigureDescription> result_figures(const RunResult& r) {
    const RunInputs& in = r.inputs;
    const arma::uword ns = r.ns;
    const arma::uword N = r.modes.N;
    const bool loaded = r.loads >= 1;
    bool damper_on_top = false;
    for (arma::uword t = 0; t < r.nodloc.n_elem; ++t) damper_on_top = damper_on_top || r.nodloc(t) == ns;
    const double y_top = static_cast<double>(ns) + (r.tmdamp && damper_on_top ? 1.0 : 0.0);
    const double y_step = std::ceil(y_top / 20.0);
    const double x_step = std::ceil(static_cast<double>(N) / 20.0);
    const arma::rowvec mode_ticks = ticks(1, y_step, y_top);
    const arma::rowvec element_ticks = ticks(1, y_step, static_cast<double>(ns));
    const arma::rowvec damper_ticks = ticks(1, 1, static_cast<double>(r.numtmd));
    const arma::rowvec elements = numbers(ns);
    const arma::rowvec dampers = numbers(r.numtmd);
    const arma::rowvec modes = numbers(N);

    FigureList list;

    if (on(in.fig_modes) && N >= 1) {
        mode_shape_series(list.add("Modal displacement profile - real part - structure", "amplitude", "node number"),
                          arma::real(r.modes.Phi), ns, mode_ticks);
        mode_shape_series(list.add("Modal displacement profile - imaginary part - structure", "amplitude", "node number"),
                          arma::imag(r.modes.Phi), ns, mode_ticks);
        mode_shape_series(list.add("Element internodal modal displacement profile - real part - structure", "amplitude",
                                   "element number"),
                          arma::real(r.modes.dPhi), ns, mode_ticks);
        mode_shape_series(list.add("Element internodal modal displacement profile - imaginary part - structure",
                                   "amplitude", "element number"),
                          arma::imag(r.modes.dPhi), ns, mode_ticks);
    }

    if (on(in.fig_modal) && N >= 1) {
        if (r.modal) {
            const Legend parts{{"real part", "imaginary part"}, 1};
            FigureDescription& b1 = list.add("Modal participation factor for seismic excitation", "mode number",
                                             "modal participation factor");
            b1.series = {{modes, arma::abs(arma::real(r.Gamma)), "*"}, {modes, arma::abs(arma::imag(r.Gamma)), "+"}};
            b1.xtick = ticks(1, x_step, static_cast<double>(N));
            b1.legend = parts;
            FigureDescription& b2 = list.add("Modal mass factors", "mode number", "modal mass");
            b2.series = {{modes, arma::real(r.modes.m_mod), "*"}, {modes, arma::imag(r.modes.m_mod), "+"}};
            b2.xtick = ticks(1, x_step, static_cast<double>(N));
            b2.legend = parts;
        }
        const Series open_loop_plus{r.modes.period, r.modes.zeta, "+"};
        if (r.control && loaded) {
            FigureDescription& f = list.add(
                "Modal damping ratio with and without contin. or discr. feedback - no saturation limit", "modal period",
                "modal damping ratio ");
            f.series = {{r.Tc, r.zeta_c, "s"}, {r.Td, r.zeta_d, "*"}, open_loop_plus};
            f.legend = Legend{{"continuous", in.Riccati == 0 ? "discrete-finite time" : "discrete-Riccati", "no feedback"}, 1};
        } else if (r.control) {
            FigureDescription& f = list.add("Modal damping ratio with continuous feedback - no saturation limit",
                                            "modal period", "modal damping ratio ");
            f.series = {{r.Tc, r.zeta_c, "s"}, open_loop_plus};
            f.legend = Legend{{"continuous", "no feedback"}, 1};
        } else {
            FigureDescription& f =
                list.add("Modal damping ratio without feedback", "modal period", "modal damping ratio ");
            f.series = {{r.modes.period, r.modes.zeta, "*"}};
        }
    }

    if (on(in.fig_stiff)) {
        if (r.iter >= 1) {
            FigureDescription& f = list.add("Iterated element shear stifness distribution - structure",
                                            "iterated element stiffness-newtons per meter", "element number");
            f.series = {{r.k0, elements, ""}, {r.k_fin, elements, "s"}};
            f.ytick = element_ticks;
            f.legend = Legend{{"initial", "iterated"}, 4};
        } else {
            FigureDescription& f = list.add("Element shear stifness distribution - structure",
                                            "element stiffness-newtons per meter", "element number");
            f.series = {{r.k0, elements, ""}};
            f.ytick = element_ticks;
        }
    }

    if (r.quake && on(in.fig_ground)) {
        FigureDescription& f = list.add("Ground Acceleration Time History for " + r.record_name, " Time (sec) ",
                                        " Ground Acceleration/g ");
        f.series = {{row_of(r.t_rec), row_of(r.a_s / g_shown), "b"}};
    }

    if (loaded && on(in.fig_resp)) {
        FigureDescription& e1 = list.add("Element internodal displacement profile - structure",
                                         "maximum element internodal displacement", "element number");
        e1.series = {{row_of(r.d_el), elements, ""},
                     {r.measures.mean_line, elements, "s"},
                     {r.measures.design_line, elements, "*"}};
        e1.ytick = element_ticks;
        e1.legend = Legend{{"maximum", "average", "design value"}, 4};
        if (r.iter >= 1) {
            FigureDescription& e2 = list.add("Element internodal displacement measures - structure", "iteration number",
                                             "mean and standard deviation", false);
            e2.series = {{r.measures.numbers, r.measures.mean, ""},
                         {r.measures.numbers, r.measures.deviation, "*"},
                         {r.measures.numbers, r.measures.design, ""}};
            e2.xtick = ticks(0, 1, static_cast<double>(r.iter));
            e2.legend = Legend{{"mean", "standard deviation", "design value"}, 4};
        }
        const arma::rowvec nodes = numbers(ns);
        FigureDescription& e3 = list.add("Profile of the max. nodal relative displacement - structure",
                                         "max nodal displacement", "node number");
        e3.series = {{row_of(r.x_max), nodes, ""}};
        e3.ytick = element_ticks;
        FigureDescription& e4 = list.add("Profile of the max. nodal relative velocity - structure", "max nodal velocity",
                                         "node number");
        e4.series = {{row_of(r.v_max), nodes, ""}};
        e4.ytick = element_ticks;
        FigureDescription& e5 = list.add("Profile of the max. nodal total acceleration/g - structure",
                                         "max nodal acceleration / g", "node number");
        e5.series = {{row_of(r.a_max / g_shown), nodes, ""}};
        e5.ytick = element_ticks;
        list.add("Time history of the max. nodal relative displacement - structure", "time in seconds",
                 "nodal displacement")
            .series = {{r.t, r.X_peak.values, ""}};
        if (r.quake) {
            list.add("Time history of the max. nodal total displacement - structure", "time in seconds",
                     "nodal  displacement", false)
                .series = {{r.t, r.Xtot_peak.values, ""}};
        }
        list.add("Time history of the max. nodal relative velocity - structure", "time in seconds", "nodal velocity")
            .series = {{r.t, r.V_peak.values, ""}};
        list.add("Time history of max. total nodal acceleration/g - structure", "time in seconds",
                 "total nodal acceleration / g")
            .series = {{r.t, r.Acc_peak.values / g_shown, ""}};
        if (r.tmdamp && r.numtmd == 1) {
            FigureDescription& f =
                list.add("Time history of the nodal and damper displacements", "time in seconds", "displacement");
            f.series = {{r.t, r.damper_node_x[0].values, "-"}, {r.t, r.damper_rel_x[0].values, ":"}};
            f.legend = Legend{{"nodal displacement", "damper displacement relative to node"}, 1};
        }
        if (r.tmdamp && r.numtmd >= 2) {
            FigureDescription& f1 = list.add("Time history of the nodal and damper displacements - damper 1",
                                             "time in seconds", "displacement");
            f1.series = {{r.t, r.damper_node_x[0].values, "-"}, {r.t, r.damper_rel_x[0].values, ":"}};
            f1.legend = Legend{{"nodal displacement", "damper displacement relative to node"}, 1};
            FigureDescription& f2 = list.add("Time history of the nodal and damper displacements - damper 2",
                                             "time in seconds", " displacement");
            f2.series = {{r.t, r.damper_node_x[1].values, "-"}, {r.t, r.damper_rel_x[1].values, ":"}};
            f2.legend = Legend{{"nodal displacement", "relative displacement-damper"}, 1};
        }
    }

    if (loaded && on(in.fig_modcoord) && r.modal) {
        modal_coordinate_series(list.add("Time history response of the real part of the modal coordinates",
                                         "time in seconds", "modal coordinate response"),
                                r.t, r.q_r);
        modal_coordinate_series(list.add("Time history response of the imaginary part of the modal coordinates",
                                         "time in seconds", "modal coordinate response"),
                                r.t, r.q_i);
    }

    if (loaded && on(in.fig_force) && r.control) {
        const arma::rowvec steps = numbers(r.numsteps);
        FigureDescription& g1 =
            list.add("Maximum value of the control forces", "control force number", "maximum control force magnitude");
        g1.series = {{numbers(r.nf), row_of(r.u_max), "s"}};
        g1.xtick = ticks(1, 1, static_cast<double>(r.nf));
        FigureDescription& g2 = list.add("Time history of the magnitudes of the control forces", "time step number",
                                         "control force magnitude", false);
        g2.series.reserve(r.u.n_rows);
        for (arma::uword j = 0; j < r.u.n_rows; ++j) g2.series.push_back({steps, r.u.row(j), ""});
        list.add("Time history of the power supplied by the control force system", "time step number",
                 "power supplied by the control forces")
            .series = {{steps, r.P_u, ""}};
    }

    if (loaded) {
        FigureDescription& h1 =
            list.add("Profile of the max. elastic element force - structure", "maximum  elastic force", "element number");
        h1.series = {{row_of(r.F_el), elements, "*"}};
        h1.ytick = element_ticks;
        if (r.tmdamp) {
            FigureDescription& h2 =
                list.add("Profile of the max. elastic force - TMD", "maximum  elastic force", "tuned mass damper number");
            h2.series = {{row_of(r.F_tmd), dampers, "*"}};
            h2.ytick = damper_ticks;
            FigureDescription& h3 = list.add("Profile of the max. inter-nodal displacement - TMD",
                                             "maximum  inter-nodal displacement", "tuned mass damper number");
            h3.series = {{row_of(r.d_tmd), dampers, "*"}};
            h3.ytick = damper_ticks;
        }
        if (on(in.fig_damper)) {
            FigureDescription& h4 = list.add("Profile of the max. element viscous damper force - structure",
                                             "maximum element viscous damper force", "element number");
            h4.series = {{row_of(r.F_vis), elements, "*"}};
            h4.ytick = element_ticks;
            if (r.tmdamp) {
                FigureDescription& h5 = list.add("Profile of the max. viscous force - TMD",
                                                 "maximum linear viscous force", "tuned mass damper number");
                h5.series = {{row_of(r.Fv_tmd), dampers, "*"}};
                h5.ytick = damper_ticks;
            }
            FigureDescription& h6 = list.add("Profile of the max. element inter-nodal displacement rate - structure",
                                             "maximum element inter-nodal displacement rate", "element number");
            h6.series = {{row_of(r.dv_el), elements, "*"}};
            h6.ytick = element_ticks;
            if (r.tmdamp) {
                FigureDescription& h7 = list.add("Profile of the max. inter-nodal displacement rate - TMD",
                                                 "maximum inter-nodal displacement rate", "tuned mass damper number");
                h7.series = {{row_of(r.dv_tmd), dampers, "*"}};
                h7.ytick = damper_ticks;
            }
        }
    }
    return list.take();
}

}  // namespace engine
