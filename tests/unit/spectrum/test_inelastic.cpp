#include "spectrum/suite.hpp"
#include "tolerance.hpp"

#include <cmath>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

using namespace suite;

namespace {

constexpr double pi = std::numbers::pi;

// Imperial Valley 1940, El Centro N-S component, 0.02 s, in m/s² (the file is in g).
arma::vec el_centro() {
    std::ifstream in(SPECTRUM_TEST_DATA "/elcentro_chopra.csv");
    std::string line;
    std::getline(in, line);  // heading
    std::vector<double> a;
    double t, g;
    char comma;
    while (in >> t >> comma >> g) a.push_back(g * standard_gravity);
    return arma::vec(a);
}

arma::vec noise_record(arma::uword length, double dt, unsigned seed) {
    arma::arma_rng::set_seed(seed);
    arma::vec a = arma::randn<arma::vec>(length);
    for (arma::uword k = 0; k < length; ++k) a(k) *= std::min(1.0, k * dt / 2.0) * std::exp(-0.2 * k * dt);
    return a;
}

}  // namespace

// An undamped elastoplastic oscillator under a force suddenly applied and held, p0 = m*a0 (the
// ground accelerating at -a0 from rest): the work of p0 up to the peak equals the energy
// taken, p0*um = Fy*uy/2 + Fy*(um - uy), so mu = 1/(2*(1 - p0/Fy)) for p0/Fy in (1/2, 1); it
// never yields back while the force is on. The elastic peak is 2*a0/omega², so Fe = 2*m*a0 and
// R = 2*p0/Fy. (A. K. Chopra, Dynamics of Structures, 5th ed., Pearson, 2017, section 7.6.)
// Constant strength gives mu from R; constant ductility gives R back from mu.
TEST(InelasticSpectra, ElastoplasticUnderASuddenlyAppliedForce) {
    struct Case {
        double ratio, dt, tolerance;  // p0/Fy; record step; relative error allowed
    };
    const double a0 = 2.0, T = 1.0;
    for (const Case& c : std::vector<Case>{{0.75, 0.002, 2e-5}, {0.8, 0.002, 2e-5}, {0.9, 0.002, 2e-5}, {0.8, 0.02, 3e-3}}) {
        SCOPED_TRACE("p0/Fy " + std::to_string(c.ratio) + " dt " + std::to_string(c.dt));
        const arma::vec a(static_cast<arma::uword>(4.0 / c.dt), arma::fill::value(-a0));
        const double mu = 1.0 / (2.0 * (1.0 - c.ratio)), R = 2.0 * c.ratio;
        const arma::mat strength = constant_strength_spectra(a, c.dt, arma::rowvec{T}, arma::vec{R}, 0.0, 0.0);
        EXPECT_NEAR_TOL(strength(0, 0), mu, {c.tolerance, 0});
        const InelasticSpectra d = constant_ductility_spectra(a, c.dt, arma::rowvec{T}, arma::vec{mu}, 0.0, 0.0);
        EXPECT_NEAR_TOL(d.R_mu(0, 0), R, {c.tolerance, 0});
        EXPECT_NEAR_TOL(d.Cy(0, 0), a0 / c.ratio / standard_gravity, {c.tolerance, 0});
        EXPECT_NEAR_TOL(d.C_mu(0, 0), mu / R, {c.tolerance, 0});
    }
}

// An oscillator as strong as the elastic demand stays elastic: its ductility is the exact
// elastic peak over itself, 1, to the accuracy of the peaks taken at the pieces' ends and
// parabolic crests (a few parts in 10,000, up to 0.24 % on this record); mu = 1 gives the elastic demand (R = C = 1, Cy = PSA/g) whatever the
// hardening.
TEST(InelasticSpectra, ElasticLimitIsTheExactElasticOscillator) {
    const double dt = 0.01;
    const arma::vec a = noise_record(2000, dt, 5);
    const arma::rowvec T = log_periods(12, 0.02, 5.0);
    const ResponseSpectra elastic = response_spectra(a, dt, T, arma::vec{0.05});
    for (double hardening : {0.0, 0.1}) {
        SCOPED_TRACE("hardening " + std::to_string(hardening));
        const arma::mat mu = constant_strength_spectra(a, dt, T, arma::vec{1.0}, 0.05, hardening);
        EXPECT_NEAR_TOL(mu, arma::mat(1, T.n_elem, arma::fill::ones), {3e-3, 0});
        const InelasticSpectra d = constant_ductility_spectra(a, dt, T, arma::vec{1.0, 2.0}, 0.05, hardening);
        EXPECT_NEAR_TOL(arma::mat(d.Cy.row(0)), arma::mat(elastic.PSA / standard_gravity), {1e-14, 0});
        EXPECT_NEAR_TOL(arma::mat(d.R_mu.row(0)), arma::mat(1, T.n_elem, arma::fill::ones), {1e-14, 0});
        EXPECT_NEAR_TOL(arma::mat(d.C_mu.row(0)), arma::mat(1, T.n_elem, arma::fill::ones), {1e-14, 0});
    }
}

// The strength found for a target ductility gives that ductility back (constant strength at
// R_mu), and no tried strength above it reaches it: consistency of the two spectra on a real
// record, for elastoplastic and bilinear oscillators.
TEST(InelasticSpectra, ConstantDuctilityStrengthGivesTheTargetDuctilityBack) {
    const arma::vec a = el_centro();
    const arma::rowvec T{0.1, 0.3, 1.0, 3.0};
    const arma::vec targets{1.5, 2, 4, 8};
    for (double hardening : {0.0, 0.05}) {
        SCOPED_TRACE("hardening " + std::to_string(hardening));
        const InelasticSpectra d = constant_ductility_spectra(a, 0.02, T, targets, 0.05, hardening);
        for (arma::uword j = 0; j < T.n_elem; ++j) {
            const arma::mat mu = constant_strength_spectra(a, 0.02, arma::rowvec{T(j)}, d.R_mu.col(j), 0.05, hardening);
            for (arma::uword t = 0; t < targets.n_elem; ++t)
                EXPECT_NEAR_TOL(mu(t, 0), targets(t), {2e-2, 0}) << "T " << T(j) << " mu " << targets(t);
        }
    }
}

// The Newmark-Hall relation between R_mu, mu and T as a sanity band for a real record: R = 1
// for very stiff systems (T < 1/33 s), R = sqrt(2*mu - 1) (equal energy) near the short-period
// plateau, R = mu (equal displacement) at long periods. A single record scatters about it; the
// band allows C_mu = mu/R between 1/2 and 2 at long periods and R below 1.3 at the stiff end.
// (N. M. Newmark and W. J. Hall, Earthquake Spectra and Design, EERI, 1982.)
TEST(InelasticSpectra, NewmarkHallBandOnElCentro) {
    const arma::vec a = el_centro();
    const arma::rowvec T{0.02, 1.5, 2.0, 3.0};
    const arma::vec targets{2, 4, 8};
    const InelasticSpectra d = constant_ductility_spectra(a, 0.02, T, targets, 0.05, 0.0);
    for (arma::uword t = 0; t < targets.n_elem; ++t) {
        EXPECT_GE(d.R_mu(t, 0), 1.0) << "mu " << targets(t);
        EXPECT_LE(d.R_mu(t, 0), 1.3) << "mu " << targets(t);
        for (arma::uword j = 1; j < T.n_elem; ++j) {
            EXPECT_GE(d.C_mu(t, j), 0.5) << "T " << T(j) << " mu " << targets(t);
            EXPECT_LE(d.C_mu(t, j), 2.0) << "T " << T(j) << " mu " << targets(t);
        }
    }
}

TEST(InelasticSpectra, RefusesWhatItCannotCompute) {
    const arma::vec a(10, arma::fill::ones);
    const arma::rowvec T{0.1, 1.0};
    EXPECT_THROW(constant_ductility_spectra(a, 0.01, T, arma::vec{0.5}, 0.05, 0.0), SuiteError);
    EXPECT_THROW(constant_ductility_spectra(a, 0.01, T, arma::vec{2.0}, 0.05, 1.0), SuiteError);
    EXPECT_THROW(constant_ductility_spectra(a, 0.01, T, arma::vec{2.0}, 1.0, 0.0), SuiteError);
    EXPECT_THROW(constant_strength_spectra(a, 0.01, T, arma::vec{0.9}, 0.05, 0.0), SuiteError);
    EXPECT_THROW(constant_strength_spectra(arma::vec(), 0.01, T, arma::vec{2.0}, 0.05, 0.0), SuiteError);
}
