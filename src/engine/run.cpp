#include "engine/run.hpp"

#include "engine/control.hpp"
#include "engine/model.hpp"
#include "engine/response.hpp"
#include "engine/run_memory.hpp"
#include "platform/core/console.hpp"
#include "platform/core/errors.hpp"
#include "platform/core/large_blocks.hpp"
#include "platform/core/stage_clock.hpp"
#include "platform/core/text.hpp"
#include "platform/core/blas_threads.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <future>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

namespace engine {
namespace {

// The run rounds its counts to the nearest whole number.
arma::uword count_of(double value, const char* name) {
    if (auto count = platform::count_of(value, platform::Counting::nearest)) return *count;
    throw platform::UsageError(std::string("zelk_gui08: ") + name + " must be a count, got " + std::to_string(value));
}

arma::rowvec head_of(const arma::rowvec& row, arma::uword length, const char* name) {
    if (row.n_elem < length) {
        throw platform::UsageError(std::string("zelk_gui08: ") + name + " has " + std::to_string(row.n_elem) +
                                   " entries, " + std::to_string(length) + " needed");
    }
    return row.head(length);
}

// The run's own changes to its copies: switched-off analyses and loads, the force weights
// rebuilt from the single and pair weights, no iteration, no dampers.
RunInputs normalise(RunInputs in) {
    if (in.typ1 == 0) in.nummode = 0;
    if (in.typ2 == 0) {
        in.quake = 0;
        in.periodic = 0;
        in.freevib = 0;
    }
    if (in.control == 1) {
        if (in.singl == 0) {
            in.numsingle = 0;
            in.wr = in.weq;
        }
        if (in.equ == 0) {
            in.selfeq = 0;
            in.wr = in.wsingle;
        }
        if (in.equ != 0 && in.singl != 0) in.wr = arma::join_rows(in.wsingle, in.weq);
    }
    if (in.it == 0) in.iter = 0;
    if (in.tmdamp == 0) in.numtmd = 0;
    return in;
}

Dampers dampers_of(const RunInputs& in, arma::uword ns) {
    Dampers d;
    if (in.tmdamp != 1) return d;
    const arma::uword count = count_of(in.numtmd, "numtmd");
    d.md = head_of(in.md, count, "md");
    d.kd = head_of(in.kd, count, "kd");
    d.cd = head_of(in.cd, count, "cd");
    const arma::rowvec nodes = head_of(in.nodloc, count, "nodloc");
    d.node.set_size(count);
    for (arma::uword t = 0; t < count; ++t) {
        if (!(nodes(t) >= 1) || nodes(t) > static_cast<double>(ns)) {
            throw platform::UsageError("zelk_gui08: nodloc must name storey nodes 1 to " + std::to_string(ns));
        }
        d.node(t) = static_cast<arma::uword>(std::llround(nodes(t)));
    }
    return d;
}

ControlLayout layout_of(const RunInputs& in) {
    ControlLayout c;
    c.numsingle = count_of(in.numsingle, "numsingle");
    c.selfeq = count_of(in.selfeq, "selfeq");
    c.Esingle = in.Esingle;
    c.Eselfeq = in.Eselfeq;
    c.wr = in.wr;
    c.defweight = in.defweight == 1;
    c.modal = in.modal == 1;
    c.nummode = count_of(in.nummode, "nummode");
    c.wmod = in.wmod;
    c.weight = in.weight;
    c.numdefm = count_of(in.numdefm, "numdefm");
    c.eldefm = in.eldefm;
    return c;
}

// The active formulation's continuous matrices, dense.
struct ActiveSystem {
    arma::mat A, B;
    arma::vec E, Ffd, s0;
};

ActiveSystem conventional_system(const arma::sp_mat& A, const StructureMatrices& s, const arma::sp_mat& BL,
                                 const arma::vec& fd, const arma::vec& s0) {
    const arma::uword n = s.n;
    ActiveSystem a;
    a.A = arma::mat(A);
    a.B.zeros(2 * n, BL.n_cols);
    if (BL.n_cols > 0) {
        arma::mat scaled(BL);
        scaled.each_col() %= s.inv_mass;
        a.B.rows(n, 2 * n - 1) = scaled;
    }
    a.E = arma::join_cols(arma::vec(n, arma::fill::zeros), -arma::vec(n, arma::fill::ones));
    a.Ffd = arma::vec(2 * n, arma::fill::zeros);
    if (!fd.is_empty()) a.Ffd.tail(n) = s.inv_mass % fd;
    a.s0 = s0;
    return a;
}

ActiveSystem modal_system(const ModeTable& modes, const ModalSpace& q) {
    ActiveSystem a;
    a.A = modal_state_matrix(modes);
    a.B = stack_real_imag(q.Bm);
    a.E = stack_real_imag(q.Em);
    a.s0 = stack_real_imag(q.q0);
    return a;
}

// The field of the run's timings that a stage adds to (none without them).
double* stage(RunTimings* timings, double RunTimings::*field) { return timings ? &(timings->*field) : nullptr; }

// Times one expression as a stage of the run.
template <class Work>
auto timed(RunTimings* timings, double RunTimings::*field, Work&& work) {
    const platform::StageClock clock(stage(timings, field));
    return work();
}

// The one schedule of two stages side by side: `aside` on a thread of its own (where none can be
// had, it runs when its result is asked for) while `here` runs on this one, the BLAS at one
// thread each. A failure of `here` is caught and handed back with the result of `aside`, so
// that the caller can raise the failures in the order of a run on one thread; a failure of
// `aside` is raised at once.
template <class Aside, class Here>
auto side_by_side(Aside&& aside, Here&& here) {
    const platform::SideBySideBlas one_thread_each;
    auto beside = std::async(std::launch::async | std::launch::deferred, std::forward<Aside>(aside));
    std::exception_ptr failed;
    try {
        here();
    } catch (...) {
        failed = std::current_exception();
    }
    return std::pair{beside.get(), failed};
}

// The number of time steps of a loaded run.
arma::uword steps_of(double numsteps) {
    const arma::uword steps = count_of(numsteps, "numsteps");
    if (steps < 1) throw platform::UsageError("zelk_gui08: numsteps must be at least 1");
    return steps;
}

}  // namespace

RunPlan plan_run(const RunInputs& given) {
    check_run_memory(given);
    RunPlan plan;
    RunInputs& in = plan.inputs = normalise(given);
    const arma::uword ns = plan.ns = count_of(in.ndof, "ndof");
    if (ns < 1) throw platform::UsageError("zelk_gui08: the building needs at least one storey");

    PropertyInputs property{static_cast<int>(std::lround(in.prop)), static_cast<int>(ns), in.constiff, in.condamp,
                            in.conmass, in.kbase, in.alpha, in.m, in.k, in.c};
    plan.rows = distribute_properties(property);

    plan.dampers = dampers_of(in, ns);
    const arma::uword n = plan.n = ns + plan.dampers.count();
    if (in.nummode > static_cast<double>(n)) in.nummode = static_cast<double>(n);
    plan.modes = count_of(in.nummode, "nummode");
    plan.modal = in.modal == 1;
    if (plan.modal && plan.modes == 0)
        throw platform::UsageError("zelk_gui08: the modal formulation needs at least one mode");

    plan.control = in.control == 1;
    if (plan.control) plan.setup = control_setup(layout_of(in), n, ns);
    else plan.setup.BL.zeros(n, 0);

    plan.quake = in.quake == 1;
    if (plan.quake) {
        // Every record is sampled at the catalogue's step.
        plan.record = static_cast<int>(std::lround(in.Earthquake));
        in.dtime = record_time_step;
    }
    plan.freevib = in.freevib == 1;
    plan.periodic = in.periodic == 1;
    if (plan.periodic) {
        plan.fd = harmonic_distribution(static_cast<int>(std::lround(in.lddistr)),
                                        static_cast<int>(std::lround(in.nod_con)), ns, n);
        const arma::uword components = count_of(in.numfreq, "numfreq");
        plan.harmonic.Tf = head_of(in.Tf, components, "Tf");
        plan.harmonic.pmax = head_of(in.pmax, components, "pmax");
        plan.harmonic.phase = head_of(in.phase, components, "phase");
    }
    const double loads = in.quake + in.periodic + in.freevib;
    plan.loads = loads >= 1 ? static_cast<arma::uword>(loads) : 0;
    if (loads < 1) in.iter = 0;

    plan.passes = count_of(in.iter, "iter") + 1;
    // A record caps the steps to its length: they are checked once it is read.
    if (loads >= 1 && !plan.quake) plan.numsteps = steps_of(in.numsteps);
    plan.delay = count_of(in.delay, "delay");
    // The time-step window refuses anything else; a step of zero or below would fill every
    // history with values that mean nothing.
    if (loads >= 1 && !(in.dtime > 0)) throw platform::UsageError("zelk_gui08: dtime must be greater than 0");
    return plan;
}

namespace {

// The load as the passes step it: the record read and integrated, the steps it leaves, and the
// initial state.
struct Load {
    GroundMotion motion;
    arma::uword numsteps = 0;
    double capped_numsteps = 0;                // the steps as the run's copy of numsteps keeps them
    arma::vec x0, v0, s0;
    arma::vec t_rec, a_s;                      // the record as read (earthquake only)
    std::string record_name;
};

Load read_load(const RunPlan& plan, const RecordSource& records) {
    const RunInputs& in = plan.inputs;
    Load load;
    load.numsteps = plan.numsteps;
    load.capped_numsteps = in.numsteps;
    load.x0.zeros(plan.n);
    load.v0.zeros(plan.n);
    if (plan.quake) {
        records::Record record = records(in.EQ_data, plan.record, in.scale);
        // A file shorter than the catalogue says is used as far as it goes.
        const double points =
            static_cast<double>(std::min<arma::uword>(record.points, record.acceleration.n_elem));
        // Two steps of the response need three samples of the record.
        if (points < 3)
            throw platform::NumericError(
                "The earthquake record file \"" + record.file_name + "\" holds " +
                (points == 1 ? std::string("1 sample") : platform::num2str(points) + " samples") +
                "; a run needs at least 3.");
        load.motion = ground(record.acceleration, points, record_time_step);
        load.capped_numsteps = capped_steps(in.numsteps, points);
        if (plan.loads >= 1) load.numsteps = steps_of(load.capped_numsteps);
        load.t_rec = std::move(record.time);
        load.a_s = std::move(record.acceleration);
        load.record_name = std::move(record.short_name);
    }
    if (plan.freevib) load.x0(0) = 1.0;
    if (plan.quake) {
        load.x0.fill(-load.motion.x_g(0));
        load.v0.fill(-load.motion.v_g(0));
    }
    load.s0 = arma::join_cols(load.x0, load.v0);
    return load;
}

// The structure of one pass as its stiffness leaves it: its matrices, its modes where the pass
// needs them, and the active formulation's continuous matrices.
struct PassSystem {
    StructureMatrices s;
    arma::sp_mat A;
    ModeTable modes;
    ModalSpace q;
    ActiveSystem sys;
    // A large conventional state: its design is worth running beside its discretisation.
    bool products = false;
};

// Whether two passes' structures are the same to the last bit (an iteration that left the
// stiffness and damping as they were).
bool same_rows(const PropertyRows& a, const PropertyRows& b) {
    const auto same = [](const arma::rowvec& x, const arma::rowvec& y) {
        return x.n_elem == y.n_elem && std::equal(x.begin(), x.end(), y.begin());
    };
    return same(a.m, b.m) && same(a.k, b.k) && same(a.c, b.c);
}

// Whether a pass analyses its modes: every pass of the modal formulation, which steps in them;
// the last pass otherwise, whose modes the figures show.
bool analyses_modes(const RunPlan& plan, bool last) { return plan.modal || (plan.modes > 0 && last); }

// `before` holds the modes of an earlier pass of the same structure, if any: the eigen analysis
// of the same matrix gives the same modes to the last bit, so they are taken as they are.
PassSystem pass_system(const RunPlan& plan, const Load& load, const PropertyRows& rows, bool last,
                       const ModeTable* before, RunTimings* timings) {
    PassSystem p;
    p.s = assemble(rows, plan.dampers);
    p.A = state_matrix(p.s);
    if (analyses_modes(plan, last)) {
        p.modes = before ? *before : timed(timings, &RunTimings::modes, [&] { return eigen_analysis(p.A, p.s, plan.modes); });
    }
    if (plan.modal) p.q = modal_transformation(p.modes, p.s, plan.setup.BL, load.x0, load.v0);
    if (plan.modal) p.sys = modal_system(p.modes, p.q);
    else if ((plan.control && last) || plan.loads >= 1)
        p.sys = conventional_system(p.A, p.s, plan.setup.BL, plan.fd, load.s0);
    p.products = !plan.modal && p.sys.A.n_rows >= doubling_order;
    return p;
}

// The transition and input matrices of one time step.
Discrete discretise(const RunPlan& plan, const PassSystem& p, double dtime, RunTimings* timings) {
    return timed(timings, &RunTimings::discretisation, [&] {
        return plan.modal ? discretise_modal(p.modes, p.q, plan.fd, dtime)
                          : discretise_conventional(p.sys.A, p.sys.B, p.sys.E, p.sys.Ffd, dtime);
    });
}

// The control design of the last pass: the weighting, and the discretisation where it was made
// beside the continuous design.
struct Design {
    arma::mat Q;
    bool beside = false;
    std::optional<Discrete> early;  // the discretisation made beside the continuous design
    std::exception_ptr deferred;    // its failure
};

// The continuous design of the last pass with its closed loop, into the result. Where side by
// side pays, a large conventional pass with load runs its discretisation on a second thread
// while care runs on this one (whose console takes care's warnings). Failures come in the order
// of a run on one thread: care's first; the discretisation's is kept for after the closed loop.
Design design_control(const RunPlan& plan, const PassSystem& p, double dtime, bool side_by_side_pays, RunResult& r,
                      RunTimings* timings) {
    const RunInputs& in = plan.inputs;
    const ControlSetup& setup = plan.setup;
    Design d;
    WeightingInputs w{plan.modal, in.defweight == 1, &p.modes, &p.s.D, plan.n, in.scale_el, in.scale_v, in.scale_vel};
    d.Q = state_weighting(w, setup);
    d.beside = side_by_side_pays && p.products && plan.loads >= 1;
    const auto design = [&] {
        return timed(timings, &RunTimings::continuous_gain,
                     [&] { return continuous_gain(p.sys.A, p.sys.B, d.Q, setup.R); });
    };
    arma::mat Gc;
    if (d.beside) {
        const platform::SideBySideBlas one_thread_each;
        auto beside =
            std::async(std::launch::async | std::launch::deferred, [&] { return discretise(plan, p, dtime, timings); });
        try {
            Gc = design();
        } catch (...) {
            beside.wait();
            throw;
        }
        try {
            d.early = beside.get();
        } catch (...) {
            d.deferred = std::current_exception();
        }
    } else {
        Gc = design();
    }
    if (p.modes.N > 0) {
        // The conventional closed loop differs from the sparse state matrix in the rows that the
        // forces reach only.
        const ClosedLoopModes cl = timed(timings, &RunTimings::continuous_closed_loop, [&] {
            return plan.modal ? continuous_closed_loop(p.sys.A - p.sys.B * Gc, p.modes.N)
                              : continuous_closed_loop(
                                    arma::sp_mat(p.A - arma::sp_mat(p.sys.B) * arma::sp_mat(Gc)), p.modes.N);
        });
        r.Tc = cl.period;
        r.zeta_c = cl.zeta;
    }
    return d;
}

// The state history of one pass, with the discrete design and its closed loop on the last one
// (beside the time loop where the design ran side by side).
History step_pass(const RunPlan& plan, const Load& load, const PassSystem& p, Design& design, bool last,
                  RunResult& r, RunTimings* timings) {
    const RunInputs& in = plan.inputs;
    const Discrete d = design.early ? std::move(*design.early) : discretise(plan, p, in.dtime, timings);
    TimeLoopInputs loop;
    loop.numsteps = load.numsteps;
    loop.dtime = in.dtime;
    loop.s0 = p.sys.s0;
    loop.control = plan.control;
    loop.control_active = plan.control && last;
    loop.nf = plan.setup.nf;
    loop.delay = plan.delay;
    loop.Fmax = loop.control_active ? in.maxF : 0.0;
    loop.a_c = plan.quake ? &load.motion.a_c : nullptr;
    loop.harmonic = plan.periodic ? &plan.harmonic : nullptr;
    if (loop.control_active) {
        loop.G = timed(timings, &RunTimings::discrete_gain,
                       [&] { return discrete_gain(d.Phi, d.Gamma, design.Q, plan.setup.R, in.Riccati != 0); });
    }
    const auto discrete_modes = [&] {
        return timed(timings, &RunTimings::discrete_closed_loop, [&] {
            return discrete_closed_loop(d.Phi - d.Gamma * loop.G, p.modes.N, p.modes.omega_d, in.dtime);
        });
    };
    const auto history = [&] { return timed(timings, &RunTimings::time_loop, [&] { return time_loop(d, loop); }); };
    const bool closed_loop = loop.control_active && p.modes.N > 0;
    std::optional<ClosedLoopModes> dcl;
    std::optional<History> stepped;
    if (closed_loop && design.beside) {
        std::exception_ptr failed;
        std::tie(dcl, failed) = side_by_side(discrete_modes, [&] { stepped = history(); });
        if (failed) std::rethrow_exception(failed);
    } else {
        if (closed_loop) dcl = discrete_modes();
        stepped = history();
    }
    if (dcl) {
        r.Td = dcl->period;
        r.zeta_d = dcl->zeta;
    }
    return std::move(*stepped);
}

// The largest magnitude in each row of a matrix of at least one column, found as
// max(abs(X), 1) finds it (a magnitude replaces the one kept when it is greater), without the
// matrix of magnitudes.
arma::vec largest_magnitudes(const arma::mat& X) {
    if (X.n_cols == 0) return arma::max(arma::abs(X), 1);
    arma::vec peak(X.n_rows);
    for (arma::uword i = 0; i < X.n_rows; ++i) peak(i) = std::abs(X(i, 0));
    for (arma::uword c = 1; c < X.n_cols; ++c) {
        const double* column = X.colptr(c);
        for (arma::uword i = 0; i < X.n_rows; ++i) {
            const double magnitude = std::abs(column[i]);
            if (magnitude > peak(i)) peak(i) = magnitude;
        }
    }
    return peak;
}

// The histories and peaks of the last pass that the figures show: the storeys with the
// largest peaks, the first two dampers, the first modal coordinates and the control forces.
// The pass's times, forces and peaks are handed over, as nothing after it needs them.
void keep_last_pass(RunResult& r, const RunPlan& plan, const Load& load, PassResponse& pass,
                    const PostInputs& post, History& h, arma::uword mode_count) {
    const arma::uword ns = plan.ns;
    const Dampers& dampers = plan.dampers;
    const arma::uword i_x = peak_node(pass.x_max, ns, true);
    const arma::uword i_v = peak_node(pass.v_max, ns, false);
    const arma::uword i_a = peak_node(pass.a_max, ns, false);
    HistoryRows rows(post);
    r.X_peak = {i_x, rows.x(i_x)};
    r.V_peak = {i_v, rows.v(i_v)};
    r.Acc_peak = {i_a, rows.acc(i_a)};
    if (plan.quake) {
        const arma::uword i_xt = peak_node(pass.xt_max, ns, false);
        r.Xtot_peak = {i_xt, rows.x(i_xt) + load.motion.x_g.head(load.numsteps + 1)};
    }
    for (arma::uword t = 0; t < std::min<arma::uword>(dampers.count(), 2); ++t) {
        r.damper_node_x.push_back({dampers.node(t) - 1, rows.x(dampers.node(t) - 1)});
        r.damper_rel_x.push_back({ns + t, rows.dx(ns + t)});
    }
    if (plan.modal) {
        const arma::uword shown = std::min<arma::uword>(mode_count, 3);
        r.q_r = h.s.rows(0, shown - 1);
        r.q_i = h.s.rows(mode_count, mode_count + shown - 1);
    }
    if (plan.control) {
        r.u_max = largest_magnitudes(h.u);
        r.u = std::move(h.u);
        r.P_u = std::move(pass.P_u);
    }
    r.t = std::move(h.t);
    r.x_max = std::move(pass.x_max);
    r.v_max = std::move(pass.v_max);
    r.a_max = std::move(pass.a_max);
    r.xt_max = std::move(pass.xt_max);
    r.d_el = pass.d_max.head(ns);
    r.dv_el = pass.dv_max.head(ns);
    if (dampers.count() > 0) {
        r.d_tmd = pass.d_max.tail(dampers.count());
        r.dv_tmd = pass.dv_max.tail(dampers.count());
    }
}

// The response of one pass from its history: the peaks, the iteration's measures, and on the
// last pass what the figures show (taking what they need of the history). Returns the peak
// element deformations.
arma::vec respond(const RunPlan& plan, const Load& load, const PassSystem& p, History& h, arma::uword pass_number,
             bool last, RunResult& r, RunTimings* timings) {
    const ResponseMaps maps = response_maps(&p.modes, plan.fd, plan.setup.BL, plan.modal);
    PostInputs post{&p.s, &maps, &h, plan.quake ? &load.motion.x_g : nullptr, plan.quake ? &load.motion.v_g : nullptr,
                    last};
    PassResponse pass = timed(timings, &RunTimings::postprocess, [&] { return postprocess(post); });
    arma::vec d_el = pass.d_max.head(plan.ns);
    record_measures(r.measures, d_el, plan.inputs.desmm, static_cast<int>(pass_number));
    if (last) keep_last_pass(r, plan, load, pass, post, h, p.modes.N);
    return d_el;
}

// The element stiffness and damping for the next pass, from the peak element deformations of
// this one.
void next_pass_rows(const RunPlan& plan, const arma::vec& d_el, PropertyRows& rows, RunResult& r) {
    const RunInputs& in = plan.inputs;
    const StiffnessUpdate update =
        update_stiffness(rows.k, rows.c, d_el, in.desmm, static_cast<int>(std::lround(in.prop)), in.alpha);
    if (update.skipped && !r.stiffness_update_skipped) {
        platform::console_line("The desired internodal displacement desmm is 0: the element stiffness is left unchanged.");
    }
    r.stiffness_update_skipped = r.stiffness_update_skipped || update.skipped;
    rows.k = update.k;
    rows.c = update.c;
}

// The summary of the run beside its histories: final element forces and the run's counts.
void summarise(RunResult& r, const RunPlan& plan, const Load& load, const PropertyRows& rows) {
    const Dampers& dampers = plan.dampers;
    r.k_fin = rows.k;
    r.c_fin = rows.c;
    if (plan.loads >= 1) {
        r.F_el = r.k_fin.t() % r.d_el;
        r.F_vis = r.c_fin.t() % r.dv_el;
        if (dampers.count() > 0) {
            r.F_tmd = dampers.kd.t() % r.d_tmd;
            r.Fv_tmd = dampers.cd.t() % r.dv_tmd;
        }
    }
    r.ns = plan.ns;
    r.n = plan.n;
    r.numtmd = dampers.count();
    r.nummode = plan.modes;
    r.nf = plan.setup.nf;
    r.numsteps = load.numsteps;
    r.iter = plan.passes - 1;
    r.loads = plan.loads;
    r.dtime = plan.inputs.dtime;
    r.modal = plan.modal;
    r.control = plan.control;
    r.quake = plan.quake;
    r.periodic = plan.periodic;
    r.tmdamp = dampers.count() > 0;
    r.nodloc = dampers.node;
    r.inputs = plan.inputs;
    r.inputs.numsteps = load.capped_numsteps;
}

}  // namespace

records::Record catalogue_record(const platform::TextCell& eq_data, int number, double scale) {
    return records::read_record(eq_data, number, scale, records::RecordLength::catalogue);
}

RunResult run(const RunPlan& plan, const RecordSource& records, RunTimings* timings) {
    const platform::SingleThreadedBlas one_thread;
    const bool side_by_side_pays = platform::side_by_side();
    const platform::StageClock whole(stage(timings, &RunTimings::total));
    platform::console_line(" ");
    platform::console_line("Please wait.  This may take a while...");

    Load load = read_load(plan, records);
    RunResult r;
    r.k0 = plan.rows.k;
    r.t_rec = std::move(load.t_rec);
    r.a_s = std::move(load.a_s);
    r.record_name = std::move(load.record_name);
    // Conventional runs on large states free and take matrices of megabytes at every step; small
    // runs would only pay for handing the memory back at the end.
    std::optional<platform::LargeBlockReuse> reuse;
    if (!plan.modal && 2 * plan.n >= doubling_order) reuse.emplace();

    PropertyRows rows = plan.rows;
    std::optional<std::pair<PropertyRows, ModeTable>> analysed;  // the last pass's rows and modes
    for (arma::uword p = 1; p <= plan.passes; ++p) {
        const bool last = p == plan.passes;
        const ModeTable* before = analysed && same_rows(analysed->first, rows) ? &analysed->second : nullptr;
        const PassSystem system = pass_system(plan, load, rows, last, before, timings);
        if (!before && analyses_modes(plan, last)) analysed.emplace(rows, system.modes);
        Design design;
        if (plan.control && last) design = design_control(plan, system, plan.inputs.dtime, side_by_side_pays, r, timings);
        if (last) {
            r.modes = system.modes;
            r.Gamma = system.q.Gamma;
        }
        if (plan.loads < 1) continue;
        if (design.deferred) std::rethrow_exception(design.deferred);

        History h = step_pass(plan, load, system, design, last, r, timings);
        const arma::vec d_el = respond(plan, load, system, h, p, last, r, timings);
        next_pass_rows(plan, d_el, rows, r);
    }
    summarise(r, plan, load, rows);
    return r;
}

RunResult run(const RunInputs& inputs, const RecordSource& records, RunTimings* timings) {
    return run(plan_run(inputs), records, timings);
}

}  // namespace engine
