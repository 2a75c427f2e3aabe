// Intensity measures, suite statistics, code target spectra and matching of the suite spectra.
#include "spectrum/suite.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>

namespace suite {

namespace {

// Reduces a ground-motion record to scalar intensity measures, condenses a set of ordinates to a
// median and log spread per column, and supplies target spectra with the factor that scales a
// spectrum to them. The functions share no state: a target from eurocode_spectrum,
// two_period_spectrum or loglog_interpolate can go to match_scale if it was made for the same
// periods. Arguments that fail a check throw SuiteError, while a result with no defined value
// comes back as kNaN. match_scale passes over such entries, so a target that covers only some of
// the periods still works.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The time at which a running integral sampled every dt first reaches `level`, interpolated
// linearly between the two samples around it.
double crossing_time(const std::vector<double>& running, double level, double dt) {
    // The binary search needs `running` to be non-decreasing, and `level` must not exceed its last
    // value, or running[k] would lie past the end.
    const auto at = std::lower_bound(running.begin(), running.end(), level);
    const std::size_t k = static_cast<std::size_t>(at - running.begin());
    if (k == 0) return 0.0;
    const double below = running[k - 1], above = running[k];
    // lower_bound guarantees below < level <= above, so the divisor is positive even where the
    // integral has flat stretches. With running = {0, 2, 6}, level = 3 and dt = 0.01, k is 2 and
    // the time is 0.01*(1 + 1/4) = 0.0125 s.
    return dt * (static_cast<double>(k - 1) + (level - below) / (above - below));
}

// The standardized CAV in g·s: |a| linear between the samples, integrated over the one-second
// windows [i, i + 1) s whose largest |a| reaches the threshold. A step that crosses window
// edges is cut there, the line's value at each edge interpolated.
double standardized_cav(const double* a, arma::uword n, double dt) {
    const double threshold = standardized_cav_threshold * standard_gravity;
    double total = 0, window_integral = 0, window_peak = n ? std::fabs(a[0]) : 0.0;
    long window = 0;
    // Leaves window_peak alone; the caller restarts it from the value at the edge, which belongs
    // to both neighbouring windows.
    auto close_window = [&] {
        if (window_peak >= threshold) total += window_integral;
        window_integral = 0;
    };
    for (arma::uword k = 0; k + 1 < n; ++k) {
        double t = k * dt, value = std::fabs(a[k]);
        const double end = (k + 1) * dt, end_value = std::fabs(a[k + 1]);
        // A loop, not a single test, because a step longer than a second can cross several edges.
        // An edge that falls exactly on `end` is left to the next step, where it cuts off a piece
        // of zero length, or to the final close.
        while (static_cast<double>(window + 1) < end) {
            const double edge = static_cast<double>(window + 1);
            // For a step from 0.8 to 1.2 s with |a| going from 1 to 3, the edge at 1 s has the
            // value 2: the old window gains 0.5*0.2*(1 + 2) = 0.3 and the new one 0.5*0.2*(2 + 3)
            // = 0.5.
            const double edge_value = value + (end_value - value) * (edge - t) / (end - t);
            window_integral += 0.5 * (edge - t) * (value + edge_value);
            window_peak = std::max(window_peak, edge_value);
            close_window();
            ++window;
            window_peak = edge_value;
            t = edge, value = edge_value;
        }
        window_integral += 0.5 * (end - t) * (value + end_value);
        window_peak = std::max(window_peak, end_value);
    }
    // The last window, usually cut short by the end of the record, has to pass the same threshold.
    close_window();
    return total / standard_gravity;
}

}  // namespace

IntensityMeasures intensity_measures(const arma::vec& acceleration, double dt) {
    if (acceleration.is_empty()) throw SuiteError("the record holds no samples");
    if (!(dt > 0) || !std::isfinite(dt)) throw SuiteError("the time step must be a positive number of seconds");
    const arma::uword n = acceleration.n_elem;
    const double* a = acceleration.memptr();
    IntensityMeasures m;
    // Running integrals from rest, each step by the trapezoidal rule; the running Arias
    // integral is kept for the significant duration.
    std::vector<double> arias(n, 0.0);
    double v = 0, d = 0, square = 0, absolute = 0;
    // The loop starts at the second sample, so the first one enters the peak here.
    m.PGA = std::fabs(a[0]);
    for (arma::uword k = 1; k < n; ++k) {
        const double v_next = v + 0.5 * dt * (a[k - 1] + a[k]);
        // Needs the velocity at both ends of the step, so it must come before v is overwritten.
        d += 0.5 * dt * (v + v_next);
        v = v_next;
        square += 0.5 * dt * (a[k - 1] * a[k - 1] + a[k] * a[k]);
        absolute += 0.5 * dt * (std::fabs(a[k - 1]) + std::fabs(a[k]));
        // Kept without the factor pi/(2g), which cancels because the levels sought are fractions
        // of the same integral. Sums of squares never decrease, as crossing_time requires.
        arias[k] = square;
        m.PGA = std::max(m.PGA, std::fabs(a[k]));
        m.PGV = std::max(m.PGV, std::fabs(v));
        m.PGD = std::max(m.PGD, std::fabs(d));
    }
    m.Arias = std::numbers::pi / (2.0 * standard_gravity) * square;
    m.CAV = absolute;
    m.CAV_gs = absolute / standard_gravity;
    m.CAVstd = standardized_cav(a, n, dt);
    // A record of zeros, or of a single sample, has no energy to divide up and gives NaN.
    m.D5_95 = square > 0 ? crossing_time(arias, 0.95 * square, dt) - crossing_time(arias, 0.05 * square, dt) : kNaN;
    return m;
}

// Treats each column as a lognormal sample over the rows: the median is the exponential of the
// mean log, not the middle value. `columns` must not exceed the number of columns in `ordinates`.
// For the values 1 and 4 the median is 2 and logstd about 0.98.
SuiteStatistics suite_statistics(const arma::mat& ordinates, arma::uword columns) {
    SuiteStatistics s;
    s.median.set_size(columns);
    s.logstd.set_size(columns);
    const double n = static_cast<double>(ordinates.n_rows);
    for (arma::uword j = 0; j < columns; ++j) {
        if (ordinates.n_rows == 0) {
            s.median(j) = s.logstd(j) = kNaN;
            continue;
        }
        const arma::vec column = ordinates.col(j);
        if (!column.is_finite()) {
            s.median(j) = s.logstd(j) = kNaN;
            continue;
        }
        // The logarithm needs positive values. A zero pulls the geometric mean to 0, and the
        // spread is then undefined.
        if (column.min() <= 0) {
            s.median(j) = 0.0;
            s.logstd(j) = kNaN;
            continue;
        }
        const arma::vec logs = arma::log(column);
        const double mean = arma::accu(logs) / n;
        s.median(j) = std::exp(mean);
        // The divisor n - 1 makes this the sample deviation, so a single row has none.
        s.logstd(j) = ordinates.n_rows < 2 ? kNaN : std::sqrt(arma::accu(arma::square(logs - mean)) / (n - 1));
    }
    return s;
}

SoilCorners soil_corners(char ground, int type) {
    // S, TB, TC, TD of the code's two recommended spectrum types, by ground type A to E.
    static constexpr SoilCorners type1[] = {
        {1.00, 0.15, 0.4, 2.0}, {1.20, 0.15, 0.5, 2.0}, {1.15, 0.20, 0.6, 2.0}, {1.35, 0.20, 0.8, 2.0}, {1.40, 0.15, 0.5, 2.0}};
    static constexpr SoilCorners type2[] = {
        {1.00, 0.05, 0.25, 1.2}, {1.35, 0.05, 0.25, 1.2}, {1.50, 0.10, 0.25, 1.2}, {1.80, 0.10, 0.30, 1.2}, {1.60, 0.05, 0.25, 1.2}};
    if (ground < 'A' || ground > 'E') throw SuiteError("the ground type must be one of A, B, C, D, E");
    if (type != 1 && type != 2) throw SuiteError("the spectrum type must be 1 or 2");
    // The letter is the table index, so the range check above must come first; lowercase letters
    // are rejected there.
    return (type == 1 ? type1 : type2)[ground - 'A'];
}

arma::rowvec eurocode_spectrum(const arma::rowvec& periods, double ag, char ground, int type, double zeta) {
    const SoilCorners c = soil_corners(ground, type);
    if (!(ag >= 0) || !std::isfinite(ag)) throw SuiteError("the design ground acceleration must be a number >= 0 (m/s²)");
    if (!(zeta >= 0 && zeta < 1)) throw SuiteError("damping ratios must lie in [0, 1)");
    // Equals 1 at 5 % damping; the floor of 0.55 takes over above roughly 28 %.
    const double eta = std::max(0.55, std::sqrt(10.0 / (5.0 + 100.0 * zeta)));
    const double plateau = ag * c.S * 2.5 * eta;
    arma::rowvec se(periods.n_elem);
    for (arma::uword j = 0; j < periods.n_elem; ++j) {
        const double T = periods(j);
        // The four branches meet at TB, TC and TD. For ground B, type 1, ag = 2 and 5 % damping
        // the plateau is 2*1.2*2.5 = 6, falling to 6*0.5/1 = 3 at T = 1 s and 6*0.5*2/16 = 0.375
        // at 4 s.
        if (T <= c.TB) se(j) = ag * c.S * (1.0 + T / c.TB * (2.5 * eta - 1.0));
        else if (T <= c.TC) se(j) = plateau;
        else if (T <= c.TD) se(j) = plateau * c.TC / T;
        else se(j) = plateau * c.TC * c.TD / (T * T);
    }
    return se;
}

arma::rowvec two_period_spectrum(const arma::rowvec& periods, double SDS, double SD1, double TL) {
    if (!(SDS > 0) || !(SD1 > 0) || !std::isfinite(SDS) || !std::isfinite(SD1))
        throw SuiteError("SDS and SD1 must be positive accelerations in g");
    const double TS = SD1 / SDS, T0 = 0.2 * TS;
    // Keeps the corners in the order T0 < TS < TL that the branches below rely on; the negated
    // comparison also rejects NaN.
    if (!(TL > TS) || !std::isfinite(TL)) throw SuiteError("TL must be a period in s longer than TS = SD1/SDS");
    arma::rowvec sa(periods.n_elem);
    for (arma::uword j = 0; j < periods.n_elem; ++j) {
        const double T = periods(j);
        // Rises from 0.4*SDS at T = 0 to SDS at T0. With SDS = 1 and SD1 = 0.6, T0 is 0.12 s and
        // TS 0.6 s, and the ordinate at 2 s is 0.3 g.
        if (T < T0) sa(j) = SDS * (0.4 + 0.6 * T / T0);
        else if (T <= TS) sa(j) = SDS;
        else if (T <= TL) sa(j) = SD1 / T;
        else sa(j) = SD1 * TL / (T * T);
    }
    // The branches work in g; the factor converts the whole row at the end.
    return sa * standard_gravity;
}

arma::rowvec loglog_interpolate(const arma::vec& given_periods, const arma::vec& given_psa, const arma::rowvec& periods) {
    if (given_periods.n_elem < 2 || given_periods.n_elem != given_psa.n_elem)
        throw SuiteError("a target spectrum needs at least two points of period and PSA");
    for (arma::uword i = 0; i < given_periods.n_elem; ++i) {
        if (!(given_periods(i) > 0) || !(given_psa(i) > 0) || !std::isfinite(given_periods(i)) || !std::isfinite(given_psa(i)))
            throw SuiteError("the target's periods and PSA values must be positive numbers");
        // Strict increase rules out duplicate periods, which would give a segment of zero width to
        // divide by, and keeps the binary search valid.
        if (i > 0 && !(given_periods(i) > given_periods(i - 1)))
            throw SuiteError("the target's periods must increase from one line to the next");
    }
    const arma::vec log_T = arma::log(given_periods), log_psa = arma::log(given_psa);
    arma::rowvec out(periods.n_elem);
    for (arma::uword j = 0; j < periods.n_elem; ++j) {
        const double T = periods(j);
        // No extrapolation: a period outside the given range, or NaN, yields NaN.
        if (!(T >= given_periods.front() && T <= given_periods.back())) {
            out(j) = kNaN;
            continue;
        }
        const auto upper = std::upper_bound(given_periods.begin(), given_periods.end(), T);
        arma::uword i = static_cast<arma::uword>(upper - given_periods.begin());
        // At T equal to the last given period upper_bound returns the end; the clamp then picks
        // the last segment, where w is 1.
        i = std::clamp<arma::uword>(i, 1, given_periods.n_elem - 1);
        const double w = (std::log(T) - log_T(i - 1)) / (log_T(i) - log_T(i - 1));
        out(j) = std::exp(log_psa(i - 1) + w * (log_psa(i) - log_psa(i - 1)));
    }
    return out;
}

// Returns the geometric mean of target/psa over the periods in [Ta, Tb], the factor that minimises
// the sum of squared log differences. Ratios of 2 and 8 give 4. Periods count equally whatever
// their spacing, so a denser part of the grid weighs more.
double match_scale(const arma::rowvec& psa, const arma::rowvec& target, const arma::rowvec& periods, double Ta, double Tb) {
    double sum = 0;
    int count = 0;
    for (arma::uword j = 0; j < periods.n_elem; ++j) {
        const double T = periods(j);
        const bool usable = psa(j) > 0 && target(j) > 0 && std::isfinite(psa(j)) && std::isfinite(target(j));
        if (T >= Ta && T <= Tb && usable) {
            sum += std::log(target(j) / psa(j));
            ++count;
        }
    }
    // With no usable period in the band there is no mean to take, hence NaN.
    return count ? std::exp(sum / count) : kNaN;
}

}  // namespace suite
