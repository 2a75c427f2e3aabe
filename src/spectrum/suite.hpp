#pragma once
// Spectra of record suites, as ground-motion selection uses them: each record at its own time
// step and full length, any periods, several damping ratios; the intensity measures of a
// record; orientation-independent spectra of a pair of horizontal components; the suite's
// median and dispersion; code target spectra and the scale factors that match them.
//
// Numeric only: no windows, no files. Units are SI throughout (m, s, m/s, m/s²) unless a
// routine says otherwise.
#include <armadillo>

#include <cstddef>
#include <stdexcept>

namespace suite {

// m/s² per g, for the intensity measures and the code spectra given in g.
inline constexpr double standard_gravity = 9.80665;

// A suite computation asked for something it cannot do (no periods, a damping ratio outside
// [0, 1), a ground type that does not exist, ...). The message says what is allowed.
class SuiteError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// The default period grid: `count` periods spaced evenly in log T from `first` to `last`
// (both included), in s. Defaults: 100 periods from 0.01 s to 10 s. Throws SuiteError unless
// count >= 2 and 0 < first < last.
arma::rowvec log_periods(arma::uword count = 100, double first = 0.01, double last = 10.0);

// One step of the single-degree-of-freedom oscillator
//     u'' + 2*zeta*omega*u' + omega^2*u = -a(t)
// for a ground acceleration that varies linearly from a_now to a_next over the step dt:
//     [u; u'](k+1) = Phi * [u; u'](k) + now * a_now + next * a_next.
// Method: with A = [0 1; -omega^2 -2*zeta*omega], B = [0; -1] and a(s) = a_now + (a_next -
// a_now)*s/dt, the exact solution over the step is Phi*x + G0*a_now + G1*(a_next - a_now)/dt
// with Phi = expm(A*dt), G0 = inv(A)*(Phi - I)*B (the held-acceleration Gamma of the
// oscillator of the window program) and G1 = inv(A)*(G0 - dt*B), by parts; so
// now = G0 - G1/dt and next = G1/dt.
// Reference: N. C. Nigam and P. C. Jennings, "Calculation of response spectra from
// strong-motion earthquake records", Bulletin of the Seismological Society of America 59(2),
// 909-922, 1969.
// Arguments: omega > 0 rad/s, zeta >= 0, dt > 0 s. Cost O(1). Accurate to rounding while
// omega*dt is not far below 1e-4 (G1 is formed from differences of nearly equal terms).
struct LinearStep {
    double phi11, phi12, phi21, phi22;  // Phi, row by row
    double now1, now2;                  // coefficient of a_now, for u and u'
    double next1, next2;                // coefficient of a_next, for u and u'
};
LinearStep linear_step(double omega, double zeta, double dt);

// Number of free-vibration steps after a record's last sample so that every oscillator of
// period up to `longest_period` and damping ratio `damping` (< 1) reaches its peak:
// a damped free vibration's extremes shrink one after the other and follow each other every
// half damped period, so the largest lies within the first half damped period
// T/(2*sqrt(1 - zeta^2)); one more step covers the sample that follows it. Bound: never more
// than largest_tail_steps, so that a period or a damping ratio near the edge of what is
// admitted cannot make a record last without end (the suite runner admits periods up to
// 1000 s and damping ratios up to 0.99, whose tails stay below it at time steps of 0.5 ms
// and above).
inline constexpr std::size_t largest_tail_steps = 10'000'000;
std::size_t tail_steps(double longest_period, double damping, double dt);

// Peak responses, one row per damping ratio, one column per period.
struct ResponseSpectra {
    arma::mat SD;   // max |u|, m
    arma::mat SV;   // max |u'| (relative velocity), m/s
    arma::mat PSV;  // omega * SD, m/s
    arma::mat PSA;  // omega^2 * SD, m/s²
};

// Response spectra of one record.
// Solves: the oscillator above for each period T (omega = 2*pi/T) and damping ratio, from
// rest, with the ground acceleration linear between samples, returning linearly to zero one
// step after the last sample and zero from there on.
// Arguments: `acceleration` (n samples, m/s², n >= 1, sample k at time k*dt), dt > 0 s,
// `periods` (P > 0 values, s), `damping` (D values in [0, 1)).
// Method: linear_step for every period, the P oscillators advanced together one sample at a
// time (vectorised across periods, each group of periods kept in registers over the record),
// over the record and at least tail_steps(T, zeta, dt) steps of free vibration after it. The
// peaks are those of the continuous response, between the samples too: first the peaks at the
// samples; then the steps whose bounds pass them (a margin on the step's ends from the largest
// |u''| and |u'''| the response can have, and the free vibration's amplitude over the step)
// are examined by decreasing bound, until the bound no longer passes the peak found so far:
// cut into exact pieces of at most 0.5 rad, and on each the crests of the quintic that matches
// u, u', u'' (for u': u', u'', u''') at both ends are taken.
// Accuracy: the quintic holds the response to the linear ground motion exactly; interpolating
// the free vibration costs at most (omega*h)^6/46080 <= 3.4e-7 of its amplitude.
// Cost: D*P*(n + tail) oscillator steps, the 16-step blocks that may pass the sampled peaks
// stepped again, and the examined steps (a few near each crest that comes close to the peak);
// memory O(P + n + tail). Throws SuiteError for an empty record, dt <= 0, no or
// non-positive periods, a damping ratio outside [0, 1).
ResponseSpectra response_spectra(const arma::vec& acceleration, double dt, const arma::rowvec& periods,
                                 const arma::vec& damping);

// The relative displacement history of the oscillators that response_spectra steps: column k
// holds u at time k*dt for every period (P x (n + tail_steps(max T, zeta, dt) + 1) values, m);
// a period's row is zero after the free vibration that its peaks need. Same arguments, one
// damping ratio, same failures; memory P*(n + tail) doubles.
arma::mat displacement_histories(const arma::vec& acceleration, double dt, const arma::rowvec& periods, double zeta);

// Inelastic spectra of one record: the bilinear oscillator
//     u'' + 2*zeta*omega*u' + f(u)/m = -a(t),  f/m = alpha*omega²*u + (1 - alpha)*omega²*z,
// z the elastoplastic part, |z| <= uy (z' = u' while |z| < uy or z*u' < 0, else 0): initial
// stiffness omega² (omega = 2*pi/T), post-yield stiffness alpha*omega² (alpha = `hardening`,
// 0 for elastoplastic), yield strength Fy = m*omega²*uy. The elastic demand is Fe = m*PSA (the
// elastic PSA of the same period and damping, from response_spectra) and SD its displacement.
// Method: with the plastic offset p = u - z the equation is the linear oscillator under
// -a + (1 - alpha)*omega²*p. Each step of the record is cut into pieces over which the
// oscillator turns by at most 0.5 rad; over a piece a and p are taken linear, so linear_step
// steps it exactly: a trial step with p held, then, if |z| passes uy, the one increment of p
// that puts z back on the yield surface at the piece's end (a closed form: z is linear in the
// increment), the response corrected with it. The scheme is exact while elastic (the elastic
// limit agrees with the exact elastic oscillator at the pieces' ends); yielding that starts
// inside a piece is taken as spread over it, an error of order (omega*h)² of the plastic
// increment. Peaks: |u| at the pieces' ends and, where u' changes sign inside a piece, the
// crest of the parabola whose slope is linear across the piece (error of order (omega*h)^4).
// Arguments: `acceleration` (n samples, m/s²) at dt (s), `periods` (P, s), one damping ratio
// zeta in [0, 1), `hardening` alpha in [0, 1). The record returns linearly to rest one step
// after its last sample, and the response is followed over tail_steps(T, zeta, dt) more steps.
// Throws SuiteError as response_spectra does, and for alpha outside [0, 1).

// Constant-strength spectra: the displacement ductility mu = max|u|/uy of the oscillators
// whose yield strength is Fe/R, for each strength reduction factor R (>= 1) in `reduction`;
// one row per R, one column per period (NaN where the record leaves the oscillator at rest).
// Cost: ceil(R count/16)*P passes of (n + tail)*pieces steps, 16 strengths a pass.
arma::mat constant_strength_spectra(const arma::vec& acceleration, double dt, const arma::rowvec& periods,
                                    const arma::vec& reduction, double zeta, double hardening);

// Constant-ductility spectra: for each target ductility mu (>= 1) and period, the largest yield
// strength whose ductility reaches mu (where the ductility is not monotonic in the strength,
// the largest such strength, as the literature takes it), given as
//   Cy   = Fy/(m*g), the yield strength coefficient,
//   R_mu = Fe/Fy, the strength reduction factor,
//   C_mu = mu*uy/SD = mu/R_mu, the inelastic displacement ratio;
// one row per ductility, one column per period. mu = 1 gives the elastic demand itself.
// Search: a first pass of 16 strengths evenly spaced in log from Fe down to Fe/64; each target
// takes, from the strong end, the first pair of tried strengths that straddles it; then the open
// brackets share the 16 strengths of each further pass, evenly spaced in log inside each, and
// shrink to the first straddling pair again, until their ends differ by 0.1 %; the strength is
// then interpolated (log strength linear in ductility) between the ends. A target not reached
// at Fe/64 gives NaN; a record that leaves the oscillator at rest gives Cy = 0 and NaN ratios.
// Cost: P*(1 + passes)*(n + tail)*pieces steps of 16 oscillators; about five passes for six
// targets. Throws SuiteError for a ductility below 1 as well.
// References: N. M. Newmark and W. J. Hall, Earthquake Spectra and Design, Earthquake
// Engineering Research Institute, Berkeley, 1982; A. K. Chopra, Dynamics of Structures, 5th
// ed., Pearson, 2017, chapter 7; E. Miranda, "Inelastic displacement ratios for structures on
// firm sites", Journal of Structural Engineering 126(10), 1150-1159, 2000.
struct InelasticSpectra {
    arma::mat Cy, R_mu, C_mu;
};
InelasticSpectra constant_ductility_spectra(const arma::vec& acceleration, double dt, const arma::rowvec& periods,
                                            const arma::vec& ductility, double zeta, double hardening);

// Orientation-independent pseudo-spectral accelerations of two horizontal components.
// Solves: for each period, the peak over time of the oscillator displacement of the ground
// motion rotated by theta, u1(t)*cos(theta) + u2(t)*sin(theta) (the oscillator is linear, so
// rotating the responses is rotating the record), for theta = 0, 1, ..., 179 degrees
// (theta + 180 gives the same peak); RotD50 is the median and RotD100 the largest of these
// 180 peaks, times omega^2. The median of an even count is the mean of the two middle values.
// Reference: D. M. Boore, "Orientation-independent, nongeometric-mean measures of seismic
// intensity from two horizontal components of motion", Bulletin of the Seismological Society
// of America 100(4), 1830-1835, 2010.
// Arguments: two records sampled at the same dt (a shorter one is continued by zeros, as
// ground at rest), `periods` (P, s), `damping` (D values in [0, 1)). Results D x P, m/s².
// Cost: D*(2*P*(n + tail) oscillator steps + at most 180*P*(n + tail) rotations: a sample whose
// amplitude lies below all 180 peaks is passed over); memory 2*P*(n + tail).
// Throws SuiteError as response_spectra does.
struct RotatedSpectra {
    arma::mat RotD50, RotD100;
};
RotatedSpectra rotd_spectra(const arma::vec& first, const arma::vec& second, double dt, const arma::rowvec& periods,
                            const arma::vec& damping);

// Intensity measures of one record, from its samples as given (no baseline correction, no
// filtering), with the ground at rest before the first sample.
//   PGA   = max |a|                                   (m/s²)
//   PGV   = max |v|,  v by the trapezoidal rule of a   (m/s)
//   PGD   = max |d|,  d by the trapezoidal rule of v   (m)
//   Arias = pi/(2g) * integral of a² dt, trapezoidal   (m/s)
//   D5_95 = t95 - t5, where the running Arias intensity reaches 5 % and 95 % of its total,
//           each time interpolated linearly between the samples around it (s); NaN when the
//           record is zero throughout
//   CAV   = integral of |a| dt, trapezoidal             (m/s)
//   CAV_gs = CAV/g, the cumulative absolute velocity in the unit of practice (g·s)
//   CAVstd = the standardized CAV (g·s): the record cut into one-second windows [i, i + 1) s
//            from its first sample (the last one shorter), the integral of |a|/g over each
//            window counted only when the window's largest |a| reaches 0.025 g. The
//            integrand is |a| interpolated linearly between the samples, as in CAV, cut at the
//            window edges; a window's largest |a| is that of the same line.
//            Reference: Electric Power Research Institute, "Standardization of the cumulative
//            absolute velocity", EPRI TR-100082, Palo Alto, 1991; K. W. Campbell and
//            Y. Bozorgnia, "Predictive equations for the horizontal component of standardized
//            cumulative absolute velocity as adapted for use in the shutdown of U.S. nuclear
//            power plants", Nuclear Engineering and Design 241(7), 2558-2569, 2011.
// Arguments: n >= 1 samples (m/s²), dt > 0 s. Cost O(n). Throws SuiteError for an empty
// record or dt <= 0.
struct IntensityMeasures {
    double PGA = 0, PGV = 0, PGD = 0, Arias = 0, D5_95 = 0, CAV = 0, CAV_gs = 0, CAVstd = 0;
};

// The standardized CAV threshold: a one-second window counts when its largest |a| reaches this
// fraction of g.
inline constexpr double standardized_cav_threshold = 0.025;
IntensityMeasures intensity_measures(const arma::vec& acceleration, double dt);

// Suite statistics of spectral ordinates, one row per record (or pair), one column per period:
// median = exp(mean of ln x) (the geometric mean), logstd = the standard deviation of ln x
// with n - 1 in the denominator. A column with a zero or negative value gives median 0 and
// logstd NaN; logstd is NaN for fewer than two rows, both are NaN for none, and a column holding
// NaN gives NaN. `columns` gives the width when there are no rows. Cost O(rows*columns).
struct SuiteStatistics {
    arma::rowvec median, logstd;
};
SuiteStatistics suite_statistics(const arma::mat& ordinates, arma::uword columns);

// The elastic horizontal response spectrum of the European seismic design code, in m/s²:
//   0 <= T <= TB:  ag*S*(1 + T/TB*(2.5*eta - 1))
//   TB <= T <= TC: ag*S*2.5*eta
//   TC <= T <= TD: ag*S*2.5*eta*TC/T
//   TD <= T:       ag*S*2.5*eta*TC*TD/T²   (the code stops at 4 s; longer periods continue it)
// with eta = sqrt(10/(5 + 100*zeta)), not below 0.55, and S, TB, TC, TD from the ground type
// (A to E) and the spectrum type (1 for the larger, 2 for the smaller earthquakes).
// Arguments: periods (s, >= 0), ag the design ground acceleration on type A ground (m/s²,
// >= 0), ground 'A'..'E', type 1 or 2, zeta in [0, 1). Throws SuiteError otherwise.
struct SoilCorners {
    double S, TB, TC, TD;  // soil factor; corner periods, s
};
SoilCorners soil_corners(char ground, int type);
arma::rowvec eurocode_spectrum(const arma::rowvec& periods, double ag, char ground, int type, double zeta);

// The two-period design spectrum given by its short-period and one-second accelerations SDS
// and SD1 (in g, at 5 % damping) and the long-period transition TL (s), in m/s²:
//   T < T0:        SDS*(0.4 + 0.6*T/T0)           T0 = 0.2*SD1/SDS
//   T0 <= T <= TS: SDS                            TS = SD1/SDS
//   TS < T <= TL:  SD1/T
//   TL < T:        SD1*TL/T²
// times g. Throws SuiteError for SDS <= 0, SD1 <= 0 or TL <= TS.
arma::rowvec two_period_spectrum(const arma::rowvec& periods, double SDS, double SD1, double TL);

// A spectrum given as points (period s, PSA m/s²; periods increasing, both positive),
// interpolated linearly in log T and log PSA at `periods`; NaN outside the points' range.
// Throws SuiteError for fewer than two points, periods not increasing or values not positive.
arma::rowvec loglog_interpolate(const arma::vec& given_periods, const arma::vec& given_psa, const arma::rowvec& periods);

// The scale factor s that minimises sum over the periods T in [Ta, Tb] of
// (ln(s*psa(T)) - ln target(T))²: ln s = mean of ln(target/psa) over those periods, the
// closed form of that least-squares problem. Periods where either value is not positive and
// finite are left out; NaN when none is left. Arguments: three rows of P values (m/s², m/s²,
// s), Ta <= Tb in s. Cost O(P).
double match_scale(const arma::rowvec& psa, const arma::rowvec& target, const arma::rowvec& periods, double Ta, double Tb);

}  // namespace suite
