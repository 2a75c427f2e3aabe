// Ground integration, record step capping and the harmonic load.
#include "engine/dispatch_entries.hpp"
#include "engine/loads.hpp"
#include "platform/core/dispatch.hpp"
#include "platform/core/errors.hpp"
#include "tolerance.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace engine;

TEST(Ground, ConstantAccelerationLeavesNoCorrectedAcceleration) {
    // a = 2 for N = 5, dt = 0.1: v = 0, 0.2, 0.4, 0.6, 0.8 with mean 0.4; the corrected velocity
    // is -0.4 .. 0.4 and the displacement its trapezoidal integral.
    const GroundMotion g = ground(arma::vec(5, arma::fill::value(2.0)), 5, 0.1);
    EXPECT_NEAR_TOL(arma::mat(g.a_c), arma::mat(1, 5, arma::fill::zeros));
    EXPECT_NEAR_TOL(arma::mat(g.v_g), arma::mat{{-0.4, -0.2, 0.0, 0.2, 0.4}}, testing_support::Tolerance{1e-12, 1e-15});
    EXPECT_NEAR_TOL(arma::mat(g.x_g), arma::mat{{0, -0.03, -0.04, -0.03, 0}}, testing_support::Tolerance{1e-12, 1e-15});
}

TEST(Ground, UsesOnlyTheFirstNSamplesAndRemovesTheMeans) {
    // Linear ramp a = i: v from the raw ramp, then both means removed.
    const arma::vec a = arma::regspace<arma::vec>(0, 9);
    const GroundMotion g = ground(a, 4, 1.0);
    ASSERT_EQ(g.a_c.n_elem, 4u);
    EXPECT_NEAR_TOL(arma::mat(g.a_c), arma::mat{{-1.5, -0.5, 0.5, 1.5}});
    // v = 0, 0.5, 2, 4.5 (mean 1.75)
    EXPECT_NEAR_TOL(arma::mat(g.v_g), arma::mat{{-1.75, -1.25, 0.25, 2.75}});
    EXPECT_NEAR_TOL(arma::accu(g.v_g), 0.0, testing_support::Tolerance{0, 1e-14});
}

TEST(Ground, RejectsBadCounts) {
    const arma::vec a(3, arma::fill::ones);
    EXPECT_THROW(ground(a, 4, 0.02), platform::UsageError);
    EXPECT_THROW(ground(a, 0, 0.02), platform::UsageError);
    EXPECT_THROW(ground(a, 1.5, 0.02), platform::UsageError);
}

TEST(Loads, RecordStepCapping) {
    struct Case {
        double numsteps, points, expected;
    };
    const Case cases[] = {
        {4500, 2689, 2688}, {4500, 1000, 998}, {4500, 5000, 4500}, {5000, 5000, 4998}, {2, 3, 2}, {3, 3, 2},
    };
    for (const Case& c : cases) EXPECT_EQ(capped_steps(c.numsteps, c.points), c.expected) << c.numsteps << " " << c.points;
}

TEST(Loads, HarmonicDistribution) {
    EXPECT_NEAR_TOL(arma::mat(harmonic_distribution(2, 0, 4, 6)), arma::mat(arma::vec{0.25, 0.5, 0.75, 1, 0, 0}));
    EXPECT_NEAR_TOL(arma::mat(harmonic_distribution(1, 0, 3, 4)), arma::mat(arma::vec{1, 1, 1, 0}));
    EXPECT_NEAR_TOL(arma::mat(harmonic_distribution(3, 2, 3, 5)), arma::mat(arma::vec{0, 1, 0, 0, 0}));
    EXPECT_THROW(harmonic_distribution(3, 4, 3, 5), platform::UsageError);
}

TEST(Loads, HarmonicComponentsAdd) {
    // Equal periods with phase 0 add up to one sine of the summed amplitude; 6.28, not 2 pi.
    const Harmonic h{{2, 2, 2}, {100, 200, 300}, {0, 0, 0}};
    const Harmonic one{{2}, {600}, {0}};
    for (double t : {0.0, 0.13, 0.5, 1.7}) EXPECT_NEAR_TOL(h(t), one(t), testing_support::Tolerance{1e-12, 1e-10});
    EXPECT_NEAR_TOL(one(0.5), 600 * std::sin(3.14 * 0.5));
    const Harmonic shifted{{1}, {10}, {0.3}};
    EXPECT_NEAR_TOL(shifted(0.25), 10 * std::sin(6.28 * 0.25 + 0.3));
}

TEST(Ground, CallByNameThroughTheDispatchTable) {
    platform::DispatchTable table;
    table.add(platform::entry_named(engine::dispatch_entries(), "ground"));
    const arma::mat a{{2, 2, 2, 2, 2}};
    const platform::Outputs out = table.call("ground", {a, platform::scalar(5), platform::scalar(0.1)}, 3);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_NEAR_TOL(std::get<arma::mat>(out[0]), arma::mat(1, 5, arma::fill::zeros));
    EXPECT_NEAR_TOL(std::get<arma::mat>(out[1]), arma::mat{{-0.4, -0.2, 0.0, 0.2, 0.4}},
                    testing_support::Tolerance{1e-12, 1e-15});
    EXPECT_THROW(table.call("ground", {a, platform::scalar(5), platform::scalar(0.1), a}, 3), platform::UsageError);
    EXPECT_THROW(table.call("ground", {a, platform::scalar(6), platform::scalar(0.1)}, 3), platform::UsageError);
}
