#pragma once
// The standard test problems of the algebraic Riccati equations, built from their published
// definitions, and a reference solution refined in quadruple precision to measure the correct
// digits of an answer.
//   P. Benner, A. J. Laub, V. Mehrmann, "A collection of benchmark examples for the numerical
//   solution of algebraic Riccati equations I: continuous-time case", Technical Report SPC 95-22,
//   Fakultaet fuer Mathematik, TU Chemnitz-Zwickau, 1995.
//   P. Benner, A. J. Laub, V. Mehrmann, "... II: discrete-time case", Technical Report SPC 95-23,
//   TU Chemnitz-Zwickau, 1995.
// The parameter-dependent examples appear at a moderate parameter and towards the hard end of
// its range; examples whose data are tables of published numbers are
// not here. Besides the collections' own examples, two problems show what the collections' hardest cases
// are made of: a state scaled over twelve orders of magnitude (the weights of one are 1e12
// times those of another) and a larger random system with a few unstable modes.
//
// Header only: the Riccati tests and the benchmark of the same table both use it.
#include <armadillo>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace riccati_test {

struct Benchmark {
    std::string name;
    bool discrete = false;
    arma::mat A, B, Q, R;
    // The solution in closed form, where the collection gives one (empty otherwise).
    arma::mat closed_form;
    // True when the equation has no stabilising solution: a solver must refuse or warn.
    bool no_stabilising = false;
    // The cross weight and the descriptor matrix of a generalized problem (empty when absent).
    arma::mat S, E;
};

// ---------------------------------------------------------------------------------------
// Quadruple-precision reference: Newton's method with the residual formed in __float128 and
// the correction (a Lyapunov or Stein equation with the closed loop) solved in double. Each
// step gains the digits the correction has, until X is exact to quadruple rounding times the
// equation's condition.
// ---------------------------------------------------------------------------------------
using quad = __float128;

struct QuadMatrix {
    arma::uword rows = 0, cols = 0;
    std::vector<quad> v;
    QuadMatrix(arma::uword r, arma::uword c) : rows(r), cols(c), v(r * c, 0) {}
    explicit QuadMatrix(const arma::mat& M) : rows(M.n_rows), cols(M.n_cols), v(M.n_elem) {
        for (arma::uword i = 0; i < M.n_elem; ++i) v[i] = M(i);
    }
    quad& operator()(arma::uword r, arma::uword c) { return v[r + c * rows]; }
    quad operator()(arma::uword r, arma::uword c) const { return v[r + c * rows]; }
    arma::mat to_double() const {
        arma::mat M(rows, cols);
        for (arma::uword i = 0; i < v.size(); ++i) M(i) = static_cast<double>(v[i]);
        return M;
    }
};

inline QuadMatrix operator*(const QuadMatrix& a, const QuadMatrix& b) {
    QuadMatrix c(a.rows, b.cols);
    for (arma::uword j = 0; j < b.cols; ++j)
        for (arma::uword k = 0; k < a.cols; ++k) {
            const quad bkj = b(k, j);
            if (bkj == 0) continue;
            for (arma::uword i = 0; i < a.rows; ++i) c(i, j) += a(i, k) * bkj;
        }
    return c;
}
inline QuadMatrix transpose(const QuadMatrix& a) {
    QuadMatrix t(a.cols, a.rows);
    for (arma::uword j = 0; j < a.cols; ++j)
        for (arma::uword i = 0; i < a.rows; ++i) t(j, i) = a(i, j);
    return t;
}
inline QuadMatrix operator+(QuadMatrix a, const QuadMatrix& b) {
    for (std::size_t i = 0; i < a.v.size(); ++i) a.v[i] += b.v[i];
    return a;
}
inline QuadMatrix operator-(QuadMatrix a, const QuadMatrix& b) {
    for (std::size_t i = 0; i < a.v.size(); ++i) a.v[i] -= b.v[i];
    return a;
}
// M^-1 Y by Gaussian elimination with partial pivoting (M small: the order of R).
inline QuadMatrix solve(QuadMatrix M, QuadMatrix Y) {
    const arma::uword n = M.rows;
    for (arma::uword k = 0; k < n; ++k) {
        arma::uword p = k;
        for (arma::uword i = k + 1; i < n; ++i)
            if (std::fabs(static_cast<double>(M(i, k))) > std::fabs(static_cast<double>(M(p, k)))) p = i;
        for (arma::uword j = 0; j < n; ++j) std::swap(M(k, j), M(p, j));
        for (arma::uword j = 0; j < Y.cols; ++j) std::swap(Y(k, j), Y(p, j));
        for (arma::uword i = k + 1; i < n; ++i) {
            const quad f = M(i, k) / M(k, k);
            for (arma::uword j = k; j < n; ++j) M(i, j) -= f * M(k, j);
            for (arma::uword j = 0; j < Y.cols; ++j) Y(i, j) -= f * Y(k, j);
        }
    }
    for (arma::uword k = n; k-- > 0;)
        for (arma::uword j = 0; j < Y.cols; ++j) {
            quad s = Y(k, j);
            for (arma::uword i = k + 1; i < n; ++i) s -= M(k, i) * Y(i, j);
            Y(k, j) = s / M(k, k);
        }
    return Y;
}

struct Reference {
    arma::mat X;          // the refined solution, rounded to double
    double residual = 0;  // its quadruple-precision residual relative to the size of its terms
    bool converged = false;
};

// Newton refinement of X0 towards the solution of the benchmark's equation.
inline Reference refine(const Benchmark& b, const arma::mat& X0) {
    const arma::uword n = b.A.n_rows;
    const QuadMatrix A(b.A), B(b.B), Q(b.Q), R(b.R), At = transpose(A), Bt = transpose(B);
    QuadMatrix X(arma::mat(0.5 * (X0 + X0.t())));
    Reference out;
    for (int step = 0; step < 12; ++step) {
        QuadMatrix Res(n, n), K(b.B.n_cols, n);
        double terms = 0;
        if (b.discrete) {
            const QuadMatrix XA = X * A, XB = X * B;
            K = solve(R + Bt * XB, Bt * XA);
            const QuadMatrix AtXA = At * XA, cross = transpose(XB) * A;
            Res = AtXA - X - transpose(cross) * K + Q;
            terms = arma::norm(AtXA.to_double(), "fro") + arma::norm(X.to_double(), "fro") + arma::norm(b.Q, "fro");
        } else {
            const QuadMatrix XA = X * A, XB = X * B;
            K = solve(R, transpose(XB));
            Res = transpose(XA) + XA - XB * K + Q;
            terms = 2 * arma::norm(XA.to_double(), "fro") + arma::norm((XB * K).to_double(), "fro") + arma::norm(b.Q, "fro");
        }
        out.residual = arma::norm(Res.to_double(), "fro") / std::max(terms, 1e-300);
        const arma::mat Ac = b.A - b.B * K.to_double();
        arma::mat D;
        if (b.discrete) {
            // Ac' D Ac - D + Res = 0 as a Lyapunov equation by the Cayley transform.
            const arma::mat I = arma::eye(n, n);
            const arma::mat plus_inv = arma::inv(Ac + I);
            const arma::mat Ab = (Ac - I) * plus_inv;
            const arma::mat Qb = 2 * plus_inv.t() * Res.to_double() * plus_inv;
            if (!arma::syl(D, arma::mat(Ab.t()), Ab, Qb)) return out;
        } else if (!arma::syl(D, arma::mat(Ac.t()), Ac, Res.to_double())) {
            return out;
        }
        D = 0.5 * (D + D.t());
        X = X + QuadMatrix(D);
        if (out.residual < 1e-30) break;
    }
    out.X = X.to_double();
    out.converged = out.residual < 1e-24 && out.X.is_finite();
    return out;
}

// Correct digits of X against the reference: -log10 of the relative Frobenius error, at most 16.
inline double correct_digits(const arma::mat& X, const arma::mat& reference) {
    if (X.is_empty() || !X.is_finite()) return 0;
    const double err = arma::norm(X - reference, "fro") / arma::norm(reference, "fro");
    return err <= 1e-16 ? 16.0 : std::max(0.0, -std::log10(err));
}

// ---------------------------------------------------------------------------------------
// The problems.
// ---------------------------------------------------------------------------------------
inline Benchmark named(std::string name, bool discrete) {
    Benchmark b;
    b.name = std::move(name);
    b.discrete = discrete;
    return b;
}

inline arma::mat column(std::initializer_list<double> values) { return arma::mat(arma::vec(values)); }

inline arma::mat one(double x) { return arma::mat(1, 1, arma::fill::value(x)); }

// Example 2.1: the unstable mode is reached through a weak input eps, X of the size 2/eps^2.
// Closed form from the equation's three scalar parts:
//   x11 = (1 + sqrt(1 + eps^2)) / eps^2, x12 = 1 / (1 + eps^2 x11), x22 = (1 - eps^2 x12^2) / 4.
inline Benchmark carex_2_1(double e, const std::string& eps_text) {
    Benchmark b = named("CAREX 2.1 (eps " + eps_text + ")", false);
    b.A = arma::mat({{1, 0}, {0, -2}});
    b.B = column({e, 0});
    b.Q = arma::mat({{1, 1}, {1, 1}});
    b.R = one(1);
    const double x11 = (1 + std::sqrt(1 + e * e)) / (e * e), x12 = 1 / (1 + e * e * x11);
    const double x22 = (1 - e * e * x12 * x12) / 4;
    b.closed_form = arma::mat({{x11, x12}, {x12, x22}});
    return b;
}

// Example 2.2: R = [1 + eps, 1; 1, 1], singular as eps goes to 0.
inline Benchmark carex_2_2(double e, const std::string& eps_text) {
    Benchmark b = named("CAREX 2.2 (eps " + eps_text + ")", false);
    b.A = arma::mat({{-0.1, 0}, {0, -0.02}});
    b.B = arma::mat({{0.1, 0}, {0.001, 0.01}});
    const arma::mat C = arma::mat({{10, 100}});
    b.Q = C.t() * C;
    b.R = arma::mat({{1 + e, 1}, {1, 1}});
    return b;
}

// Continuous-time collection.
inline std::vector<Benchmark> continuous_collection() {
    std::vector<Benchmark> out;
    {
        // Example 1.1: a double integrator.
        Benchmark b = named("CAREX 1.1", false);
        b.A = arma::mat({{0, 1}, {0, 0}});
        b.B = column({0, 1});
        b.Q = arma::mat({{1, 0}, {0, 2}});
        b.R = one(1);
        b.closed_form = arma::mat({{2, 1}, {1, 2}});
        out.push_back(b);
    }
    {
        // Example 1.2: an uncontrollable and unobservable mode; X = (1 + sqrt 2) Q.
        Benchmark b = named("CAREX 1.2", false);
        b.A = arma::mat({{4, 3}, {-4.5, -3.5}});
        b.B = column({1, -1});
        b.Q = arma::mat({{9, 6}, {6, 4}});
        b.R = one(1);
        b.closed_form = (1 + std::sqrt(2.0)) * b.Q;
        out.push_back(b);
    }
    // Example 2.1 at eps = 1e-6.
    out.push_back(carex_2_1(1e-6, "1e-6"));
    // Example 2.1 towards the end of its range (eps -> 0): X of the size 2e16.
    out.push_back(carex_2_1(1e-8, "1e-8"));
    for (const double e : {1e6, 1e8}) {
        // Example 2.3: x1' = eps x2, x2' = u, Q = I. The equation's three scalar parts give
        //   x12 = 1, x22 = sqrt(1 + 2 eps), x11 = x22 / eps:
        // the entries of X drift apart as eps grows (eps -> infinity is the hard end).
        Benchmark b = named(e == 1e6 ? "CAREX 2.3 (eps 1e6)" : "CAREX 2.3 (eps 1e8)", false);
        b.A = arma::mat({{0, e}, {0, 0}});
        b.B = column({0, 1});
        b.Q = arma::eye(2, 2);
        b.R = one(1);
        const double x22 = std::sqrt(1 + 2 * e);
        b.closed_form = arma::mat({{x22 / e, 1}, {1, x22}});
        out.push_back(b);
    }
    // Example 2.2 with eps = 1e-8: R nearly singular.
    out.push_back(carex_2_2(1e-8, "1e-8"));
    // Example 2.2 at eps = 1e-6.
    out.push_back(carex_2_2(1e-6, "1e-6"));
    {
        // Of the kind of example 2.7 at eps = 1e6: two rotations, one damped and one unstable by
        // eps, driven through one input whose weight makes B R^-1 B' of the size 1e12 while A is
        // of the size 1e6. The Hamiltonian's blocks are six orders apart; the extended pencil
        // never forms R^-1.
        const double e = 1e6;
        Benchmark b = named("order 4, |A| 1e6, |B R^-1 B'| 1e12", false);
        b.A = arma::mat({{-e, 1, 0, 0}, {-1, -e, 0, 0}, {0, 0, e, 1}, {0, 0, -1, e}});
        b.B = arma::ones(4, 1);
        b.Q = arma::ones(4, 4);
        b.R = one(4e-12);
        out.push_back(b);
    }
    for (const arma::uword N : {20u, 50u}) {
        // Laub's string of high-speed vehicles (example 3.1), 20 vehicles and a longer string:
        // velocities at the odd states, distances between neighbours at the even ones, each
        // vehicle driven by its own force; distances weighted by 10.
        const arma::uword n = 2 * N - 1;
        Benchmark b = named("CAREX 3.1 (" + std::to_string(N) + " vehicles)", false);
        b.A.zeros(n, n);
        b.B.zeros(n, N);
        b.Q.zeros(n, n);
        for (arma::uword k = 0; k < N; ++k) {
            b.A(2 * k, 2 * k) = -1;
            b.B(2 * k, k) = 1;
            if (k + 1 < N) {
                b.A(2 * k + 1, 2 * k) = 1;
                b.A(2 * k + 1, 2 * k + 2) = -1;
                b.Q(2 * k + 1, 2 * k + 1) = 10;
            }
        }
        b.R = arma::eye(N, N);
        out.push_back(b);
    }
    {
        // An n-fold integrator with the first state weighted (x^(n) = u, q = x1^2): the closed
        // loop's poles are the left half-plane roots of s^2n = (-1)^(n+1) (the Butterworth
        // pattern), and X spans many orders of magnitude as n grows.
        const arma::uword n = 8;
        Benchmark b = named("integrator chain (n 8)", false);
        b.A.zeros(n, n);
        for (arma::uword i = 0; i + 1 < n; ++i) b.A(i, i + 1) = 1;
        b.B.zeros(n, 1);
        b.B(n - 1, 0) = 1;
        b.Q.zeros(n, n);
        b.Q(0, 0) = 1;
        b.R = one(1);
        out.push_back(b);
    }
    {
        // A lightly damped pair of modes written in a state whose units differ by twelve orders
        // of magnitude: the Hamiltonian's input block is 1e12 times its state block's size.
        // Balancing undoes exactly such a scaling.
        Benchmark b = named("scaled oscillators", false);
        const arma::mat A0 = arma::mat({{0, 1, 0, 0}, {-4, -0.02, 1, 0}, {0, 0, 0, 1}, {1, 0, -9, -0.03}});
        const arma::mat B0 = column({0, 1, 0, 0.5});
        const arma::vec d = {1e-6, 1e-3, 1e3, 1e6};
        b.A = arma::diagmat(1 / d) * A0 * arma::diagmat(d);
        b.B = arma::diagmat(1 / d) * B0;
        b.Q = arma::diagmat(d) * arma::eye(4, 4) * arma::diagmat(d);
        b.R = one(1);
        out.push_back(b);
    }
    // Example 2.2 towards the end of its range (eps -> 0): R singular to within 1e-12.
    out.push_back(carex_2_2(1e-12, "1e-12"));
    {
        // Example 2.5 at eps = 1e-6: X = [2 1; 1 1] for every eps, the closed loop
        // [-eps -1; 1 -eps] a rotation damped by eps, which reaches the axis at eps = 0. The
        // data rounded to double move X by about 1e-11 (the condition is of the order 1/eps),
        // so the reference is refined from the answer rather than taken from the closed form.
        const double e = 1e-6;
        Benchmark b = named("CAREX 2.5 (eps 1e-6)", false);
        b.A = arma::mat({{3 - e, 1}, {4, 2 - e}});
        b.B = column({1, 1});
        b.Q = arma::mat({{4 * e - 11, 2 * e - 5}, {2 * e - 5, 2 * e - 2}});
        b.R = one(1);
        out.push_back(b);
    }
    {
        // Example 2.5 at eps = 0: the closed loop of the only candidate lies on the imaginary
        // axis; there is no stabilising solution.
        Benchmark b = named("CAREX 2.5 (eps 0)", false);
        b.A = arma::mat({{3, 1}, {4, 2}});
        b.B = column({1, 1});
        b.Q = arma::mat({{-11, -5}, {-5, -2}});
        b.R = one(1);
        b.no_stabilising = true;
        out.push_back(b);
    }
    return out;
}

// Discrete-time collection.
inline std::vector<Benchmark> discrete_collection() {
    std::vector<Benchmark> out;
    {
        // Example 1.1 (the data of CAREX 1.2 in discrete time).
        Benchmark b = named("DAREX 1.1", true);
        b.A = arma::mat({{4, 3}, {-4.5, -3.5}});
        b.B = column({1, -1});
        b.Q = arma::mat({{9, 6}, {6, 4}});
        b.R = one(1);
        out.push_back(b);
    }
    {
        // Example 1.2.
        Benchmark b = named("DAREX 1.2", true);
        b.A = arma::mat({{0.9512, 0}, {0, 0.9048}});
        b.B = arma::mat({{4.877, 4.877}, {-1.1895, 3.569}});
        b.Q = arma::mat({{0.005, 0}, {0, 0.02}});
        b.R = arma::mat({{1.0 / 3, 0}, {0, 3}});
        out.push_back(b);
    }
    {
        // Example 1.3: R = 0.
        Benchmark b = named("DAREX 1.3 (R = 0)", true);
        b.A = arma::mat({{2, -1}, {1, 0}});
        b.B = column({1, 0});
        b.Q = arma::mat({{0, 0}, {0, 1}});
        b.R = one(0);
        out.push_back(b);
    }
    {
        // Example 1.5: R = 0 with a rank-one weight.
        Benchmark b = named("DAREX 1.5 (R = 0)", true);
        b.A = arma::mat({{0, 1}, {0, 0}});
        b.B = column({0, 1});
        b.Q = arma::mat({{1, 2}, {2, 4}});
        b.R = one(0);
        out.push_back(b);
    }
    {
        // The scaled oscillators sampled at 0.1 s (zero-order hold).
        const arma::mat A0 = arma::mat({{0, 1, 0, 0}, {-4, -0.02, 1, 0}, {0, 0, 0, 1}, {1, 0, -9, -0.03}});
        const arma::mat B0 = column({0, 1, 0, 0.5});
        arma::mat aug(5, 5, arma::fill::zeros);
        aug.submat(0, 0, 3, 3) = 0.1 * A0;
        aug.submat(0, 4, 3, 4) = 0.1 * B0;
        const arma::mat e = arma::expmat(aug);
        const arma::vec d = {1e-6, 1e-3, 1e3, 1e6};
        Benchmark b = named("scaled oscillators, sampled", true);
        b.A = arma::diagmat(1 / d) * e.submat(0, 0, 3, 3) * arma::diagmat(d);
        b.B = arma::diagmat(1 / d) * e.submat(0, 4, 3, 4);
        b.Q = arma::diagmat(d % d);
        b.R = one(1);
        out.push_back(b);
    }
    {
        // An undamped, unreached oscillator sampled exactly: its eigenvalues stay on the unit
        // circle whatever the gain, so there is no stabilising solution.
        Benchmark b = named("unreached rotation", true);
        const double c = std::cos(0.3), s = std::sin(0.3);
        b.A = arma::mat({{0.5, 0, 0}, {0, c, s}, {0, -s, c}});
        b.B = column({1, 0, 0});
        b.Q = arma::eye(3, 3);
        b.R = one(1);
        b.no_stabilising = true;
        out.push_back(b);
    }
    return out;
}

// A random system of order n with `unstable` unstable modes (fixed seed), weights I: the
// kind of problem on which the doubling must prove itself against the Schur methods.
inline Benchmark random_system(arma::uword n, arma::uword unstable, bool discrete, unsigned seed = 7) {
    arma::arma_rng::set_seed(seed);
    Benchmark b = named((discrete ? "random discrete (n " : "random continuous (n ") + std::to_string(n) + ")", discrete);
    const arma::mat V = arma::orth(arma::mat(n, n, arma::fill::randn));
    arma::vec lambda = discrete ? arma::vec(0.2 + 0.75 * arma::randu<arma::vec>(n)) : arma::vec(-0.1 - 2 * arma::randu<arma::vec>(n));
    for (arma::uword i = 0; i < unstable; ++i) lambda(i) = discrete ? 1.05 + 0.1 * i : 0.05 + 0.1 * i;
    // Departure from normality of order one: the Schur vectors stay well conditioned.
    arma::mat T = arma::diagmat(lambda) + arma::trimatu(arma::mat(n, n, arma::fill::randn), 1) / std::sqrt(double(n));
    b.A = V * T * V.t();
    b.B = arma::randn(n, 3);
    b.Q = arma::eye(n, n);
    b.R = arma::eye(3, 3);
    return b;
}

// ---------------------------------------------------------------------------------------
// The collections' published data, one folder a problem (data/README.md): folders whose names
// start with "d" or "gd" are discrete. Sorted by name.
// ---------------------------------------------------------------------------------------
inline std::vector<Benchmark> published_collection(const std::filesystem::path& root) {
    std::vector<std::filesystem::path> folders;
    for (const auto& entry : std::filesystem::directory_iterator(root))
        if (entry.is_directory()) folders.push_back(entry.path());
    std::sort(folders.begin(), folders.end());
    std::vector<Benchmark> all;
    for (const auto& folder : folders) {
        const std::string name = folder.filename().string();
        Benchmark b = named(name, name.rfind("dare", 0) == 0 || name.rfind("gdare", 0) == 0);
        const auto matrix = [&](const char* file) {
            arma::mat M;
            const std::filesystem::path path = folder / file;
            if (std::filesystem::exists(path) && !M.load(path.string(), arma::raw_ascii)) M.reset();
            return M;
        };
        b.A = matrix("A.txt");
        b.B = matrix("B.txt");
        b.Q = matrix("Q.txt");
        b.R = matrix("R.txt");
        b.S = matrix("S.txt");
        b.E = matrix("E.txt");
        b.no_stabilising = name == "carex_11" || name == "care_no_stabilising";
        all.push_back(std::move(b));
    }
    return all;
}

}  // namespace riccati_test
