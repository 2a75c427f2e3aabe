// The result windows of the two options and the five figures each opens on demand.
#include "platform/core/csv.hpp"
#include "platform/core/text.hpp"
#include "platform/graphics/plot_helpers.hpp"
#include "tarskel/tarskel_gui.hpp"
#include "tarskel/window_layout.hpp"

#include <algorithm>
#include <array>
#include <sstream>

namespace tarskel {

using namespace std::string_literals;

using platform::graphics::Graphics;
using platform::graphics::Handle;
using platform::graphics::ObjectType;
using platform::graphics::Properties;

namespace {

// One figure a result window offers: what it plots and how it is labelled.
struct FigureKind {
    const char* name;  // after "FIG/TARSKEL: OPTION n - "
    arma::mat Tarskel::*data;
    bool logarithmic;
    const char* xlabel;
    const char* ylabel;
    int legend_location;
};

const std::array<FigureKind, 5>& figure_kinds() {
    static const std::array<FigureKind, 5> kinds{{
        {"Acceleration Time History", &Tarskel::ACCEL, false, "Time - seconds",
         "Ground Acceleration - meters per second squared", 4},
        {"Spectral Displacement", &Tarskel::SD, true, "Period - seconds", "Spectral Displacement - meters", 4},
        {"Pseudo Spectral Velocity", &Tarskel::PSV, true, "Period - seconds",
         "Pseudo Spectral Velocity - meters per second", 4},
        {"Spectral Velocity", &Tarskel::SV, true, "Period - seconds", "Spectral Velocity - meters per second", 4},
        {"Spectral Acceleration", &Tarskel::SA, true, "Period - seconds",
         "Spectral Acceleration - meters per second squared", 1},
    }};
    return kinds;
}

// What distinguishes the two result windows.
struct ResultOption {
    const char* window;        // the window function's name, for callbacks
    const char* name;          // figure Name of the result window
    const char* figure_prefix; // Name prefix of its figures
    bool menu_bar;             // option 2 keeps the platform's menu bar
    std::array<double Tarskel::*, 5> handles;
    platform::TextCell Tarskel::*legend;
    std::string Tarskel::*title;
    bool legend_on_acceleration;
    void (*back)(TarskelSession&, double);
};

const ResultOption& option1() {
    static const ResultOption o{"tarskel_gui07", layout::option1_name, "FIG/TARSKEL: OPTION 1 - ", false,
                                {&Tarskel::fig_acc1, &Tarskel::fig_sd1, &Tarskel::fig_psv1, &Tarskel::fig_sv1,
                                 &Tarskel::fig_sa1},
                                &Tarskel::LEGEND1, &Tarskel::TITLE1, false, tarskel_gui04};
    return o;
}

const ResultOption& option2() {
    static const ResultOption o{"tarskel_gui08", layout::option2_name, "FIG/TARSKEL: OPTION 2 - ", true,
                                {&Tarskel::fig_acc2, &Tarskel::fig_sd2, &Tarskel::fig_psv2, &Tarskel::fig_sv2,
                                 &Tarskel::fig_sa2},
                                &Tarskel::LEGEND2, &Tarskel::TITLE2, true, tarskel_gui05};
    return o;
}

bool is_figure(const Graphics& g, double h) { return g.ishandle(h) && g.type(h) == ObjectType::figure; }

// Texts stacked into a text matrix: every row blank-padded to the longest.
platform::TextCell text_matrix(std::vector<std::string> rows) {
    std::size_t width = 0;
    for (const auto& r : rows) width = std::max(width, r.size());
    platform::TextCell cell(rows.size(), 1);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i].resize(width, ' ');
        cell[i] = rows[i];
    }
    return cell;
}

std::vector<std::string> lines_of(const platform::TextCell& cell) { return cell.items; }

void build_texts(Tarskel& v, bool first_option) {
    if (first_option) {
        const auto count = std::min<arma::uword>(v.numdamp.is_empty() ? 0 : static_cast<arma::uword>(v.numdamp(0)),
                                                 v.damp.n_elem);
        std::vector<std::string> numbers, labels;
        for (arma::uword i = 0; i < count; ++i) {
            numbers.push_back(platform::num2str(v.damp(i)));
            labels.push_back("Damping Ratio = ");
        }
        v.leg_num = text_matrix(numbers);
        v.leg_label = text_matrix(labels);
        std::vector<std::string> legend;
        for (arma::uword i = 0; i < count; ++i) legend.push_back(v.leg_label[i] + v.leg_num[i]);
        v.LEGEND1 = text_matrix(legend);
        const arma::uword record = v.RECORD.is_empty() ? 0 : static_cast<arma::uword>(v.RECORD(0));
        // Catalogue row RECORD + 1 (the heading is row 1), Short name column.
        const bool listed = record >= 1 && record < v.EQ_data.n_rows && v.EQ_data.n_cols > 2;
        v.TITLE1 = listed ? v.EQ_data(record, 2) : std::string();
    } else {
        std::vector<std::string> legend;
        const auto count = std::min<arma::uword>(v.numquakes.is_empty() ? 0 : static_cast<arma::uword>(v.numquakes(0)),
                                                 v.EQ.n_elem);
        for (arma::uword i = 0; i < count; ++i) {
            const auto r = static_cast<arma::uword>(v.EQ(i));
            legend.push_back(r < v.EQ_3.n_elem() ? v.EQ_3[r] : std::string());
        }
        v.LEGEND2 = text_matrix(legend);
        v.TITLE2 = "Damping Ratio = " + platform::num2str(v.DAMP);
    }
}

// The spectra a result window stands for, one row per curve and period, for "Export data as
// CSV": the record, its scale factor and the damping ratio name each curve.
std::string spectra_csv(const Tarskel& v, bool first_option) {
    std::ostringstream out;
    out << "record,scale factor,damping ratio,period (s),SD (m),SV (m/s),PSV (m/s),SA (m/s^2)\n";
    const arma::uword curves = std::min({v.SD.n_rows, v.SV.n_rows, v.PSV.n_rows, v.SA.n_rows});
    const arma::uword periods = std::min({v.PERIOD.n_elem, v.SD.n_cols, v.SV.n_cols, v.PSV.n_cols, v.SA.n_cols});
    auto entry = [](const arma::mat& m, arma::uword i) { return i < m.n_elem ? m(i) : arma::datum::nan; };
    for (arma::uword c = 0; c < curves; ++c) {
        std::string record;
        double scale = 0, ratio = 0;
        if (first_option) {
            record = v.TITLE1;
            scale = entry(v.SCALE1, 0);
            ratio = entry(v.damp, c);
        } else {
            const auto r = c < v.EQ.n_elem ? static_cast<arma::uword>(v.EQ(c)) : 0;
            record = r < v.EQ_3.n_elem() ? v.EQ_3[r] : std::string();
            scale = entry(v.SCALE2, c);
            ratio = entry(v.DAMP, 0);
        }
        record.erase(record.find_last_not_of(' ') + 1);  // rows of a text matrix are blank-padded
        for (arma::uword p = 0; p < periods; ++p)
            out << platform::csv_field(record) << ',' << platform::csv_number(scale) << ','
                << platform::csv_number(ratio) << ',' << platform::csv_number(v.PERIOD(p)) << ','
                << platform::csv_number(v.SD(c, p)) << ',' << platform::csv_number(v.SV(c, p)) << ','
                << platform::csv_number(v.PSV(c, p)) << ',' << platform::csv_number(v.SA(c, p)) << '\n';
    }
    return out.str();
}

void build_window(TarskelSession& s, const ResultOption& o) {
    auto& g = s.g;
    Properties figure_properties = layout::input_figure(o.name, s.v.mat0);
    if (o.menu_bar)
        std::erase_if(figure_properties, [](const auto& p) { return p.first == "MenuBar"; });
    const Handle figure = g.figure(figure_properties);
    const std::string w = o.window;
    std::vector<layout::Control> controls = layout::frames_back_quit(w, false);
    controls.push_back(ui::heading("Plot FIGURE:", {45, 260, 165, 20}));
    layout::Control close = ui::push_button("CLOSE FIG.", {280.5, 29.25, 99.75, 25.5}, w + "(3)");
    close.foreground = ui::text_grey();
    controls.push_back(close);
    controls.push_back(ui::push_button("Ground Acceleration Time History", {40, 238, 340, 24}, w + "(4)"));
    controls.push_back(ui::push_button("Spectral Displacement", {40, 204, 340, 24}, w + "(5)"));
    controls.push_back(ui::push_button("Pseudo Spectral Velocity", {40, 170, 340, 24}, w + "(6)"));
    controls.push_back(ui::push_button("Spectral Velocity", {40, 136, 340, 24}, w + "(7)"));
    controls.push_back(ui::push_button("Spectral Acceleration", {40, 102, 340, 24}, w + "(8)"));
    ui::build_controls(g, figure, controls);

    for (const ResultOption* each : {&option1(), &option2()})
        for (auto handle : each->handles) s.v.*handle = -1;
    build_texts(s.v, &o == &option1());
    g.set_export_data(figure, spectra_csv(s.v, &o == &option1()));
}

// The figure number a new result figure takes: above every figure the root lists and every
// result figure this program remembers.
double next_figure_number(const TarskelSession& s) {
    double highest = 0;
    for (Handle h : s.g.allchild(s.g.root()))
        if (s.g.type(h) == ObjectType::figure) highest = std::max(highest, h);
    for (const ResultOption* each : {&option1(), &option2()})
        for (auto handle : each->handles) highest = std::max(highest, s.v.*handle);
    return highest + 1;
}

void draw(TarskelSession& s, const ResultOption& o, const FigureKind& kind) {
    using platform::graphics::AxesLabel;
    auto& g = s.g;
    const Handle axes = g.gca();
    const arma::mat& data = s.v.*kind.data;
    const arma::mat& x = kind.logarithmic ? s.v.PERIOD : s.v.TIME;
    std::vector<platform::graphics::Series> series;
    for (arma::uword r = 0; r < data.n_rows; ++r) series.push_back({x, data.row(r), "-"});
    if (!series.empty()) {
        if (kind.logarithmic) g.loglog(axes, series);
        else g.plot(axes, series);
    } else if (kind.logarithmic) {
        // Nothing to draw (no record chosen): still the spectrum's logarithmic axes.
        g.set(axes, {{"XScale", "log"s}, {"YScale", "log"s}});
    }
    platform::graphics::grid(g, "on");
    platform::graphics::axes_label(g, AxesLabel::x, std::string(kind.xlabel));
    platform::graphics::axes_label(g, AxesLabel::y, std::string(kind.ylabel));
    platform::graphics::axes_label(g, AxesLabel::title, s.v.*o.title);
    const bool acceleration = kind.data == &Tarskel::ACCEL;
    const auto legend = lines_of(s.v.*o.legend);
    if ((!acceleration || o.legend_on_acceleration) && !series.empty() && !legend.empty())
        g.legend(axes, legend, kind.legend_location);
}

void open_or_raise(TarskelSession& s, const ResultOption& o, int which) {
    auto& g = s.g;
    const FigureKind& kind = figure_kinds()[which];
    double& handle = s.v.*o.handles[which];
    if (is_figure(g, handle)) {
        g.figure(handle);
        return;
    }
    g.figure(next_figure_number(s));
    handle = g.gcf();
    g.set(handle, {{"NumberTitle", "off"s}, {"Name", std::string(o.figure_prefix) + kind.name}});
    draw(s, o, kind);
}

void result_window(TarskelSession& s, double call, const ResultOption& o) {
    auto& g = s.g;
    if (call == 0) {
        build_window(s, o);
    } else if (call == 1 || call == 2) {
        g.close_current();
        if (call == 1) o.back(s, 0);
        else g.quit();
    } else if (call == 3) {
        for (auto handle : o.handles) {
            if (is_figure(g, s.v.*handle)) g.close(s.v.*handle);
            s.v.*handle = -1;
        }
    } else if (call >= 4 && call <= 8 && call == static_cast<int>(call)) {
        open_or_raise(s, o, static_cast<int>(call) - 4);
    }
}

}  // namespace

void tarskel_gui07(TarskelSession& s, double call) { result_window(s, call, option1()); }
void tarskel_gui08(TarskelSession& s, double call) { result_window(s, call, option2()); }

}  // namespace tarskel
