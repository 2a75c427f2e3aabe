// The run as a whole, with records built in memory: stage order, normalisation, record
// handling, formulations and the stiffness iteration.
#include "engine/figures.hpp"
#include "engine/run.hpp"
#include "engine/run_memory.hpp"
#include "platform/core/console.hpp"
#include "platform/core/errors.hpp"
#include "platform/core/blas_threads.hpp"
#include "zelk/parameters.hpp"
#include "tolerance.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace engine;
using testing_support::Tolerance;

namespace {

// The defaults of the parameter state with the per-storey rows of `ns` storeys, as confirming
// that number in the welcome window leaves them.
RunInputs defaults(arma::uword ns) {
    zelk::Zelk z;
    zelk::assign_defaults(z);
    z.ndof = {static_cast<double>(ns)};
    zelk::rebuild_derived_rows(z);
    zelk::set_run_switches(z, 0);
    return zelk::run_inputs(z);
}

// A record source that hands out one fixed acceleration column.
RecordSource fixed_record(arma::vec acceleration, arma::uword points) {
    return [acceleration, points](const platform::TextCell&, int, double scale) {
        records::Record r;
        r.acceleration = acceleration * scale;
        r.time = arma::regspace<arma::vec>(0, static_cast<double>(acceleration.n_elem) - 1) * 0.02;
        r.points = points;
        r.short_name = "Test record";
        return r;
    };
}

arma::vec shaking(arma::uword count) {
    arma::vec a(count);
    for (arma::uword i = 0; i < count; ++i) a(i) = 2.0 * std::sin(0.37 * i) * std::exp(-0.003 * i);
    return a;
}

}  // namespace

TEST(Run, ModalEqualsConventionalWithProportionalDamping) {
    // Models 3 and 4 damp in proportion to the stiffness; with all modes kept both
    // formulations give the same response, peaks and iterated stiffness. alpha is kept small
    // enough that every mode stays underdamped after the stiffening (an overdamped mode has two
    // real eigenvalues and no longer forms one modal coordinate).
    for (double prop : {3.0, 4.0}) {
        SCOPED_TRACE(prop);
        RunInputs in = defaults(4);
        in.prop = prop;
        in.alpha = 0.004;
        in.k = {4e6, 3e6, 2.5e6, 1e6};
        in.nummode = 4;
        in.numsteps = 500;
        in.desmm = 0.001;
        const RecordSource record = fixed_record(shaking(800), 800);
        platform::ConsoleCapture quiet;
        in.modal = 1;
        const RunResult modal = run(in, record);
        in.modal = 0;
        const RunResult conventional = run(in, record);
        const Tolerance tol{1e-6, 1e-12};
        EXPECT_NEAR_TOL(arma::mat(modal.x_max), arma::mat(conventional.x_max), tol);
        EXPECT_NEAR_TOL(arma::mat(modal.v_max), arma::mat(conventional.v_max), tol);
        EXPECT_NEAR_TOL(arma::mat(modal.a_max), arma::mat(conventional.a_max), tol);
        EXPECT_NEAR_TOL(arma::mat(modal.xt_max), arma::mat(conventional.xt_max), tol);
        EXPECT_NEAR_TOL(arma::mat(modal.k_fin), arma::mat(conventional.k_fin), tol);
        EXPECT_NEAR_TOL(arma::mat(modal.measures.mean), arma::mat(conventional.measures.mean), tol);
        EXPECT_EQ(modal.X_peak.index, conventional.X_peak.index);
        // The update happened: some element exceeded 1 mm.
        EXPECT_GT(arma::max(modal.k_fin - modal.k0), 0.0);
        // The damping follows the iterated stiffness.
        EXPECT_NEAR_TOL(arma::mat(modal.c_fin), arma::mat(in.alpha * modal.k_fin));
        EXPECT_EQ(modal.measures.numbers.n_elem, 2u);
    }
}

TEST(Run, ConsoleLinesAndRecordHandling) {
    RunInputs in = defaults(3);
    in.dtime = 0.05;  // a record forces 0.02
    platform::ConsoleCapture console;
    struct Case {
        const char* name;
        arma::uword rows;
        arma::uword points;
        double numsteps, expected_steps;
    };
    const Case cases[] = {
        {"catalogue length caps the steps", 1000, 1000, 4500, 998},
        {"fewer steps than samples stay", 1000, 1000, 300, 300},
        {"short file used as far as it goes", 700, 1000, 4500, 698},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        in.numsteps = c.numsteps;
        const RunResult r = run(in, fixed_record(shaking(c.rows), c.points));
        EXPECT_EQ(r.numsteps, static_cast<arma::uword>(c.expected_steps));
        EXPECT_EQ(r.dtime, 0.02);
        EXPECT_EQ(r.t.n_elem, r.numsteps + 1);
        EXPECT_NEAR_TOL(r.t(r.numsteps), 0.02 * r.numsteps);
    }
    ASSERT_GE(console.lines().size(), 2u);
    EXPECT_EQ(console.lines()[0], " ");
    EXPECT_EQ(console.lines()[1], "Please wait.  This may take a while...");
}

TEST(Run, ConstantGroundAccelerationStartsWithTheMeanVelocity) {
    // The corrected acceleration is zero, so the one-storey building only vibrates from its
    // initial relative velocity vbar: x(t) = vbar/wd exp(-zeta w t) sin(wd t).
    RunInputs in = defaults(1);
    in.prop = 1;
    in.nummode = 1;
    in.numsteps = 200;
    in.it = 0;
    const arma::uword N = 400;
    const RecordSource record = fixed_record(arma::vec(N, arma::fill::value(2.0)), N);
    platform::ConsoleCapture quiet;
    const RunResult r = run(in, record);
    const double vbar = 2.0 * 0.02 * (N - 1) / 2.0;
    const double m = in.conmass, k = in.constiff, c = in.condamp;
    const double w = std::sqrt(k / m), zeta = c / (2 * std::sqrt(k * m)), wd = w * std::sqrt(1 - zeta * zeta);
    arma::rowvec exact(r.t.n_elem);
    for (arma::uword i = 0; i < exact.n_elem; ++i) exact(i) = vbar / wd * std::exp(-zeta * w * r.t(i)) * std::sin(wd * r.t(i));
    EXPECT_NEAR_TOL(arma::mat(r.X_peak.values), arma::mat(exact), Tolerance{1e-8, 1e-12});
}

TEST(Run, FreeVibrationUnderAnEarthquakeHasNoEffect) {
    RunInputs in = defaults(3);
    in.numsteps = 300;
    const RecordSource record = fixed_record(shaking(500), 500);
    platform::ConsoleCapture quiet;
    const RunResult quake_only = run(in, record);
    in.freevib = 1;
    const RunResult both = run(in, record);
    EXPECT_NEAR_TOL(arma::mat(both.x_max), arma::mat(quake_only.x_max));
    EXPECT_EQ(both.loads, 2u);
}

TEST(Run, NoLoadMeansOnePassAndOnlyModalAndStiffnessFigures) {
    RunInputs in = defaults(5);
    in.quake = 0;
    in.iter = 3;
    const RecordSource unused = [](const platform::TextCell&, int, double) -> records::Record {
        ADD_FAILURE() << "no record is read without the earthquake load";
        return {};
    };
    platform::ConsoleCapture quiet;
    const RunResult r = run(in, unused);
    EXPECT_EQ(r.iter, 0u);
    EXPECT_EQ(r.loads, 0u);
    EXPECT_TRUE(r.measures.numbers.is_empty());
    const auto figures = result_figures(r);
    ASSERT_EQ(figures.size(), 8u);  // A1-A4, B1, B2, B3c, C1b
    EXPECT_EQ(figures.back().title, "Element shear stifness distribution - structure");

    in.quake = 1;
    in.typ2 = 0;  // loads still ticked but no time history: all switched off
    const RunResult no_history = run(in, unused);
    EXPECT_EQ(no_history.loads, 0u);
    in.typ2 = 1;
    in.typ1 = 0;
    in.modal = 0;
    in.quake = 0;
    const RunResult no_modes = run(in, unused);
    EXPECT_EQ(no_modes.modes.N, 0u);
    EXPECT_EQ(result_figures(no_modes).size(), 1u);
}

TEST(Run, StiffnessIterationOverPasses) {
    RunInputs in = defaults(3);
    in.prop = 3;
    in.iter = 3;
    in.numsteps = 300;
    in.desmm = 0.0005;
    const RecordSource record = fixed_record(shaking(500), 500);
    platform::ConsoleCapture console;
    const RunResult r = run(in, record);
    EXPECT_NEAR_TOL(arma::mat(r.measures.numbers), arma::mat{{0, 1, 2, 3}});
    EXPECT_NEAR_TOL(arma::mat(r.measures.design), arma::mat(1, 4, arma::fill::value(0.0005)));
    EXPECT_TRUE(arma::all(r.k_fin >= r.k0));
    EXPECT_NEAR_TOL(arma::mat(r.F_el), arma::mat(r.k_fin.t() % r.d_el));
    EXPECT_NEAR_TOL(arma::mat(r.F_vis), arma::mat(r.c_fin.t() % r.dv_el));

    // desmm = 0 would divide by zero: the stiffness stays and the console says so once.
    in.desmm = 0;
    const std::size_t before = console.lines().size();
    const RunResult unchanged = run(in, record);
    EXPECT_NEAR_TOL(arma::mat(unchanged.k_fin), arma::mat(unchanged.k0));
    EXPECT_TRUE(unchanged.stiffness_update_skipped);
    std::size_t notes = 0;
    for (std::size_t i = before; i < console.lines().size(); ++i) {
        notes += console.lines()[i].find("desmm") != std::string::npos;
    }
    EXPECT_EQ(notes, 1u);
}

TEST(Run, DesignValueAboveEveryPeakLeavesPassesAlike) {
    RunInputs in = defaults(4);
    in.iter = 2;
    in.numsteps = 300;
    in.desmm = 10;
    platform::ConsoleCapture quiet;
    const RunResult r = run(in, fixed_record(shaking(500), 500));
    EXPECT_NEAR_TOL(arma::mat(r.k_fin), arma::mat(r.k0));
    EXPECT_NEAR_TOL(r.measures.mean(0), r.measures.mean(2));
    EXPECT_NEAR_TOL(r.measures.deviation(0), r.measures.deviation(1));
}

TEST(Run, DampersAppearInTheResults) {
    RunInputs in = defaults(5);
    in.tmdamp = 1;
    in.numtmd = 2;
    in.nodloc = {5, 3};
    in.md = {20, 10};
    in.kd = {2e4, 1e4};
    in.cd = {100, 50};
    in.nummode = 7;  // allowed with dampers: n = 7
    in.numsteps = 300;
    platform::ConsoleCapture quiet;
    const RunResult r = run(in, fixed_record(shaking(500), 500));
    EXPECT_EQ(r.n, 7u);
    EXPECT_EQ(r.modes.N, 7u);
    ASSERT_EQ(r.damper_rel_x.size(), 2u);
    EXPECT_EQ(r.damper_node_x[1].index, 2u);
    EXPECT_NEAR_TOL(arma::mat(r.F_tmd), arma::mat(arma::vec{2e4, 1e4} % r.d_tmd));
    // The damper's relative motion is its own displacement less its node's.
    EXPECT_NEAR_TOL(arma::abs(r.damper_rel_x[0].values).max(), r.d_tmd(0));
}

TEST(Run, ZeroWeightsGiveNoControlForce) {
    // All modal weights 0: Q = 0, so both gains vanish (the finite-time gain here), the
    // closed loop keeps the open-loop modes and the response equals the uncontrolled one.
    RunInputs in = defaults(6);
    in.numsteps = 400;
    in.wmod = {0, 0, 0, 0};
    in.Riccati = 0;
    const RecordSource record = fixed_record(shaking(600), 600);
    platform::ConsoleCapture quiet;
    const RunResult free = run(in, record);
    in.control = 1;
    const RunResult controlled = run(in, record);
    EXPECT_EQ(arma::abs(controlled.u).max(), 0.0);
    EXPECT_NEAR_TOL(arma::mat(controlled.x_max), arma::mat(free.x_max));
    EXPECT_NEAR_TOL(arma::mat(controlled.zeta_c), arma::mat(controlled.modes.zeta), Tolerance{1e-8, 1e-12});
    EXPECT_NEAR_TOL(arma::mat(controlled.zeta_d), arma::mat(controlled.modes.zeta), Tolerance{1e-6, 1e-9});
    EXPECT_NEAR_TOL(arma::mat(controlled.Tc), arma::mat(controlled.modes.period), Tolerance{1e-8, 1e-12});
}

TEST(Run, RiccatiControlDampsTheWeightedModesWithinTheForceLimit) {
    RunInputs in = defaults(6);
    in.numsteps = 600;
    in.control = 1;
    in.maxF = 40;
    const RecordSource record = fixed_record(shaking(800), 800);
    platform::ConsoleCapture quiet;
    for (double modal : {1.0, 0.0}) {
        SCOPED_TRACE(modal);
        in.modal = modal;
        const RunResult r = run(in, record);
        ASSERT_EQ(r.nf, 3u);
        EXPECT_LE(arma::abs(r.u).max(), 40.0);
        EXPECT_EQ(arma::abs(r.u).max(), 40.0);  // the limit was reached
        EXPECT_NEAR_TOL(arma::mat(r.u_max), arma::mat(arma::max(arma::abs(r.u), 1)));
        if (modal == 1) {
            // Modes 2..4 carry the weights 1, 3, 5 and gain damping; mode 1 (weight 0) keeps its own.
            for (arma::uword j = 1; j < 4; ++j) EXPECT_GT(r.zeta_c(j), r.modes.zeta(j)) << j;
            EXPECT_NEAR_TOL(r.zeta_c(0), r.modes.zeta(0), Tolerance{1e-6, 1e-9});
            // The discrete design damps the same modes about as much (its solver lists them
            // by magnitude of the discrete eigenvalues, so compare the sets).
            EXPECT_NEAR_TOL(arma::mat(arma::sort(r.zeta_d)), arma::mat(arma::sort(r.zeta_c)), Tolerance{0.1, 1e-4});
        }
    }
}

TEST(Run, StagesSideBySideGiveTheRunOfOneThread) {
    // A conventional pass with control and load on a state of 2n >= 64 runs its continuous
    // design beside the discretisation, and the discrete closed loop beside the time loop, where
    // the machine pays for it. Forced either way, the gains, closed loops, histories and console
    // lines are the same to the last bit: each value is formed in one order, and whichever stage
    // fails or warns does so in the order of one thread.
    struct Case {
        const char* name;
        double riccati;
        bool dampers;
        bool harmonic;
    };
    const Case cases[] = {{"Riccati gains, record", 1, false, false},
                          {"finite-time discrete gain", 0, false, false},
                          {"two dampers (care may take the Schur method)", 1, true, false},
                          {"harmonic load", 1, false, true}};
    const RecordSource record = fixed_record(shaking(500), 500);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunInputs in = defaults(34);
        in.modal = 0;
        in.control = 1;
        in.numsteps = 300;
        in.Riccati = c.riccati;
        if (c.dampers) {
            in.tmdamp = 1;
            in.numtmd = 2;
            in.nodloc = {34, 20};
            in.md = {200, 100};
            in.kd = {2e5, 1e5};
            in.cd = {1000, 500};
        }
        if (c.harmonic) {
            in.quake = 0;
            in.periodic = 1;
        }
        RunResult runs[2];
        std::vector<std::string> lines[2];
        for (int way = 0; way < 2; ++way) {
            platform::set_side_by_side(way == 1);
            platform::ConsoleCapture console;
            runs[way] = run(in, record);
            lines[way] = console.lines();
        }
        platform::set_side_by_side(std::nullopt);
        const RunResult &one = runs[0], &two = runs[1];
        ASSERT_GT(one.u.n_elem, 0u);
        EXPECT_GT(arma::abs(one.u).max(), 0.0);
        const Tolerance same{0, 0};
        EXPECT_NEAR_TOL(arma::mat(two.u), arma::mat(one.u), same);
        EXPECT_NEAR_TOL(arma::mat(two.x_max), arma::mat(one.x_max), same);
        EXPECT_NEAR_TOL(arma::mat(two.a_max), arma::mat(one.a_max), same);
        EXPECT_NEAR_TOL(arma::mat(two.zeta_c), arma::mat(one.zeta_c), same);
        EXPECT_NEAR_TOL(arma::mat(two.zeta_d), arma::mat(one.zeta_d), same);
        EXPECT_NEAR_TOL(arma::mat(two.Td), arma::mat(one.Td), same);
        EXPECT_NEAR_TOL(arma::mat(two.k_fin), arma::mat(one.k_fin), same);
        EXPECT_EQ(two.Td.n_elem, one.modes.N);
        EXPECT_EQ(lines[1], lines[0]);
    }
}

namespace {

// The memory a run needs grows with the steps it takes, which a record caps; a run that
// cannot fit is refused at its entry, before anything is allocated, naming numsteps.
TEST(RunMemory, GrowsWithTheStepsARunTakesAndRefusesWhatCannotFit) {
    RunInputs in = defaults(20);  // modal, 4 modes, record 4 (5000 points), no control
    const double per_step = (2 * 4 + 145) * 8.0;
    in.numsteps = 1e9;
    EXPECT_EQ(run_memory_need(in), 4999 * per_step);  // capped at 4998 steps by the record
    in.quake = 0;
    in.freevib = 1;
    EXPECT_EQ(run_memory_need(in), (1e9 + 1) * per_step);
    in.control = 1;  // three force pairs, 30 values a step each
    EXPECT_EQ(run_memory_need(in), (1e9 + 1) * (per_step + 3 * 30 * 8.0));
    in.freevib = 0;
    EXPECT_EQ(run_memory_need(in), 0.0);  // no load, no history

    in.freevib = 1;
    in.numsteps = 1e15;
    platform::ConsoleCapture console;
    try {
        run(in, fixed_record(arma::vec(10, arma::fill::zeros), 10));
        ADD_FAILURE() << "a run of 10^15 steps started";
    } catch (const platform::NumericError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("numsteps = 1000000000000000: a run of 1000000000000000 time steps needs about ", 0),
                  0u)
            << e.what();
    }
}

}  // namespace

// Run inputs the windows never hand over (a parameter file or a call by name can): each is
// refused when the plan is made, before anything is computed or written, with its own message;
// the call by name refuses them the same way.
TEST(RunPlan, MalformedPlansAreRefusedWithTheirMessage) {
    struct Case {
        const char* name;
        void (*change)(RunInputs&);
        const char* message;
    };
    const Case cases[] = {
        {"no storey", [](RunInputs& in) { in.ndof = 0; }, "zelk_gui08: the building needs at least one storey"},
        {"storeys not a count", [](RunInputs& in) { in.ndof = -2; }, "zelk_gui08: ndof must be a count, got -2.000000"},
        {"storeys not a number", [](RunInputs& in) { in.ndof = arma::datum::nan; },
         "zelk_gui08: ndof must be a count, got nan"},
        {"damper row shorter than the dampers",
         [](RunInputs& in) {
             in.tmdamp = 1;
             in.numtmd = 2;
             in.nodloc = {4, 4};
             in.md = {1};
             in.kd = {1, 1};
             in.cd = {1, 1};
         },
         "zelk_gui08: md has 1 entries, 2 needed"},
        {"dampers not a count",
         [](RunInputs& in) {
             in.tmdamp = 1;
             in.numtmd = -1;
         },
         "zelk_gui08: numtmd must be a count, got -1.000000"},
        {"damper below the first storey",
         [](RunInputs& in) {
             in.tmdamp = 1;
             in.numtmd = 1;
             in.nodloc = {0};
         },
         "zelk_gui08: nodloc must name storey nodes 1 to 4"},
        {"modal formulation without modes",
         [](RunInputs& in) {
             in.typ1 = 0;
             in.modal = 1;
         },
         "zelk_gui08: the modal formulation needs at least one mode"},
        {"single force row shorter than the forces",
         [](RunInputs& in) {
             in.control = 1;
             in.singl = 1;
             in.equ = 0;
             in.numsingle = 2;
             in.Esingle = {4};
             in.wsingle = {1, 1};
         },
         "zelk_gui08: Esingle has 1 entries, 2 needed"},
        {"force pair beyond the top storey",
         [](RunInputs& in) {
             in.control = 1;
             in.singl = 0;
             in.equ = 1;
             in.selfeq = 1;
             in.Eselfeq = arma::mat{{5, 4}};
             in.weq = {1};
         },
         "zelk_gui08: Eselfeq must be a storey node 1 to 4"},
        {"force pairs without their rows of two nodes",
         [](RunInputs& in) {
             in.control = 1;
             in.singl = 0;
             in.equ = 1;
             in.selfeq = 2;
             in.Eselfeq = arma::mat{{4, 3}};
             in.weq = {1, 1};
         },
         "zelk_gui08: Eselfeq must have 2 rows of two nodes"},
        {"harmonic row shorter than the components",
         [](RunInputs& in) {
             in.quake = 0;
             in.periodic = 1;
             in.numfreq = 2;
             in.Tf = {1};
         },
         "zelk_gui08: Tf has 1 entries, 2 needed"},
        {"components not a count",
         [](RunInputs& in) {
             in.quake = 0;
             in.periodic = 1;
             in.numfreq = arma::datum::inf;
         },
         "zelk_gui08: numfreq must be a count, got inf"},
        {"no time step",
         [](RunInputs& in) {
             in.quake = 0;
             in.freevib = 1;
             in.numsteps = 0;
         },
         "zelk_gui08: numsteps must be at least 1"},
        {"time step of zero",
         [](RunInputs& in) {
             in.quake = 0;
             in.freevib = 1;
             in.dtime = 0;
         },
         "zelk_gui08: dtime must be greater than 0"},
        {"passes not a count", [](RunInputs& in) { in.iter = -3; }, "zelk_gui08: iter must be a count, got -3.000000"},
        {"negative delay", [](RunInputs& in) { in.delay = -1; }, "zelk_gui08: delay must be a count, got -1.000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunInputs in = defaults(4);
        in.numsteps = 50;
        c.change(in);
        {
            platform::ConsoleCapture console;
            try {
                (void)plan_run(in);
                ADD_FAILURE() << "plan not refused";
            } catch (const platform::UsageError& e) {
                EXPECT_STREQ(e.what(), c.message);
            }
            EXPECT_TRUE(console.lines().empty());
        }
        platform::ConsoleCapture quiet;
        try {
            run(in, fixed_record(shaking(100), 100));
            ADD_FAILURE() << "call by name not refused";
        } catch (const platform::UsageError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

// The plan holds the counts as whole numbers and the checked rows, as the stages use them: the
// modes lowered to the degrees of freedom, a record's time step, no passes beyond the last
// without a load, and the switched-off parts left out.
TEST(RunPlan, HoldsTheCountsAndRowsTheStagesUse) {
    RunInputs in = defaults(4);
    in.tmdamp = 1;
    in.numtmd = 1;
    in.nodloc = {3, 9};
    in.md = {2, 7};
    in.kd = {5, 7};
    in.cd = {0.5, 7};
    in.nummode = 40;
    in.it = 1;
    in.iter = 2.4;  // rounded to the nearest count
    in.dtime = 0.05;
    in.numsteps = 300;
    const RunPlan plan = plan_run(in);
    EXPECT_EQ(plan.ns, 4u);
    EXPECT_EQ(plan.n, 5u);
    EXPECT_EQ(plan.modes, 5u);
    EXPECT_EQ(plan.inputs.nummode, 5.0);
    EXPECT_EQ(plan.passes, 3u);
    EXPECT_TRUE(plan.quake);
    EXPECT_EQ(plan.inputs.dtime, 0.02);
    EXPECT_EQ(plan.record, static_cast<int>(in.Earthquake));
    EXPECT_EQ(plan.dampers.count(), 1u);
    EXPECT_EQ(plan.dampers.node(0), 3u);
    EXPECT_EQ(plan.dampers.md(0), 2.0);
    EXPECT_EQ(plan.rows.k.n_elem, 4u);

    in.quake = 0;
    in.freevib = 0;
    const RunPlan unloaded = plan_run(in);
    EXPECT_EQ(unloaded.loads, 0u);
    EXPECT_EQ(unloaded.passes, 1u);
    EXPECT_EQ(unloaded.numsteps, 0u);
    EXPECT_EQ(unloaded.inputs.dtime, 0.05);

    in.tmdamp = 0;
    in.freevib = 1;
    const RunPlan plain = plan_run(in);
    EXPECT_EQ(plain.dampers.count(), 0u);
    EXPECT_EQ(plain.n, 4u);
    EXPECT_EQ(plain.numsteps, 300u);
}

// A plan is a value: running it leaves it as it was, so one plan run twice (or a copy of it)
// gives the same results, and the same as the call by name.
TEST(RunPlan, RunningAPlanLeavesItAsItWas) {
    RunInputs in = defaults(3);
    in.numsteps = 200;
    in.it = 1;
    in.iter = 2;
    in.control = 1;
    platform::ConsoleCapture quiet;
    const RunPlan plan = plan_run(in);
    const RunPlan copy = plan;
    const RunResult first = run(plan, fixed_record(shaking(400), 400));
    EXPECT_TRUE(arma::approx_equal(plan.rows.k, copy.rows.k, "absdiff", 0.0));
    const RunResult again = run(copy, fixed_record(shaking(400), 400));
    const RunResult by_name = run(in, fixed_record(shaking(400), 400));
    for (const RunResult* r : {&again, &by_name}) {
        EXPECT_TRUE(arma::approx_equal(r->x_max, first.x_max, "absdiff", 0.0));
        EXPECT_TRUE(arma::approx_equal(r->k_fin, first.k_fin, "absdiff", 0.0));
        EXPECT_TRUE(arma::approx_equal(r->u, first.u, "absdiff", 0.0));
    }
    // The stiffness iteration changed the run's rows, not the plan's.
    EXPECT_FALSE(arma::approx_equal(first.k_fin, plan.rows.k, "absdiff", 0.0));
}

// What only the record can tell is refused when the run reads it, after the plan: a record
// that is not in the catalogue, and one too short for two steps.
TEST(RunPlan, RecordsTheRunCannotUseAreRefusedWhenRead) {
    RunInputs in = defaults(3);
    in.numsteps = 100;
    platform::ConsoleCapture quiet;
    in.Earthquake = 99;
    const RunPlan beyond = plan_run(in);
    try {
        run(beyond);
        ADD_FAILURE() << "a record beyond the catalogue was read";
    } catch (const platform::UsageError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Record number 99 is not in the earthquake record catalogue", 0), 0u)
            << e.what();
    }
    in.Earthquake = 1;
    try {
        run(plan_run(in), fixed_record(shaking(2), 2));
        ADD_FAILURE() << "a record of two samples was run";
    } catch (const platform::NumericError& e) {
        EXPECT_NE(std::string(e.what()).find("holds 2 samples; a run needs at least 3."), std::string::npos) << e.what();
    }
}

// The total displacement of the storey with the largest total peak is its relative
// displacement plus the ground's: its history reaches that peak, and it differs from the
// relative history by the ground displacement, the same for every storey.
TEST(Run, TotalPeakHistoryAddsTheGroundDisplacement) {
    RunInputs in = defaults(3);
    in.numsteps = 300;
    in.it = 0;
    platform::ConsoleCapture quiet;
    const RunResult r = run(in, fixed_record(shaking(500), 500));
    ASSERT_EQ(r.Xtot_peak.values.n_elem, r.t.n_elem);
    EXPECT_NEAR_TOL(arma::max(arma::abs(r.Xtot_peak.values)), r.xt_max(r.Xtot_peak.index));
    EXPECT_NEAR_TOL(arma::max(r.xt_max), r.xt_max(r.Xtot_peak.index));
    // With one storey the relative history is the one of the largest relative peak too.
    RunInputs one = defaults(1);
    one.numsteps = 300;
    one.it = 0;
    const RunResult single = run(one, fixed_record(shaking(500), 500));
    const arma::rowvec ground = single.Xtot_peak.values - single.X_peak.values;
    EXPECT_GT(arma::max(arma::abs(ground)), 1e-3 * arma::max(arma::abs(single.X_peak.values)));
    EXPECT_NEAR_TOL(arma::max(arma::abs(single.Xtot_peak.values)), single.xt_max(0));
}
