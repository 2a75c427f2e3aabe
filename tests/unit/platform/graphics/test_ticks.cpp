#include "platform/graphics/graphics.hpp"
#include "platform/graphics/ticks.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>

namespace {

using namespace platform::graphics;

// Every label reads back as its tick to well within the spacing, and no two labels are alike.
void expect_readable(const std::vector<double>& ticks, const std::string& what) {
    auto labels = tick_labels(ticks);
    ASSERT_EQ(labels.size(), ticks.size()) << what;
    double gap = INFINITY;
    for (std::size_t i = 1; i < ticks.size(); ++i) gap = std::min(gap, ticks[i] - ticks[i - 1]);
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        double read = std::strtod(labels[i].c_str(), nullptr);
        if (ticks.size() > 1) {
            EXPECT_NEAR(read, ticks[i], 1e-3 * gap) << what << ": " << labels[i];
        }
        EXPECT_EQ(labels[i].find_first_not_of("0123456789.-e+"), std::string::npos) << what << ": " << labels[i];
    }
    EXPECT_EQ(std::set<std::string>(labels.begin(), labels.end()).size(), labels.size()) << what;
}

TEST(Ticks, ZoomedRangesGetDistinctLabelsEqualToTheirTicks) {
    struct Case {
        double low, high;
        bool log;
        std::vector<std::string> expect;  // empty: only the general checks
    } cases[] = {
        // A spectrum zoomed to about a decade of periods: 1-2-5 inside it.
        {0.25, 2.6, true, {"0.5", "1", "2"}},
        // The whole period axis: decades in one plain style.
        {0.1, 10, true, {"0.1", "1", "10"}},
        {0.001, 1e5, true, {"0.001", "0.01", "0.1", "1", "10", "100", "1000", "10000", "100000"}},
        // Narrower than a third of a decade: linear steps on the log axis.
        {0.9, 1.3, true, {"0.9", "0.95", "1", "1.05", "1.1", "1.15", "1.2", "1.25", "1.3"}},
        {0.31, 0.52, true, {"0.35", "0.4", "0.45", "0.5"}},
        {3, 8, true, {"3", "4", "5", "6", "7", "8"}},
        {0, 1.75, false, {"0", "0.25", "0.5", "0.75", "1", "1.25", "1.5", "1.75"}},
        {-0.3, 0.3, false, {"-0.3", "-0.2", "-0.1", "0", "0.1", "0.2", "0.3"}},
        {59.07, 59.08, false, {}},
        {52, 66, false, {"52", "54", "56", "58", "60", "62", "64", "66"}},
        {1.00001, 1.00002, false, {}},
        {1e-7, 5e-7, false, {"1e-07", "1.5e-07", "2e-07", "2.5e-07", "3e-07", "3.5e-07", "4e-07", "4.5e-07", "5e-07"}},
        {0, 3e6, false, {"0", "5e+05", "1e+06", "1.5e+06", "2e+06", "2.5e+06", "3e+06"}},
        {1e-9, 1e-3, true, {}},
        {1e-30, 1e30, true, {}},
    };
    for (const auto& c : cases) {
        std::string what = std::to_string(c.low) + ".." + std::to_string(c.high) + (c.log ? " log" : "");
        AxisTicks t = axis_ticks(c.low, c.high, c.log);
        ASSERT_GE(t.major.size(), 2u) << what;
        ASSERT_LE(t.major.size(), 11u) << what;
        for (double v : t.major) {
            double slack = 1e-9 * (c.high - c.low);
            EXPECT_GE(v, c.low - slack) << what;
            EXPECT_LE(v, c.high + slack) << what;
        }
        expect_readable(t.major, what);
        if (!c.expect.empty()) {
            EXPECT_EQ(tick_labels(t.major), c.expect) << what;
        }
    }
}

TEST(Ticks, DecadeAxesCarryMinorTicksBetweenTheirLabels) {
    AxisTicks t = axis_ticks(0.1, 10, true);
    EXPECT_EQ(t.minor.size(), 16u);  // 0.2..0.9 and 2..9
    EXPECT_DOUBLE_EQ(t.minor.front(), 0.2);
    EXPECT_DOUBLE_EQ(t.minor.back(), 9);
    EXPECT_TRUE(axis_ticks(0, 1, false).minor.empty());
}

TEST(Ticks, ConstantAndNearlyConstantSeriesGetADistinctReadableRange) {
    struct Case {
        double low, high, expect_low, expect_high;
    } cases[] = {
        {59.07510000000001, 59.07510000000003, 52, 66},  // equal to 14 digits
        {59.0751, 59.0751, 52, 66},
        {-2e-20, -2e-20, -2.2e-20, -1.8e-20},
        {0, 0, -1, 1},
        {1, 1 + 1e-6, 1, 1.000001},  // a real difference is kept
    };
    for (const auto& c : cases) {
        auto lim = nice_limits(c.low, c.high, false);
        EXPECT_NEAR(lim[0], c.expect_low, 1e-9 * std::abs(c.expect_low) + 1e-30) << c.low;
        EXPECT_NEAR(lim[1], c.expect_high, 1e-9 * std::abs(c.expect_high) + 1e-30) << c.low;
        AxisTicks t = axis_ticks(lim[0], lim[1], false);
        ASSERT_GE(t.major.size(), 2u) << c.low;
        expect_readable(t.major, std::to_string(c.low));
    }
}

}  // namespace
