#include "platform/graphics/ticks.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace platform::graphics {
namespace {

// The tick step of a linear range: 1, 2, 2.5 or 5 times a power of ten, giving at most
// `most` steps.
double linear_step(double span, int most) {
    double raw = span / most;
    double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 2.5, 5.0, 10.0})
        if (m * magnitude >= raw * (1 - 1e-12)) return m * magnitude;
    return 10 * magnitude;
}

std::vector<double> linear_ticks(double low, double high, int most) {
    std::vector<double> out;
    double span = high - low;
    if (!(span > 0) || !std::isfinite(span)) {
        if (std::isfinite(low)) out.push_back(low);
        return out;
    }
    double step = linear_step(span, std::max(1, most));
    double tol = 1e-9 * step;
    double first = std::ceil((low - tol) / step);
    double last = std::floor((high + tol) / step);
    for (double k = first; k <= last && out.size() < 100; ++k) {
        double t = k * step;
        if (std::abs(t) < tol) t = 0;  // no "-0" or "1e-17" at the origin
        out.push_back(t);
    }
    return out;
}

// Mantissas times every power of ten that fall inside [low, high] (with a rounding tolerance).
std::vector<double> decade_multiples(double low, double high, std::initializer_list<double> mantissas) {
    std::vector<double> out;
    int first = int(std::floor(std::log10(low))) - 1, last = int(std::ceil(std::log10(high))) + 1;
    for (int e = first; e <= last; ++e)
        for (double m : mantissas) {
            double t = m * std::pow(10.0, e);
            if (t >= low * (1 - 1e-9) && t <= high * (1 + 1e-9)) out.push_back(t);
        }
    std::sort(out.begin(), out.end());
    return out;
}

std::string format_fixed(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    std::string s(buf);
    if (s == "-0" || (s.rfind("-0.", 0) == 0 && s.find_first_not_of("-0.") == std::string::npos))
        s.erase(0, 1);  // a rounded zero reads as zero
    return s;
}

// "1.50e+06" -> "1.5e+06": trailing zeros of the mantissa go.
std::string format_exponent(double v, int digits) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*e", digits, v);
    std::string s(buf);
    auto e = s.find('e');
    std::string mantissa = s.substr(0, e), exponent = s.substr(e);
    if (mantissa.find('.') != std::string::npos) {
        mantissa.erase(mantissa.find_last_not_of('0') + 1);
        if (mantissa.back() == '.') mantissa.pop_back();
    }
    return mantissa + exponent;
}

}  // namespace

AxisTicks axis_ticks(double low, double high, bool logarithmic, int most) {
    AxisTicks out;
    if (!std::isfinite(low) || !std::isfinite(high)) return out;
    if (low > high) std::swap(low, high);
    if (!logarithmic || low <= 0) {
        out.major = linear_ticks(low, high, most);
        return out;
    }
    std::vector<double> decades = decade_multiples(low, high, {1});
    if (decades.size() >= 2) {
        // Every k-th decade, so that at most about `most` + 1 are labelled; the minor ticks fill
        // the labelled decades' neighbours only when every decade is labelled.
        std::size_t k = 1;
        while (decades.size() / k > std::size_t(std::max(2, most + 1))) ++k;
        for (std::size_t i = 0; i < decades.size(); ++i) {
            int e = int(std::lround(std::log10(decades[i])));
            if (e % int(k) == 0) out.major.push_back(decades[i]);
        }
        if (out.major.size() < 2) out.major = decades;  // keep at least two labels
        if (k == 1) {
            for (double t : decade_multiples(low, high, {2, 3, 4, 5, 6, 7, 8, 9})) out.minor.push_back(t);
        }
        return out;
    }
    std::vector<double> few = decade_multiples(low, high, {1, 2, 5});
    if (few.size() >= 3) {
        out.major = few;
        out.minor = decade_multiples(low, high, {3, 4, 6, 7, 8, 9});
        return out;
    }
    std::vector<double> all = decade_multiples(low, high, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    if (all.size() >= 3) {
        out.major = all;
        return out;
    }
    out.major = linear_ticks(low, high, most);
    return out;
}

std::vector<std::string> tick_labels(const std::vector<double>& ticks) {
    std::vector<std::string> out;
    if (ticks.empty()) return out;
    // How close a label must come to its tick: far below the smallest spacing of the ticks,
    // and for a single tick, well below its own size.
    double gap = std::numeric_limits<double>::infinity();
    for (std::size_t i = 1; i < ticks.size(); ++i) gap = std::min(gap, std::abs(ticks[i] - ticks[i - 1]));
    double largest = 0, smallest = std::numeric_limits<double>::infinity();
    for (double t : ticks) {
        largest = std::max(largest, std::abs(t));
        if (t != 0) smallest = std::min(smallest, std::abs(t));
    }
    if (!(gap > 0) || !std::isfinite(gap)) gap = largest > 0 ? largest : 1;
    const double tolerance = 1e-6 * gap;
    // Very large or very small numbers read better with an exponent, the same one for the axis.
    const bool exponent = largest >= 1e6 || smallest < 1e-4;
    for (double t : ticks) {
        if (!std::isfinite(t)) {
            out.push_back(std::isnan(t) ? "NaN" : t > 0 ? "Inf" : "-Inf");
            continue;
        }
        if (t == 0) {
            out.push_back("0");
            continue;
        }
        std::string label;
        for (int digits = 0; digits <= 17; ++digits) {
            label = exponent ? format_exponent(t, digits) : format_fixed(t, digits);
            if (std::abs(std::strtod(label.c_str(), nullptr) - t) <= tolerance) break;
        }
        out.push_back(label);
    }
    return out;
}

}  // namespace platform::graphics
