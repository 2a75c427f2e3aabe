#include "zelk/state.hpp"

#include "records/catalogue.hpp"
#include "platform/core/errors.hpp"
#include "platform/core/text.hpp"

#include <cmath>
#include <initializer_list>
#include <string>

namespace zelk {
namespace {

arma::mat number(double x) { return arma::mat(1, 1, arma::fill::value(x)); }

arma::mat row(std::initializer_list<double> values) {
    arma::mat r(1, values.size());
    arma::uword j = 0;
    for (double v : values) r(0, j++) = v;
    return r;
}

// The one number a rebuild reads from a variable; the parameter file could have put an empty
// or larger matrix there.
double single_number(const arma::mat& value, const char* name) {
    if (value.n_elem != 1)
        throw platform::UsageError(std::string("The parameter ") + name + " must hold one number; it holds a " +
                                   std::to_string(value.n_rows) + "-by-" + std::to_string(value.n_cols) +
                                   " array.");
    return value(0);
}

// A row of `count` copies of `value`. A count below one gives an empty row, a fractional
// count its whole part.
arma::mat copies(double value, double count) {
    const double n = std::isfinite(count) && count > 0 ? std::floor(count) : 0;
    return arma::mat(1, static_cast<arma::uword>(n), arma::fill::value(value));
}

}  // namespace

void assign_defaults(Zelk& z) {
    z.ndof = number(20);
    z.prop = number(2);
    z.constiff = number(3400000);
    z.condamp = number(10000);
    z.conmass = number(1000);
    z.kbase = number(3400000);
    z.alpha = number(0.017);
    z.c.reset();
    z.k.reset();
    z.m.reset();
    z.tmdamp = number(0);
    z.numtmd = number(1);
    z.nodloc = z.ndof;
    z.md = number(1);
    z.kd = number(1);
    z.cd = number(1);
    z.typ1 = number(1);
    z.typ2 = number(1);
    z.modal = number(1);
    z.nummode = number(4);
    z.quake = number(1);
    z.Earthquake = number(4);
    z.scale = number(1);
    z.periodic = number(0);
    z.numfreq = number(2);
    z.Tf = row({1, 2});
    z.pmax = row({1000, 1000});
    z.phase = row({0, 0});
    z.lddistr = number(3);
    z.nod_con = z.ndof;
    z.freevib = number(0);
    z.control = number(0);
    z.Riccati = number(1);
    z.singl = number(0);
    z.numsingle = number(1);
    z.equ = number(1);
    z.selfeq = number(3);
    z.maxF = number(10000);
    z.Esingle = number(20);
    z.Eselfeq = arma::mat{{20, 19}, {19, 18}, {18, 17}};
    z.wsingle = number(1);
    z.weq = row({1, 1, 1});
    z.wr = row({1, 1, 1});
    z.defweight = number(0);
    z.numdefm = number(3);
    z.eldefm = row({20, 19, 18});
    z.weight = row({1, 1, 1});
    z.scale_el = number(0.02);
    z.wmod = row({0, 1, 3, 5});
    z.scale_v = z.scale_el;
    z.scale_vel = number(5000000000);
    z.it = number(1);
    z.iter = number(1);
    z.desmm = number(0.0125);
    z.dtime = number(0.02);
    z.numsteps = number(4500);
    z.delay = number(0);
    z.EQ_data = records::eq_data_zelk();
    z.EQ_string = records::eq_string_zelk(z.EQ_data);
}

void rebuild_derived_rows(Zelk& z) {
    // Read every input before writing anything, so a bad value leaves the state as it was.
    const double ndof = single_number(z.ndof, "ndof");
    const double conmass = single_number(z.conmass, "conmass");
    const double constiff = single_number(z.constiff, "constiff");
    const double condamp = single_number(z.condamp, "condamp");
    const double numtmd = single_number(z.numtmd, "numtmd");
    const double numsingle = single_number(z.numsingle, "numsingle");
    const double numdefm = single_number(z.numdefm, "numdefm");
    const double selfeq = single_number(z.selfeq, "selfeq");

    z.nod_con = number(ndof);
    z.m = copies(conmass, ndof);
    z.k = copies(constiff, ndof);
    z.c = copies(condamp, ndof);
    z.nodloc = copies(ndof, numtmd);
    z.Esingle = copies(ndof, numsingle);
    z.Eselfeq = arma::join_rows(copies(ndof, selfeq).t(), copies(ndof - 1, selfeq).t());
    z.eldefm = copies(ndof, numdefm);
    // An array test: holds when nummode is non-empty and every entry reaches ndof.
    if (platform::istrue(arma::conv_to<arma::mat>::from(z.nummode >= ndof))) z.nummode = number(ndof);
}

std::vector<platform::matfile::Binding> parameter_file_bindings(Zelk& z, WelcomeLocals& locals) {
#define ZELK_BIND(owner, name) platform::matfile::Binding{#name, &owner.name}
    std::vector<platform::matfile::Binding> b = {
        ZELK_BIND(z, EQ_data),   ZELK_BIND(z, EQ_string), ZELK_BIND(z, Earthquake), ZELK_BIND(z, Eselfeq),
        ZELK_BIND(z, Esingle),   ZELK_BIND(z, Riccati),   ZELK_BIND(z, Tf),         ZELK_BIND(z, alpha),
        ZELK_BIND(locals, ans),  ZELK_BIND(z, c),         ZELK_BIND(locals, call),  ZELK_BIND(z, cd),
        ZELK_BIND(z, condamp),   ZELK_BIND(z, conmass),   ZELK_BIND(z, constiff),   ZELK_BIND(z, control),
        ZELK_BIND(z, defweight), ZELK_BIND(z, delay),     ZELK_BIND(z, desmm),      ZELK_BIND(z, dtime),
        ZELK_BIND(z, eldefm),    ZELK_BIND(z, equ),       ZELK_BIND(z, err),        ZELK_BIND(z, freevib),
        ZELK_BIND(locals, h0),   ZELK_BIND(locals, h1),   ZELK_BIND(z, h_ndof),     ZELK_BIND(z, it),
        ZELK_BIND(z, iter),      ZELK_BIND(z, k),         ZELK_BIND(z, kbase),      ZELK_BIND(z, kd),
        ZELK_BIND(z, lddistr),   ZELK_BIND(z, m),         ZELK_BIND(z, mat0),       ZELK_BIND(z, maxF),
        ZELK_BIND(z, md),        ZELK_BIND(z, modal),     ZELK_BIND(z, ndof),       ZELK_BIND(z, nod_con),
        ZELK_BIND(z, nodloc),    ZELK_BIND(z, numdefm),   ZELK_BIND(z, numfreq),    ZELK_BIND(z, nummode),
        ZELK_BIND(z, numsingle), ZELK_BIND(z, numsteps),  ZELK_BIND(z, numtmd),     ZELK_BIND(z, periodic),
        ZELK_BIND(z, phase),     ZELK_BIND(z, pmax),      ZELK_BIND(z, prop),       ZELK_BIND(z, quake),
        ZELK_BIND(z, scale),     ZELK_BIND(z, scale_el),  ZELK_BIND(z, scale_v),    ZELK_BIND(z, scale_vel),
        ZELK_BIND(z, selfeq),    ZELK_BIND(z, singl),     ZELK_BIND(z, tmdamp),     ZELK_BIND(z, typ1),
        ZELK_BIND(z, typ2),      ZELK_BIND(z, weight),    ZELK_BIND(z, weq),        ZELK_BIND(z, wmod),
        ZELK_BIND(z, wr),        ZELK_BIND(z, wsingle),
    };
#undef ZELK_BIND
    return b;
}

std::vector<platform::Value> run_inputs(const Zelk& z) {
    return {
        z.ndof,       z.prop,       z.constiff,  z.condamp,   z.conmass,   z.kbase,     z.alpha,    z.c,
        z.k,          z.m,          z.tmdamp,    z.numtmd,    z.nodloc,    z.md,        z.kd,       z.cd,
        z.typ1,       z.typ2,       z.modal,     z.nummode,   z.quake,     z.Earthquake, z.scale,   z.periodic,
        z.numfreq,    z.Tf,         z.pmax,      z.phase,     z.lddistr,   z.nod_con,   z.freevib,  z.control,
        z.Riccati,    z.numsingle,  z.selfeq,    z.maxF,      z.singl,     z.equ,       z.Esingle,  z.Eselfeq,
        z.wsingle,    z.weq,        z.wr,        z.defweight, z.numdefm,   z.eldefm,    z.weight,   z.scale_el,
        z.wmod,       z.scale_v,    z.scale_vel, z.it,        z.iter,      z.desmm,     z.dtime,    z.numsteps,
        z.delay,      z.EQ_data,    z.fig_modes, z.fig_stiff, z.fig_modal, z.fig_resp,  z.fig_spare1, z.fig_modcoord,
        z.fig_force,  z.fig_ground, z.fig_spare2, z.fig_damper, z.h_guictrl,
    };
}

}  // namespace zelk
