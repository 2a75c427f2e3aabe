// The system properties window of zelk_gui: the model of the building's mass, stiffness and
// damping, its values as constants or element by element, and the tuned mass dampers.
#include "zelk/windows/window_rows.hpp"
#include "platform/core/text.hpp"
#include "zelk/parameters.hpp"

#include <cmath>

namespace zelk {

using namespace windows;

namespace {

Control index_text(Position p) { return hidden(windows::index_text("", p)); }

std::vector<Control> system_properties_controls(Zelk& z) {
    Control m_next = arrow_row(">", {320.5, 280, 12, 14.25}, "zelk_gui02(12)");
    Control md_next = arrow_row(">", {320.5, 145, 12, 14.25}, "zelk_gui02(18)");
    m_next.background = md_next.background = ui::dark_face();
    return {
        outer_frame({20, 85, 380, 360}),
        ui::frame({20, 20, 380, 45}),
        grey_button_row("BACK", {160, 30, 100, 25}, "zelk_gui02(1)"),
        grey_button_row("QUIT", {40, 30, 100, 25}, "zelk_gui02(2)"),
        text_row("Specify STRUCTURE Properties:", {45, 405, 300, 20}, ui::time_font(11), ui::panel()),
        text_row("Specify TMD Properties:", {45, 207, 170, 20}, ui::time_font(11), ui::panel()),
        button_row("DONE", {280, 30, 100, 25}, ui::time_font(10), "zelk_gui02(3)"),
        option_text("constant mass, stiffness and damping", {57, 387, 321.75, 13.5}),
        option_text("quasi-parabolic stiffness", {57, 367, 322, 13.5}),
        option_text("quasi-parabolic stiffness, proportional damping", {57, 347, 322, 13.5}),
        option_text("arbitrary mass, stiffness and damping", {57, 307, 322, 13.5}),
        option_text("arbitrary mass and stiffness, proportional damping", {57, 327, 322, 13.5}),
        kept(option_text("kg", {270, 280, 40.5, 14.25}), z.h_m_unit),
        kept(option_text("N/m", {270, 260, 40.5, 14.25}), z.h_k_unit),
        kept(option_text("Ns/m", {270, 240, 40.5, 14.25}), z.h_c_unit),
        kept(radio_row({40, 387, 17.25, 13.5}, "zelk_gui02(4)"), z.h_prop1),
        kept(radio_row({40, 367, 17.25, 13.5}, "zelk_gui02(5)"), z.h_prop2),
        kept(radio_row({40, 347, 17.25, 13.5}, "zelk_gui02(6)"), z.h_prop3),
        kept(radio_row({40, 327, 17.25, 13.5}, "zelk_gui02(7)"), z.h_prop4),
        kept(radio_row({40, 307, 17.25, 13.5}, "zelk_gui02(8)"), z.h_prop5),
        kept(option_text("constant element damping", {40, 240, 160, 14.25}), z.h_c_txt),
        kept(option_text("constant element stiffness", {40, 260, 160, 14.25}), z.h_k_txt),
        kept(option_text("constant nodal mass", {40, 280, 160, 14.25}), z.h_m_txt),
        kept(edit_row("1", {210, 280, 50.25, 15}), z.h_m),
        kept(edit_row("1", {210, 260, 50.25, 15}), z.h_k),
        kept(edit_row("1", {210, 240, 50.25, 15}), z.h_c),
        kept(index_text({210, 280, 27, 14.25}), z.h_m_idx),
        kept(index_text({210, 260, 27, 14.25}), z.h_k_idx),
        kept(index_text({210, 240, 27, 14.25}), z.h_c_idx),
        kept(hidden(arrow_row("<", {237, 280, 12, 14.25}, "zelk_gui02(9)")), z.h_m_prev),
        kept(hidden(arrow_row("<", {237, 260, 12, 14.25}, "zelk_gui02(10)")), z.h_k_prev),
        kept(hidden(arrow_row("<", {237, 240, 12, 14.25}, "zelk_gui02(11)")), z.h_c_prev),
        kept(hidden(m_next), z.h_m_next),
        kept(hidden(arrow_row(">", {320.5, 260, 12, 14.25}, "zelk_gui02(13)")), z.h_k_next),
        kept(hidden(arrow_row(">", {320.5, 240, 12, 14.25}, "zelk_gui02(14)")), z.h_c_next),
        kept(hidden(option_text("kg", {342, 145, 37, 14.25})), z.h_md_unit),
        kept(hidden(option_text("N/m", {342, 125, 37, 14.25})), z.h_kd_unit),
        kept(hidden(option_text("Ns/m", {342, 105, 37, 14.25})), z.h_cd_unit),
        kept(option_text("TMD damping", {40, 105, 160, 14.25}), z.h_cd_txt),
        kept(option_text("TMD stiffness", {40, 125, 160, 14.25}), z.h_kd_txt),
        kept(option_text("TMD mass", {40, 145, 160, 14.25}), z.h_md_txt),
        kept(hidden(edit_row("1", {248, 145, 72, 15})), z.h_md),
        kept(hidden(edit_row("1", {248, 125, 72, 15})), z.h_kd),
        kept(hidden(edit_row("1", {248, 105, 72, 15})), z.h_cd),
        kept(index_text({210, 145, 27, 14.25}), z.h_md_idx),
        kept(index_text({210, 125, 27, 14.25}), z.h_kd_idx),
        kept(index_text({210, 105, 27, 14.25}), z.h_cd_idx),
        kept(hidden(arrow_row("<", {237, 145, 12, 14.25}, "zelk_gui02(15)")), z.h_md_prev),
        kept(hidden(arrow_row("<", {237, 125, 12, 14.25}, "zelk_gui02(16)")), z.h_kd_prev),
        kept(hidden(arrow_row("<", {237, 105, 12, 14.25}, "zelk_gui02(17)")), z.h_cd_prev),
        kept(hidden(md_next), z.h_md_next),
        kept(hidden(arrow_row(">", {320.5, 125, 12, 14.25}, "zelk_gui02(19)")), z.h_kd_next),
        kept(hidden(arrow_row(">", {320.5, 105, 12, 14.25}, "zelk_gui02(20)")), z.h_cd_next),
        kept(option_text("TMD attached at node", {40, 165, 160, 14.25}), z.h_nodloc_txt),
        kept(hidden(edit_row("1", {248, 165, 72, 15})), z.h_nodloc),
        kept(index_text({210, 165, 27, 14.25}), z.h_nodloc_idx),
        kept(hidden(arrow_row("<", {237, 165, 12, 14.25}, "zelk_gui02(21)")), z.h_nodloc_prev),
        kept(hidden(arrow_row(">", {320.5, 165, 12, 14.25}, "zelk_gui02(22)")), z.h_nodloc_next),
        kept(check_row({40, 190, 17.25, 13.5}, "zelk_gui02(23)", z.tmdamp), z.h_tmdamp),
        kept(option_text("tuned mass dampers, number:", {57, 190, 321.75, 13.5}), z.h_numtmd_txt),
        kept(hidden(edit_row(platform::num2str(z.numtmd), {342, 190, 37, 15})), z.h_numtmd),
    };
}

// The controls of one row of values, with the display index that chooses the entry shown
// when the row holds one value per element.
struct ValueRow {
    Handle txt, edit, unit, idx, prev, next;
    double y;  // the row's height in the window
};
ValueRow mass_row(const Zelk& z) { return {z.h_m_txt, z.h_m, z.h_m_unit, z.h_m_idx, z.h_m_prev, z.h_m_next, 280}; }
ValueRow stiffness_row(const Zelk& z) {
    return {z.h_k_txt, z.h_k, z.h_k_unit, z.h_k_idx, z.h_k_prev, z.h_k_next, 260};
}
ValueRow damping_row(const Zelk& z) {
    return {z.h_c_txt, z.h_c, z.h_c_unit, z.h_c_idx, z.h_c_prev, z.h_c_next, 240};
}

// A row showing one constant: the box and unit close to the label, no index controls.
void show_constant(Graphics& g, const ValueRow& r, const std::string& label, const arma::mat& value,
                   const std::string& unit) {
    set_string(g, r.txt, label);
    set_string(g, r.edit, shown(scalar_of(value)));
    place(g, r.edit, {210, r.y, 72, 15});
    set_string(g, r.unit, unit);
    place(g, r.unit, {293, r.y, 39, 14.25});
    for (Handle h : {r.prev, r.next, r.idx}) show(g, h, false);
}

// A row showing entry `index` of a per-element row, between its "<" and ">" buttons.
void show_element(Graphics& g, const ValueRow& r, const std::string& label, const arma::mat& values, double index,
                  const std::string& letter, const std::string& unit) {
    set_string(g, r.txt, label);
    set_string(g, r.edit, shown(element(values, index)));
    place(g, r.edit, {248, r.y, 72, 15});
    set_string(g, r.unit, unit);
    place(g, r.unit, {342, r.y, 37, 14.25});
    set_string(g, r.idx, letter + platform::num2str(index));
    for (Handle h : {r.prev, r.next, r.idx}) show(g, h, true);
}

// One damper row: its controls shown with entry `index`, or all hidden.
void show_damper_row(Graphics& g, std::initializer_list<Handle> controls, Handle edit, Handle idx,
                     const arma::mat& values, double index, const std::string& letters, bool visible) {
    for (Handle h : controls) show(g, h, visible);
    if (!visible) return;
    set_string(g, edit, shown(element(values, index)));
    set_string(g, idx, letters + platform::num2str(index));
}

// Reads one damper entry into entry `index` of its row. An index beyond the number of dampers
// (they were just lowered) moves back to the last damper and the typed value is dropped.
void store_damper_entry(ZelkSession& s, const char* name, Handle edit, arma::mat& values, double& index) {
    if (const auto v = checked_entry(s, name, edit)) store_at_index(values, index, scalar_of(s.z.numtmd), *v);
}

}  // namespace

void zelk_gui02(ZelkSession& s, double call) {
    Zelk& z = s.z;
    auto& g = s.g;
    if (bottom_bar(s, call, zelk_gui02set, [&s] { zelk_gui01(s, 0); }, [&s] { zelk_gui03(s, 0); })) return;
    if (std::floor(call) != call) return;  // the actions below are numbered in ranges
    if (call == 0) {
        const Handle figure = g.figure(ui::input_figure("ZELK: SYSTEM PROPERTIES", z.mat0, {232, 69, 560, 627}));
        ui::build_controls(g, figure, system_properties_controls(z));
        z.i_c = z.i_k = z.i_m = z.i_cd = z.i_kd = z.i_md = z.i_nodloc = 1;
        zelk_gui02disp(s);
    } else if (call >= 4 && call <= 8) {  // the five models
        zelk_gui02set(s);  // the entries belong to the model shown so far
        if (no_error(z)) z.prop = {call - 3};
        zelk_gui02disp(s);
    } else if (call >= 9 && call <= 14) {  // "<" and ">" of m, k, c
        double* index[] = {&z.i_m, &z.i_k, &z.i_c};
        const int step = call <= 11 ? -1 : 1;
        double& i = *index[static_cast<int>(call - 9) % 3];
        zelk_gui02set(s);
        if (no_error(z) && step_index(i, step, scalar_of(z.ndof))) zelk_gui02disp(s);
    } else if (call >= 15 && call <= 22) {  // "<" and ">" of md, kd, cd, then of nodloc
        double* index[] = {&z.i_md, &z.i_kd, &z.i_cd, &z.i_md, &z.i_kd, &z.i_cd, &z.i_nodloc, &z.i_nodloc};
        const int step = (call <= 17 || call == 21) ? -1 : 1;
        double& i = *index[static_cast<int>(call - 15)];
        zelk_gui02set(s);
        zelk_gui02disp(s);
        if (no_error(z) && step_index(i, step, scalar_of(z.numtmd))) zelk_gui02disp(s);
    } else if (call == 23) {  // the damper check box stores nothing
        z.tmdamp = {g.get_number(z.h_tmdamp, "Value")};
        zelk_gui02disp(s);
    }
}

void zelk_gui02disp(ZelkSession& s) {
    Zelk& z = s.z;
    auto& g = s.g;
    const double prop = scalar_of(z.prop);
    const Handle radios[] = {z.h_prop1, z.h_prop2, z.h_prop3, z.h_prop4, z.h_prop5};
    for (int model = 1; model <= 5; ++model) set_value(g, radios[model - 1], prop == model ? 1 : 0);

    const ValueRow mass = mass_row(z), stiffness = stiffness_row(z), damping = damping_row(z);
    if (prop == 1 || prop == 2 || prop == 3) show_constant(g, mass, "constant nodal mass", z.conmass, "kg");
    if (prop == 1) show_constant(g, stiffness, "constant element stiffness", z.constiff, "N/m");
    if (prop == 2 || prop == 3) show_constant(g, stiffness, "base stiffness", z.kbase, "N/m");
    if (prop == 1 || prop == 2) show_constant(g, damping, "constant element damping", z.condamp, "Ns/m");
    if (prop == 3 || prop == 4) show_constant(g, damping, "proportionality factor", z.alpha, "s");
    if (prop == 4 || prop == 5) show_element(g, mass, "nodal mass values", z.m, z.i_m, "m", "kg");
    // The two per-element models label their stiffness row differently.
    if (prop == 4) show_element(g, stiffness, "element stiffness values", z.k, z.i_k, "k", "N/m");
    if (prop == 5) show_element(g, stiffness, "element stiffnes values", z.k, z.i_k, "k", "N/m");
    if (prop == 5) show_element(g, damping, "element damping values", z.c, z.i_c, "c", "Ns/m");

    const bool dampers = equals(z.tmdamp, 1);
    show(g, z.h_numtmd, dampers);
    place(g, z.h_numtmd_txt, {57, 190, dampers ? 275 : 321.75, 13.5});
    set_string(g, z.h_numtmd_txt, dampers ? "tuned mass dampers, number:" : "tuned mass dampers");
    show_damper_row(g, {z.h_nodloc_next, z.h_nodloc_prev, z.h_nodloc_idx, z.h_nodloc_txt, z.h_nodloc}, z.h_nodloc,
                    z.h_nodloc_idx, z.nodloc, z.i_nodloc, "n", dampers);
    show_damper_row(g, {z.h_cd, z.h_cd_unit, z.h_cd_idx, z.h_cd_txt, z.h_cd_next, z.h_cd_prev}, z.h_cd, z.h_cd_idx,
                    z.cd, z.i_cd, "cd", dampers);
    show_damper_row(g, {z.h_md, z.h_md_unit, z.h_md_idx, z.h_md_txt, z.h_md_next, z.h_md_prev}, z.h_md, z.h_md_idx,
                    z.md, z.i_md, "md", dampers);
    show_damper_row(g, {z.h_kd, z.h_kd_unit, z.h_kd_idx, z.h_kd_txt, z.h_kd_next, z.h_kd_prev}, z.h_kd, z.h_kd_idx,
                    z.kd, z.i_kd, "kd", dampers);
}

void zelk_gui02set(ZelkSession& s) {
    Zelk& z = s.z;
    const double prop = scalar_of(z.prop);
    const bool constant_mass = prop == 1 || prop == 2 || prop == 3;
    const bool per_element = prop == 4 || prop == 5;

    // Each box is checked by the rule of the parameter it stores into under the model.
    if (const auto x = checked_entry(s, per_element ? "m" : "conmass", z.h_m)) {
        if (constant_mass) z.conmass = {*x};
        if (per_element) store_element(z.m, z.i_m, *x);
    }
    if (const auto y = checked_entry(s, per_element ? "k" : "constiff", z.h_k)) {
        if (prop == 1) z.constiff = {*y};
        if (prop == 2 || prop == 3) z.kbase = {*y};
        if (per_element) store_element(z.k, z.i_k, *y);
    }
    if (const auto c = checked_entry(s, prop == 5 ? "c" : "condamp", z.h_c)) {
        if (prop == 1 || prop == 2) z.condamp = {*c};
        if (prop == 3 || prop == 4) z.alpha = {*c};
        if (prop == 5) store_element(z.c, z.i_c, *c);
    }

    // The damper boxes are read only while dampers are fitted.
    if (equals(z.tmdamp, 1)) {
        // New dampers hang at the top storey; dampers beyond the number are dropped.
        if (const auto n = checked_entry(s, "numtmd", z.h_numtmd)) {
            z.numtmd = {*n};
            fit_counted_rows(z, "numtmd");
        }
        // A damper hangs at a storey: a whole node number from 1 to ndof, not rounded.
        store_damper_entry(s, "nodloc", z.h_nodloc, z.nodloc, z.i_nodloc);
        store_damper_entry(s, "md", z.h_md, z.md, z.i_md);
        store_damper_entry(s, "kd", z.h_kd, z.kd, z.i_kd);
        store_damper_entry(s, "cd", z.h_cd, z.cd, z.i_cd);
    }

    // The number of modes never exceeds the degrees of freedom, whatever was refused above.
    if (equals(z.tmdamp, 1) || equals(z.tmdamp, 0)) lower_nummode(z, modes_limit(z));
}

}  // namespace zelk
