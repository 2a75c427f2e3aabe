// The control window of zelk_gui: the active control force system, its design equation and
// force limit, where its forces act (single forces at nodes, self-equilibrating pairs between
// two nodes, each with weights) and how the response is weighted in the design.
#include "zelk/windows/window_rows.hpp"
#include "platform/core/text.hpp"
#include "zelk/parameters.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zelk {

using namespace windows;

namespace {

Control value_edit(Position p) { return hidden(edit_row("1", p)); }
Control valued(Control c, const arma::mat& value) {
    c.extra = {{"Value", value}};
    return c;
}

std::vector<Control> control_controls(Zelk& z) {
    return {
        outer_frame({20, 85, 380, 360}),
        ui::frame({20, 20, 380, 45}),
        grey_button_row("BACK", {160, 30, 100, 25}, "zelk_gui05(1)"),
        grey_button_row("QUIT", {40, 30, 100, 25}, "zelk_gui05(2)"),
        text_row("Select CONTROL Options:", {45, 405, 300, 20}, ui::time_font(11), ui::panel()),
        button_row("DONE", {280, 30, 100, 25}, ui::time_font(10), "zelk_gui05(3)"),
        option_text("CONTROL FORCE SYSTEM", {57, 387, 321.75, 13.5}),
        kept(check_row({40, 387, 17.25, 13.5}, "zelk_gui05(4)", z.control), z.h_control),
        kept(option_text("use of algebraic Riccati equation", {77, 367, 302, 13.5}), z.h_riccati_txt),
        kept(valued(radio_row({60, 367, 17.25, 13.5}, "zelk_gui05(5)"), z.Riccati), z.h_riccati),
        kept(option_text("use of finite time interval equation", {77, 347, 302, 13.5}), z.h_finite_txt),
        kept(valued(radio_row({60, 347, 17.25, 13.5}, "zelk_gui05(6)"), arma::mat(1 - z.Riccati)), z.h_finite),
        kept(option_text("control force maximum value", {60, 327, 188, 13.5}), z.h_maxF_txt),
        kept(hidden(edit_row(platform::num2str(z.maxF), {259, 327, 72, 15})), z.h_maxF),
        kept(option_text("N", {342, 327, 37, 14.25}), z.h_maxF_unit),
        kept(check_row({60, 307, 17.25, 13.5}, "zelk_gui05(7)", z.singl), z.h_singl),
        kept(option_text("single (global) control forces, number:", {77, 307, 302, 13.5}), z.h_singl_txt),
        kept(hidden(edit_row(platform::num2str(z.numsingle), {342, 307, 37, 15})), z.h_numsingle),
        kept(check_row({60, 247, 17.25, 13.5}, "zelk_gui05(8)", z.equ), z.h_equ),
        kept(option_text("self equilibrating force pairs, number:", {77, 247, 302, 13.5}), z.h_equ_txt),
        kept(hidden(edit_row(platform::num2str(z.selfeq), {342, 247, 37, 15})), z.h_selfeq),
        kept(valued(radio_row({60, 187, 17.25, 13.5}, "zelk_gui05(9)"), arma::mat(1 - z.defweight)), z.h_defweight0),
        kept(option_text("weighting of modal/nodal coord. time derivatives", {77, 187, 302, 13.5}),
             z.h_defweight0_txt),
        kept(valued(radio_row({60, 167, 17.25, 13.5}, "zelk_gui05(10)"), z.defweight), z.h_defweight1),
        kept(option_text("weighting of element deformation, number:", {77, 167, 302, 13.5}), z.h_defweight1_txt),
        kept(hidden(edit_row(platform::num2str(z.numdefm), {342, 167, 37, 15})), z.h_numdefm),
        kept(option_text("element numbers", {80, 147, 132, 13.5}), z.h_eldefm_txt),
        kept(value_edit({259, 147, 72, 15}), z.h_eldefm),
        kept(index_text("e1", {222, 147, 27, 14.25}), z.h_eldefm_idx),
        kept(arrow_row("<", {247.5, 147, 12, 14.25}, "zelk_gui05(11)"), z.h_eldefm_prev),
        kept(arrow_row(">", {331, 147, 12, 14.25}, "zelk_gui05(12)"), z.h_eldefm_next),
        kept(option_text("element weight factors", {80, 127, 132, 13.5}), z.h_weight_txt),
        kept(value_edit({259, 127, 72, 15}), z.h_weight),
        kept(index_text("w1", {222, 127, 27, 14.25}), z.h_weight_idx),
        kept(arrow_row("<", {247.5, 127, 12, 14.25}, "zelk_gui05(13)"), z.h_weight_prev),
        kept(arrow_row(">", {331, 127, 12, 14.25}, "zelk_gui05(14)"), z.h_weight_next),
        kept(option_text("uniform scale factor", {80, 107, 132, 13.5}), z.h_wscale_txt),
        kept(value_edit({259, 107, 72, 15}), z.h_wscale),
        kept(hidden(option_text("large!", {342, 107, 37, 14.25})), z.h_large_txt),
        kept(option_text("nodal locations", {80, 287, 132, 13.5}), z.h_Esingle_txt),
        kept(value_edit({259, 287, 72, 15}), z.h_Esingle),
        kept(index_text("n1", {222, 287, 27, 14.25}), z.h_Esingle_idx),
        kept(arrow_row("<", {247.5, 287, 12, 14.25}, "zelk_gui05(15)"), z.h_Esingle_prev),
        kept(arrow_row(">", {331, 287, 12, 14.25}, "zelk_gui05(16)"), z.h_Esingle_next),
        kept(option_text("force weight factors", {80, 267, 132, 13.5}), z.h_wsingle_txt),
        kept(value_edit({259, 267, 72, 15}), z.h_wsingle),
        kept(index_text("w1", {222, 267, 27, 14.25}), z.h_wsingle_idx),
        kept(arrow_row("<", {247.5, 267, 12, 14.25}, "zelk_gui05(17)"), z.h_wsingle_prev),
        kept(arrow_row(">", {331, 267, 12, 14.25}, "zelk_gui05(18)"), z.h_wsingle_next),
        kept(option_text("nodal locations", {80, 227, 132, 13.5}), z.h_Eselfeq_txt),
        kept(value_edit({259, 227, 36, 15}), z.h_Eselfeq1),
        kept(value_edit({295, 227, 36, 15}), z.h_Eselfeq2),
        kept(index_text("n1", {222, 227, 27, 14.25}), z.h_Eselfeq_idx),
        kept(arrow_row("<", {247.5, 227, 12, 14.25}, "zelk_gui05(19)"), z.h_Eselfeq_prev),
        kept(arrow_row(">", {331, 227, 12, 14.25}, "zelk_gui05(20)"), z.h_Eselfeq_next),
        kept(option_text("force weight factors", {80, 207, 132, 13.5}), z.h_weq_txt),
        kept(value_edit({259, 207, 72, 15}), z.h_weq),
        kept(index_text("w1", {222, 207, 27, 14.25}), z.h_weq_idx),
        kept(arrow_row("<", {247.5, 207, 12, 14.25}, "zelk_gui05(21)"), z.h_weq_prev),
        kept(arrow_row(">", {331, 207, 12, 14.25}, "zelk_gui05(22)"), z.h_weq_next),
    };
}

// Every control but the frames, the title, the bottom bar and the control system's own check
// box with its caption: what switching the control system off hides.
std::vector<Handle> control_options(const Zelk& z) {
    return {z.h_riccati,       z.h_riccati_txt,   z.h_finite,         z.h_finite_txt,   z.h_maxF,
            z.h_maxF_txt,      z.h_maxF_unit,     z.h_singl,          z.h_singl_txt,    z.h_numsingle,
            z.h_equ,           z.h_equ_txt,       z.h_selfeq,         z.h_defweight0,   z.h_defweight0_txt,
            z.h_defweight1,    z.h_defweight1_txt, z.h_numdefm,       z.h_eldefm_txt,   z.h_eldefm,
            z.h_eldefm_idx,    z.h_eldefm_prev,   z.h_eldefm_next,    z.h_weight_txt,   z.h_weight,
            z.h_weight_idx,    z.h_weight_prev,   z.h_weight_next,    z.h_wscale_txt,   z.h_wscale,
            z.h_large_txt,     z.h_Esingle_txt,   z.h_Esingle,        z.h_Esingle_idx,  z.h_Esingle_prev,
            z.h_Esingle_next,  z.h_wsingle_txt,   z.h_wsingle,        z.h_wsingle_idx,  z.h_wsingle_prev,
            z.h_wsingle_next,  z.h_Eselfeq_txt,   z.h_Eselfeq1,       z.h_Eselfeq2,     z.h_Eselfeq_idx,
            z.h_Eselfeq_prev,  z.h_Eselfeq_next,  z.h_weq_txt,        z.h_weq,          z.h_weq_idx,
            z.h_weq_prev,      z.h_weq_next};
}

// A row of per-item values shown at its display index: the box with the item, the index label
// with its letter, and the two arrows.
struct IndexedRow {
    Handle edit, idx, prev, next;
};

void show_indexed(Graphics& g, const IndexedRow& r, double value, double index, const char* letter) {
    set_string(g, r.edit, shown(value));
    set_string(g, r.idx, letter + platform::num2str(index));
    for (Handle h : {r.edit, r.idx, r.prev, r.next}) show(g, h, true);
}

void hide(Graphics& g, std::initializer_list<Handle> controls) {
    for (Handle h : controls) show(g, h, false);
}

// One entry of a per-item row: checked by the parameter's rule (node numbers rounded first),
// then stored at the row's display index within `count` items.
void store_item(ZelkSession& s, const char* name, Handle edit, arma::mat& values, double& index,
                const arma::mat& count) {
    if (const auto v = checked_entry(s, name, edit)) store_at_index(values, index, scalar_of(count), *v);
}

// A number of items (forces, pairs, elements): stored when admitted, with the rows it counts
// fitted to it; otherwise the error window.
void store_count(ZelkSession& s, const char* name, Handle edit, arma::mat& count) {
    if (const auto n = checked_entry(s, name, edit)) {
        count = {*n};
        fit_counted_rows(s.z, name);
    }
}

// A single number of the window stored in `target` when the parameter's rule admits it.
void store_scalar(ZelkSession& s, const char* name, Handle edit, arma::mat& target) {
    if (const auto v = checked_entry(s, name, edit)) target = {*v};
}

// Node `column` (0 or 1) of pair `index` (1-based), or NaN when there is no such pair.
double pair_node(const arma::mat& pairs, double index, arma::uword column) {
    if (pairs.n_cols != 2 || !(index >= 1) || index > static_cast<double>(pairs.n_rows))
        return std::numeric_limits<double>::quiet_NaN();
    return pairs(static_cast<arma::uword>(index) - 1, column);
}

// The two nodes of the pair shown. A node that is not a positive number leaves the pair as it
// is without a message; a node above the top storey is refused.
void store_pair(ZelkSession& s) {
    Zelk& z = s.z;
    const std::optional<double> first = entry(s.g, z.h_Eselfeq1), second = entry(s.g, z.h_Eselfeq2);
    const double a = first ? rounded_entry("Eselfeq", *first) : 0;
    const double b = second ? rounded_entry("Eselfeq", *second) : 0;
    if (!(a > 0 && b > 0)) return;
    if (!accepted_entry("Eselfeq", a, z) || !accepted_entry("Eselfeq", b, z)) {
        zelk_gui_error(s, 0);
        return;
    }
    if (z.i_Eselfeq > scalar_of(z.selfeq)) {
        z.i_Eselfeq = scalar_of(z.selfeq);
    } else if (!std::isnan(pair_node(z.Eselfeq, z.i_Eselfeq, 0))) {
        const auto r = static_cast<arma::uword>(z.i_Eselfeq) - 1;
        z.Eselfeq(r, 0) = a;
        z.Eselfeq(r, 1) = b;
    }
}

// The index an arrow pair of the window moves, and the count it stays within.
struct Stepped {
    double* index;
    const arma::mat* upper;
};

Stepped stepped_by(Zelk& z, double call) {
    if (call <= 12) return {&z.i_eldefm, &z.numdefm};
    if (call <= 14) return equals(z.defweight, 1) ? Stepped{&z.i_weight, &z.numdefm} : Stepped{&z.i_wmod, &z.nummode};
    if (call <= 16) return {&z.i_Esingle, &z.numsingle};
    if (call <= 18) return {&z.i_wsingle, &z.numsingle};
    if (call <= 20) return {&z.i_Eselfeq, &z.selfeq};
    return {&z.i_weq, &z.selfeq};
}

}  // namespace

void zelk_gui05(ZelkSession& s, double call) {
    Zelk& z = s.z;
    auto& g = s.g;
    if (bottom_bar(s, call, zelk_gui05set, [&s] { zelk_gui04(s, 0); }, [&s] { zelk_gui06(s, 0); })) return;
    if (std::floor(call) != call) return;  // the actions below are numbered in ranges
    if (call == 0) {
        const Handle figure = g.figure(ui::input_figure("ZELK: CONTROL", z.mat0, {232, 69, 560, 627}));
        ui::build_controls(g, figure, control_controls(z));
        z.i_Esingle = z.i_wsingle = z.i_Eselfeq = z.i_weq = z.i_eldefm = z.i_weight = z.i_wmod = 1;
        zelk_gui05disp(s);
    } else if (call == 4) {  // the switches store their state, not the entries
        z.control = {g.get_number(z.h_control, "Value")};
        zelk_gui05disp(s);
    } else if (call == 5 || call == 6) {
        z.Riccati = {6 - call};
        zelk_gui05disp(s);
    } else if (call == 7) {
        z.singl = {g.get_number(z.h_singl, "Value")};
        zelk_gui05disp(s);
    } else if (call == 8) {
        z.equ = {g.get_number(z.h_equ, "Value")};
        zelk_gui05disp(s);
    } else if (call == 9 || call == 10) {
        z.defweight = {call - 9};
        zelk_gui05disp(s);
    } else if (call >= 11 && call <= 22) {  // "<" (odd) and ">" (even) of the indexed rows
        const Stepped r = stepped_by(z, call);
        const int step = static_cast<int>(call) % 2 == 1 ? -1 : 1;
        zelk_gui05set(s);
        zelk_gui05disp(s);
        if (no_error(z) && step_index(*r.index, step, scalar_of(*r.upper))) zelk_gui05disp(s);
    }
}

void zelk_gui05disp(ZelkSession& s) {
    Zelk& z = s.z;
    auto& g = s.g;
    if (!equals(z.control, 1)) {
        for (Handle h : control_options(z)) show(g, h, false);
        return;
    }
    for (Handle h : {z.h_riccati_txt, z.h_finite_txt, z.h_riccati, z.h_finite}) show(g, h, true);
    if (equals(z.Riccati, 1) || equals(z.Riccati, 0)) {
        set_value(g, z.h_riccati, equals(z.Riccati, 1) ? 1 : 0);
        set_value(g, z.h_finite, equals(z.Riccati, 0) ? 1 : 0);
    }
    for (Handle h : {z.h_maxF, z.h_maxF_txt, z.h_maxF_unit, z.h_singl, z.h_singl_txt}) show(g, h, true);

    // A force system switched on ends its caption with ", number:" before the box of its count.
    if (equals(z.singl, 1)) {
        place(g, z.h_singl_txt, {77, 307, 254, 13.5});
        set_string(g, z.h_singl_txt, "single (global) control forces, number:");
        for (Handle h : {z.h_numsingle, z.h_Esingle_txt, z.h_wsingle_txt}) show(g, h, true);
        show_indexed(g, {z.h_Esingle, z.h_Esingle_idx, z.h_Esingle_prev, z.h_Esingle_next}, element(z.Esingle, z.i_Esingle),
                     z.i_Esingle, "n");
        show_indexed(g, {z.h_wsingle, z.h_wsingle_idx, z.h_wsingle_prev, z.h_wsingle_next}, element(z.wsingle, z.i_wsingle),
                     z.i_wsingle, "w");
    } else if (equals(z.singl, 0)) {
        place(g, z.h_singl_txt, {77, 307, 302, 13.5});
        set_string(g, z.h_singl_txt, "single (global) control forces");
        hide(g, {z.h_numsingle, z.h_Esingle_txt, z.h_Esingle, z.h_Esingle_idx, z.h_Esingle_prev, z.h_Esingle_next,
                 z.h_wsingle_txt, z.h_wsingle, z.h_wsingle_idx, z.h_wsingle_prev, z.h_wsingle_next});
    }

    for (Handle h : {z.h_equ, z.h_equ_txt}) show(g, h, true);
    if (equals(z.equ, 1)) {
        place(g, z.h_equ_txt, {77, 247, 254, 13.5});
        set_string(g, z.h_equ_txt, "self equilibrating force pairs, number:");
        for (Handle h : {z.h_selfeq, z.h_Eselfeq_txt, z.h_Eselfeq2, z.h_weq_txt}) show(g, h, true);
        show_indexed(g, {z.h_Eselfeq1, z.h_Eselfeq_idx, z.h_Eselfeq_prev, z.h_Eselfeq_next},
                     pair_node(z.Eselfeq, z.i_Eselfeq, 0), z.i_Eselfeq, "n");
        set_string(g, z.h_Eselfeq2, shown(pair_node(z.Eselfeq, z.i_Eselfeq, 1)));
        show_indexed(g, {z.h_weq, z.h_weq_idx, z.h_weq_prev, z.h_weq_next}, element(z.weq, z.i_weq), z.i_weq, "w");
    } else if (equals(z.equ, 0)) {
        place(g, z.h_equ_txt, {77, 247, 302, 13.5});
        set_string(g, z.h_equ_txt, "self equilibrating force pairs");
        hide(g, {z.h_selfeq, z.h_Eselfeq_txt, z.h_Eselfeq1, z.h_Eselfeq2, z.h_Eselfeq_idx, z.h_Eselfeq_prev,
                 z.h_Eselfeq_next, z.h_weq_txt, z.h_weq, z.h_weq_idx, z.h_weq_prev, z.h_weq_next});
    }

    for (Handle h : {z.h_defweight0, z.h_defweight0_txt, z.h_defweight1, z.h_defweight1_txt}) show(g, h, true);
    const IndexedRow weights{z.h_weight, z.h_weight_idx, z.h_weight_prev, z.h_weight_next};
    if (equals(z.defweight, 0)) {
        set_value(g, z.h_defweight0, 1);
        set_value(g, z.h_defweight1, 0);
        show(g, z.h_numdefm, false);
        place(g, z.h_defweight1_txt, {77, 167, 302, 13.5});
        set_string(g, z.h_defweight1_txt, "weighting of element deformation");
        hide(g, {z.h_eldefm_txt, z.h_eldefm, z.h_eldefm_idx, z.h_eldefm_prev, z.h_eldefm_next});
        if (equals(z.modal, 1)) {
            show(g, z.h_weight_txt, true);
            set_string(g, z.h_weight_txt, "modal weight factors");
            show_indexed(g, weights, element(z.wmod, z.i_wmod), z.i_wmod, "w");
            hide(g, {z.h_wscale_txt, z.h_wscale});
        } else if (equals(z.modal, 0)) {
            hide(g, {z.h_weight_txt, z.h_weight, z.h_weight_idx, z.h_weight_prev, z.h_weight_next});
            // Without the modes the nodal velocities are weighted, by a factor that depends on
            // whether an eigenvalue analysis scales the problem.
            const bool eigen = equals(z.typ1, 1);
            if (eigen || equals(z.typ1, 0)) {
                show(g, z.h_wscale_txt, true);
                set_string(g, z.h_wscale_txt, "nodal velocity weight factor");
                place(g, z.h_wscale_txt, {80, 107, 169, 13.5});
                show(g, z.h_wscale, true);
                set_string(g, z.h_wscale, shown(scalar_of(eigen ? z.scale_v : z.scale_vel)));
                if (!eigen) show(g, z.h_large_txt, true);
            }
        }
    } else if (equals(z.defweight, 1)) {
        set_value(g, z.h_defweight0, 0);
        set_value(g, z.h_defweight1, 1);
        show(g, z.h_numdefm, true);
        place(g, z.h_defweight1_txt, {77, 167, 254, 13.5});
        set_string(g, z.h_defweight1_txt, "weighting of element deformation, number:");
        show(g, z.h_eldefm_txt, true);
        show_indexed(g, {z.h_eldefm, z.h_eldefm_idx, z.h_eldefm_prev, z.h_eldefm_next}, element(z.eldefm, z.i_eldefm),
                     z.i_eldefm, "e");
        show(g, z.h_weight_txt, true);
        set_string(g, z.h_weight_txt, "element weight factors");
        show_indexed(g, weights, element(z.weight, z.i_weight), z.i_weight, "w");
        show(g, z.h_wscale_txt, true);
        set_string(g, z.h_wscale_txt, "uniform scale factor");
        place(g, z.h_wscale_txt, {80, 107, 132, 13.5});
        show(g, z.h_wscale, true);
        set_string(g, z.h_wscale, shown(scalar_of(z.scale_el)));
        show(g, z.h_large_txt, false);
    }
}

void zelk_gui05set(ZelkSession& s) {
    Zelk& z = s.z;
    if (!equals(z.control, 1)) return;
    store_scalar(s, "maxF", z.h_maxF, z.maxF);

    if (equals(z.singl, 1)) {
        store_count(s, "numsingle", z.h_numsingle, z.numsingle);
        store_item(s, "Esingle", z.h_Esingle, z.Esingle, z.i_Esingle, z.numsingle);
        store_item(s, "wsingle", z.h_wsingle, z.wsingle, z.i_wsingle, z.numsingle);
    }
    if (equals(z.equ, 1)) {
        store_count(s, "selfeq", z.h_selfeq, z.selfeq);
        store_pair(s);
        store_item(s, "weq", z.h_weq, z.weq, z.i_weq, z.selfeq);
    }
    if (equals(z.defweight, 0)) {
        if (equals(z.modal, 1)) {
            // One weight per mode; the index never passes the number of modes here.
            fit_counted_rows(z, "nummode");
            if (const auto v = checked_entry(s, "wmod", z.h_weight)) store_element(z.wmod, z.i_wmod, *v);
        } else if (equals(z.modal, 0) && equals(z.typ1, 1)) {
            store_scalar(s, "scale_v", z.h_wscale, z.scale_v);
        } else if (equals(z.modal, 0) && equals(z.typ1, 0)) {
            store_scalar(s, "scale_vel", z.h_wscale, z.scale_vel);
        }
    }
    if (equals(z.defweight, 1)) {
        store_count(s, "numdefm", z.h_numdefm, z.numdefm);
        store_item(s, "eldefm", z.h_eldefm, z.eldefm, z.i_eldefm, z.numdefm);
        store_item(s, "weight", z.h_weight, z.weight, z.i_weight, z.numdefm);
        store_scalar(s, "scale_el", z.h_wscale, z.scale_el);
    }
    if (equals(z.singl, 0) && equals(z.equ, 0)) zelk_gui_error(s, 0);
}

}  // namespace zelk
