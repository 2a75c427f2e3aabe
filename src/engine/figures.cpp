#include "engine/figures.hpp"

#include <cmath>
#include <functional>
#include <iterator>
#include <string_view>
#include <utility>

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

// The figure's series, each built once and moved in: a braced list would copy every one again.
template <class... Each>
void set_series(FigureDescription& f, Each&&... each) {
    f.series.clear();
    f.series.reserve(sizeof...(each));
    (f.series.push_back(std::forward<Each>(each)), ...);
}

const char* const mode_names[] = {"First mode", "Second mode", "Third mode", "Fourth mode"};

void mode_shape_series(FigureDescription& f, const arma::mat& quantity, arma::uword ns, const arma::rowvec& ytick) {
    const arma::uword shown = std::min<arma::uword>(quantity.n_cols, 4);
    const char* const styles[] = {"-b", "-r", "-k", "-g"};
    Legend legend{{}, 4};
    f.series.reserve(shown);
    for (arma::uword j = 0; j < shown; ++j) {
        f.series.push_back({quantity.col(j).head(ns).t(), numbers(ns), styles[j]});
        legend.labels.push_back(mode_names[j]);
    }
    f.legend = std::move(legend);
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
    f.legend = std::move(legend);
}

// A profile over the storeys or the dampers: the values along x, the positions along y.
void profile(FigureDescription& f, const arma::vec& values, const arma::rowvec& positions, const char* style,
             const arma::rowvec& ytick) {
    set_series(f, Series{row_of(values), positions, style});
    f.ytick = ytick;
}

void nodal_and_damper_displacements(FigureDescription& f, const RunResult& r, arma::uword damper,
                                    std::string relative_label) {
    set_series(f, Series{r.t, r.damper_node_x[damper].values, "-"}, Series{r.t, r.damper_rel_x[damper].values, ":"});
    f.legend = Legend{{"nodal displacement", std::move(relative_label)}, 1};
}

// Whether the window carries the figure's own name or the platform's default title.
enum class Window { named, untitled };

// One result figure: when the run produces it, its texts, and how its content is filled in.
// A row's filler only runs when its condition holds, so it may rely on what the condition
// guarantees (a second damper, a response, a control system).
struct FigureRow {
    bool when;
    std::string title, xlabel, ylabel;
    Window window;
    std::function<void(FigureDescription&)> fill;
};

// A profile's y axis numbers what the response belongs to ("node number", "element number",
// "tuned mass damper number"), and its response lies on x.
ResponseAxis response_axis_of(const std::string& ylabel) {
    return std::string_view(ylabel).ends_with(" number") ? ResponseAxis::x : ResponseAxis::y;
}

}  // namespace

std::vector<FigureDescription> result_figures(const RunResult& r) {
    const RunInputs& in = r.inputs;
    const arma::uword ns = r.ns;
    const arma::uword N = r.modes.N;
    bool damper_on_top = false;
    for (arma::uword t = 0; t < r.nodloc.n_elem; ++t) damper_on_top = damper_on_top || r.nodloc(t) == ns;
    const double y_top = static_cast<double>(ns) + (r.tmdamp && damper_on_top ? 1.0 : 0.0);
    const double y_step = std::ceil(y_top / 20.0);
    const double x_step = std::ceil(static_cast<double>(N) / 20.0);
    const arma::rowvec mode_ticks = ticks(1, y_step, y_top);
    const arma::rowvec element_ticks = ticks(1, y_step, static_cast<double>(ns));
    const arma::rowvec damper_ticks = ticks(1, 1, static_cast<double>(r.numtmd));
    const arma::rowvec mode_numbers_ticks = ticks(1, x_step, static_cast<double>(N));
    const arma::rowvec elements = numbers(ns);
    const arma::rowvec nodes = numbers(ns);
    const arma::rowvec dampers = numbers(r.numtmd);
    const arma::rowvec modes = numbers(N);
    const Legend parts{{"real part", "imaginary part"}, 1};
    const Series open_loop_plus{r.modes.period, r.modes.zeta, "+"};

    // The groups of figures: a figure-group switch, and what the group needs from the run.
    const bool loaded = r.loads >= 1;
    const bool mode_shapes = on(in.fig_modes) && N >= 1;
    const bool modal_data = on(in.fig_modal) && N >= 1;
    const bool stiffness = on(in.fig_stiff);
    const bool ground = r.quake && on(in.fig_ground);
    const bool response = loaded && on(in.fig_resp);
    const bool modal_coordinates = loaded && on(in.fig_modcoord) && r.modal;
    const bool control_forces = loaded && on(in.fig_force) && r.control;
    const bool viscous = loaded && on(in.fig_damper);
    const bool iterated = r.iter >= 1;
    const bool tmd = r.tmdamp;

    using F = FigureDescription;
    constexpr Window named = Window::named, untitled = Window::untitled;
    const FigureRow table[] = {
        {mode_shapes, "Modal displacement profile - real part - structure", "amplitude", "node number", named,
         [&](F& f) { mode_shape_series(f, arma::real(r.modes.Phi), ns, mode_ticks); }},
        {mode_shapes, "Modal displacement profile - imaginary part - structure", "amplitude", "node number", named,
         [&](F& f) { mode_shape_series(f, arma::imag(r.modes.Phi), ns, mode_ticks); }},
        {mode_shapes, "Element internodal modal displacement profile - real part - structure", "amplitude",
         "element number", named, [&](F& f) { mode_shape_series(f, arma::real(r.modes.dPhi), ns, mode_ticks); }},
        {mode_shapes, "Element internodal modal displacement profile - imaginary part - structure", "amplitude",
         "element number", named, [&](F& f) { mode_shape_series(f, arma::imag(r.modes.dPhi), ns, mode_ticks); }},

        {modal_data && r.modal, "Modal participation factor for seismic excitation", "mode number",
         "modal participation factor", named,
         [&](F& f) {
             set_series(f, Series{modes, arma::abs(arma::real(r.Gamma)), "*"},
                        Series{modes, arma::abs(arma::imag(r.Gamma)), "+"});
             f.xtick = mode_numbers_ticks;
             f.legend = parts;
         }},
        {modal_data && r.modal, "Modal mass factors", "mode number", "modal mass", named,
         [&](F& f) {
             set_series(f, Series{modes, arma::real(r.modes.m_mod), "*"}, Series{modes, arma::imag(r.modes.m_mod), "+"});
             f.xtick = mode_numbers_ticks;
             f.legend = parts;
         }},
        // Exactly one damping-ratio figure; the discrete closed loop is only computed with a response.
        {modal_data && r.control && loaded,
         "Modal damping ratio with and without contin. or discr. feedback - no saturation limit", "modal period",
         "modal damping ratio ", named,
         [&](F& f) {
             set_series(f, Series{r.Tc, r.zeta_c, "s"}, Series{r.Td, r.zeta_d, "*"}, open_loop_plus);
             const char* const discrete = in.Riccati == 0 ? "discrete-finite time" : "discrete-Riccati";
             f.legend = Legend{{"continuous", discrete, "no feedback"}, 1};
         }},
        {modal_data && r.control && !loaded, "Modal damping ratio with continuous feedback - no saturation limit",
         "modal period", "modal damping ratio ", named,
         [&](F& f) {
             set_series(f, Series{r.Tc, r.zeta_c, "s"}, open_loop_plus);
             f.legend = Legend{{"continuous", "no feedback"}, 1};
         }},
        {modal_data && !r.control, "Modal damping ratio without feedback", "modal period", "modal damping ratio ",
         named, [&](F& f) { set_series(f, Series{r.modes.period, r.modes.zeta, "*"}); }},

        {stiffness && iterated, "Iterated element shear stifness distribution - structure",
         "iterated element stiffness-newtons per meter", "element number", named,
         [&](F& f) {
             set_series(f, Series{r.k0, elements, ""}, Series{r.k_fin, elements, "s"});
             f.ytick = element_ticks;
             f.legend = Legend{{"initial", "iterated"}, 4};
         }},
        {stiffness && !iterated, "Element shear stifness distribution - structure",
         "element stiffness-newtons per meter", "element number", named,
         [&](F& f) {
             set_series(f, Series{r.k0, elements, ""});
             f.ytick = element_ticks;
         }},

        {ground, "Ground Acceleration Time History for " + r.record_name, " Time (sec) ", " Ground Acceleration/g ",
         named, [&](F& f) { set_series(f, Series{row_of(r.t_rec), row_of(r.a_s / g_shown), "b"}); }},

        {response, "Element internodal displacement profile - structure", "maximum element internodal displacement",
         "element number", named,
         [&](F& f) {
             set_series(f, Series{row_of(r.d_el), elements, ""}, Series{r.measures.mean_line, elements, "s"},
                        Series{r.measures.design_line, elements, "*"});
             f.ytick = element_ticks;
             f.legend = Legend{{"maximum", "average", "design value"}, 4};
         }},
        {response && iterated, "Element internodal displacement measures - structure", "iteration number",
         "mean and standard deviation", untitled,
         [&](F& f) {
             set_series(f, Series{r.measures.numbers, r.measures.mean, ""},
                        Series{r.measures.numbers, r.measures.deviation, "*"},
                        Series{r.measures.numbers, r.measures.design, ""});
             f.xtick = ticks(0, 1, static_cast<double>(r.iter));
             f.legend = Legend{{"mean", "standard deviation", "design value"}, 4};
         }},
        {response, "Profile of the max. nodal relative displacement - structure", "max nodal displacement",
         "node number", named, [&](F& f) { profile(f, r.x_max, nodes, "", element_ticks); }},
        {response, "Profile of the max. nodal relative velocity - structure", "max nodal velocity", "node number",
         named, [&](F& f) { profile(f, r.v_max, nodes, "", element_ticks); }},
        {response, "Profile of the max. nodal total acceleration/g - structure", "max nodal acceleration / g",
         "node number", named, [&](F& f) { profile(f, r.a_max / g_shown, nodes, "", element_ticks); }},
        {response, "Time history of the max. nodal relative displacement - structure", "time in seconds",
         "nodal displacement", named, [&](F& f) { set_series(f, Series{r.t, r.X_peak.values, ""}); }},
        {response && r.quake, "Time history of the max. nodal total displacement - structure", "time in seconds",
         "nodal  displacement", untitled, [&](F& f) { set_series(f, Series{r.t, r.Xtot_peak.values, ""}); }},
        {response, "Time history of the max. nodal relative velocity - structure", "time in seconds",
         "nodal velocity", named, [&](F& f) { set_series(f, Series{r.t, r.V_peak.values, ""}); }},
        {response, "Time history of max. total nodal acceleration/g - structure", "time in seconds",
         "total nodal acceleration / g", named, [&](F& f) { set_series(f, Series{r.t, r.Acc_peak.values / g_shown, ""}); }},
        // Only the first two dampers get a time history of their own.
        {response && tmd && r.numtmd == 1, "Time history of the nodal and damper displacements", "time in seconds",
         "displacement", named,
         [&](F& f) { nodal_and_damper_displacements(f, r, 0, "damper displacement relative to node"); }},
        {response && tmd && r.numtmd >= 2, "Time history of the nodal and damper displacements - damper 1",
         "time in seconds", "displacement", named,
         [&](F& f) { nodal_and_damper_displacements(f, r, 0, "damper displacement relative to node"); }},
        {response && tmd && r.numtmd >= 2, "Time history of the nodal and damper displacements - damper 2",
         "time in seconds", " displacement", named,
         [&](F& f) { nodal_and_damper_displacements(f, r, 1, "relative displacement-damper"); }},

        {modal_coordinates, "Time history response of the real part of the modal coordinates", "time in seconds",
         "modal coordinate response", named, [&](F& f) { modal_coordinate_series(f, r.t, r.q_r); }},
        {modal_coordinates, "Time history response of the imaginary part of the modal coordinates", "time in seconds",
         "modal coordinate response", named, [&](F& f) { modal_coordinate_series(f, r.t, r.q_i); }},

        {control_forces, "Maximum value of the control forces", "control force number",
         "maximum control force magnitude", named,
         [&](F& f) {
             set_series(f, Series{numbers(r.nf), row_of(r.u_max), "s"});
             f.xtick = ticks(1, 1, static_cast<double>(r.nf));
         }},
        {control_forces, "Time history of the magnitudes of the control forces", "time step number",
         "control force magnitude", untitled,
         [&](F& f) {
             const arma::rowvec steps = numbers(r.numsteps);
             f.series.reserve(r.u.n_rows);
             for (arma::uword j = 0; j < r.u.n_rows; ++j) f.series.push_back({steps, r.u.row(j), ""});
         }},
        {control_forces, "Time history of the power supplied by the control force system", "time step number",
         "power supplied by the control forces", named,
         [&](F& f) { set_series(f, Series{numbers(r.numsteps), r.P_u, ""}); }},

        // The elastic force profiles come with every response, whatever the switches.
        {loaded, "Profile of the max. elastic element force - structure", "maximum  elastic force", "element number",
         named, [&](F& f) { profile(f, r.F_el, elements, "*", element_ticks); }},
        {loaded && tmd, "Profile of the max. elastic force - TMD", "maximum  elastic force",
         "tuned mass damper number", named, [&](F& f) { profile(f, r.F_tmd, dampers, "*", damper_ticks); }},
        {loaded && tmd, "Profile of the max. inter-nodal displacement - TMD", "maximum  inter-nodal displacement",
         "tuned mass damper number", named, [&](F& f) { profile(f, r.d_tmd, dampers, "*", damper_ticks); }},

        {viscous, "Profile of the max. element viscous damper force - structure",
         "maximum element viscous damper force", "element number", named,
         [&](F& f) { profile(f, r.F_vis, elements, "*", element_ticks); }},
        {viscous && tmd, "Profile of the max. viscous force - TMD", "maximum linear viscous force",
         "tuned mass damper number", named, [&](F& f) { profile(f, r.Fv_tmd, dampers, "*", damper_ticks); }},
        {viscous, "Profile of the max. element inter-nodal displacement rate - structure",
         "maximum element inter-nodal displacement rate", "element number", named,
         [&](F& f) { profile(f, r.dv_el, elements, "*", element_ticks); }},
        {viscous && tmd, "Profile of the max. inter-nodal displacement rate - TMD",
         "maximum inter-nodal displacement rate", "tuned mass damper number", named,
         [&](F& f) { profile(f, r.dv_tmd, dampers, "*", damper_ticks); }},
    };

    // Numbers and window names follow the production order of the figures that appear.
    std::vector<FigureDescription> figures;
    figures.reserve(std::size(table));
    int number = 2;
    for (const FigureRow& row : table) {
        if (!row.when) continue;
        FigureDescription f;
        f.number = number++;
        if (row.window == Window::named) f.name = "FIG/ZELK:" + row.title;
        f.title = row.title;
        f.xlabel = row.xlabel;
        f.ylabel = row.ylabel;
        f.response_axis = response_axis_of(row.ylabel);
        row.fill(f);
        figures.push_back(std::move(f));
    }
    return figures;
}

}  // namespace engine
