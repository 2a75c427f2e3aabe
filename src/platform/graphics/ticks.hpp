#pragma once
// Where an axis puts its ticks and what their labels read, for any range a figure shows,
// zoomed or not. Toolkit-free, so the figures' numbers can be checked without a display.
#include <string>
#include <vector>

namespace platform::graphics {

struct AxisTicks {
    std::vector<double> major;  // labelled, ascending, inside the range
    std::vector<double> minor;  // unlabelled (2..9 within each decade of a log axis)
};

// Ticks for [low, high], at most about `most` steps of them. A linear axis steps by 1, 2, 2.5
// or 5 times a power of ten. A logarithmic axis (low > 0) ticks its decades when two or more lie in
// the range (every second, fifth, ... when there are many), 1-2-5 or 1..9 times a power of ten
// inside a decade or two, and falls back to linear steps when the range is narrower still.
AxisTicks axis_ticks(double low, double high, bool logarithmic, int most = 8);

// One label per tick, each the shortest plain decimal that equals its tick to well within
// the spacing of the ticks, so neighbouring labels always differ ("0.25", "1", "1.25", "10").
// Axes whose ticks are all very large or very small read in one exponent style ("1e-06").
std::vector<std::string> tick_labels(const std::vector<double>& ticks);

}  // namespace platform::graphics
