#include "engine/response.hpp"

#include "engine/exponential.hpp"

#include "platform/core/blas_threads.hpp"
#include "platform/core/errors.hpp"
#include "platform/core/lapack.hpp"
#include "riccati/riccati.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <future>
#include <vector>

namespace engine {
namespace {

// The hot products carry a clone for AVX2 units beside the baseline one, picked once when the
// program loads; elsewhere they are compiled once for the target (and under the thread
// sanitizer, whose run-time is not ready when the loader picks the clone).
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
#define ZELK_WIDE_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define ZELK_WIDE_CLONES
#endif

// y[r] += a[0] x[0][r] + ... + a[T-1] x[T-1][r] for r < length, the terms added left to
// right: one pass over y for T terms. Inlined for the same reason as add_combination.
template <arma::uword T>
[[gnu::always_inline]] inline void add_terms(arma::uword length, const double* a, const double* const* x, double* __restrict y) {
    for (arma::uword r = 0; r < length; ++r) {
        double sum = y[r];
        for (arma::uword t = 0; t < T; ++t) sum += a[t] * x[t][r];
        y[r] = sum;
    }
}

// y[r] += sum over t < terms of coef(t) * column(t)[r], the terms added in ascending t, as one
// update per term would add them, but four terms per pass over y. Always inlined, so that
// each clone of the products built on it gets its own compiled kernel.
template <class Coef, class Column>
[[gnu::always_inline]] inline void add_combination(arma::uword length, arma::uword terms, Coef coef, Column column, double* y) {
    constexpr arma::uword most = 4;
    for (arma::uword k = 0; k < terms; k += most) {
        const arma::uword count = std::min(most, terms - k);
        double a[most];
        const double* x[most];
        for (arma::uword t = 0; t < count; ++t) {
            a[t] = coef(k + t);
            x[t] = column(k + t);
        }
        switch (count) {
            case 4: add_terms<4>(length, a, x, y); break;
            case 3: add_terms<3>(length, a, x, y); break;
            case 2: add_terms<2>(length, a, x, y); break;
            default: add_terms<1>(length, a, x, y); break;
        }
    }
}

// y := alpha*A*x + beta*y on raw column memory: no temporaries. Small matrices (the modal
// state, the gains, the transition matrices of low buildings) are done in place; BLAS only
// pays off, and only spawns its threads, on the large conventional transition matrices.
constexpr arma::uword small_product = 4096;

ZELK_WIDE_CLONES
void gemv(const arma::mat& A, const double* x, double* y, double alpha, double beta) {
    const arma::uword rows = A.n_rows, cols = A.n_cols;
    if (rows * cols < small_product) {
        if (beta == 0.0) std::fill(y, y + rows, 0.0);
        else if (beta != 1.0) for (arma::uword r = 0; r < rows; ++r) y[r] *= beta;
        add_combination(
            rows, cols, [&](arma::uword k) { return alpha * x[k]; }, [&](arma::uword k) { return A.colptr(k); }, y);
        return;
    }
    namespace lapack = platform::lapack;
    const lapack::integer m = static_cast<lapack::integer>(rows);
    const lapack::integer n = static_cast<lapack::integer>(cols);
    const lapack::integer one = 1;
    lapack::call(lapack::fortran::dgemv_, "N", &m, &n, &alpha, A.memptr(), &m, x, &one, &beta, y, &one, 1);
}

void axpy(arma::uword length, double a, const double* x, double* y) {
    if (a == 0.0) return;
    for (arma::uword r = 0; r < length; ++r) y[r] += a * x[r];
}

// Time columns per block: enough to amortise the work done per node and block (a tall
// building with many dampers otherwise spends most of it in setting up short combinations),
// few enough that the two blocks kept (displacements and velocities of every node, a few
// megabytes at most) stay in the last-level cache. The blocks are walked node by node, a few
// neighbouring columns at a time, so they need not fit the inner caches.
arma::uword block_columns(arma::uword n) { return std::clamp<arma::uword>(524288 / std::max<arma::uword>(n, 1), 8, 256); }

// Below this many node-columns a second thread costs about what it saves.
constexpr arma::uword two_thread_work = 65536;

}  // namespace

Discrete discretise_conventional(const arma::mat& A, const arma::mat& B, const arma::vec& E, const arma::vec& Ffd,
                                 double dt) {
    const arma::uword S = A.n_rows;
    const arma::uword nf = B.n_cols;
    const arma::uword order = S + nf + 2;
    arma::mat aug(order, order, arma::fill::zeros);
    aug.submat(0, 0, S - 1, S - 1) = A * dt;
    if (nf > 0) aug.submat(0, S, S - 1, S + nf - 1) = B * dt;
    aug.col(S + nf).head(S) = E * dt;
    aug.col(S + nf + 1).head(S) = Ffd * dt;
    // Displacements and velocities differ in size by the frequencies, which makes the norm of
    // A dt large (hundreds for a tall building) and costs the exponential many squarings. The
    // exponential of the balanced matrix D^-1 aug D, scaled back, is the same matrix with a
    // norm of a few units: fewer squarings, less rounding. D holds powers of two.
    const arma::vec scale = riccati::balancing_scale(aug);
    aug.each_col() /= scale;
    aug.each_row() %= scale.t();
    // The input columns (whose rows are zero) can be scaled freely: the exponential of
    // [A, W; 0, 0] is [Phi, Psi W; 0, I], linear in W. The ground acceleration's column, -dt in
    // every velocity row, has a 1-norm that grows with the storeys (20 at 999 storeys against 3.4
    // for the balanced A) and would set the squarings; each input column is brought down by a
    // power of two to the norm of the balanced A, and its part of the result scaled back.
    const double state_norm = arma::norm(aug.submat(0, 0, S - 1, S - 1), 1);
    arma::vec input_scale(order - S, arma::fill::ones);
    for (arma::uword j = S; j < order && state_norm > 0; ++j) {
        const double column = arma::norm(aug.col(j), 1);
        if (column > state_norm) {
            input_scale(j - S) = std::ldexp(1.0, -static_cast<int>(std::ceil(std::log2(column / state_norm))));
            aug.col(j) *= input_scale(j - S);
        }
    }
    arma::mat ex;
    if (!exponential(ex, aug)) {
        throw platform::NumericError("discretisation: the matrix exponential of the state matrix failed");
    }
    for (arma::uword j = S; j < order; ++j) ex.submat(0, j, S - 1, j) /= input_scale(j - S);
    ex.each_col() %= scale;
    ex.each_row() /= scale.t();
    Discrete d;
    d.Phi = ex.submat(0, 0, S - 1, S - 1);
    d.Gamma = nf > 0 ? arma::mat(ex.submat(0, S, S - 1, S + nf - 1)) : arma::mat(S, 0);
    d.Gamma_g = ex.col(S + nf).head(S);
    d.Gamma_f = ex.col(S + nf + 1).head(S);
    return d;
}

Discrete discretise_modal(const ModeTable& modes, const ModalSpace& q, const arma::vec& fd, double dt) {
    const arma::uword N = modes.N;
    arma::cx_vec z(N), w(N);
    for (arma::uword i = 0; i < N; ++i) {
        const std::complex<double> lambda = modes.lambda(i);
        z(i) = std::exp(lambda * dt);
        // (exp(lambda dt) - 1)/lambda loses digits when |lambda dt| is tiny: use the series.
        const std::complex<double> x = lambda * dt;
        w(i) = std::abs(x) < 1e-5 ? dt * (1.0 + x / 2.0 + x * x / 6.0) : (z(i) - 1.0) / lambda;
    }
    Discrete d;
    d.z = z;
    const arma::mat zr = arma::diagmat(arma::real(z));
    const arma::mat zi = arma::diagmat(arma::imag(z));
    d.Phi = arma::join_cols(arma::join_rows(zr, -zi), arma::join_rows(zi, zr));
    d.Gamma = stack_real_imag(arma::diagmat(w) * q.Bm);
    d.Gamma_g = stack_real_imag(w % q.Em);
    d.Gamma_f = fd.is_empty() ? arma::vec(2 * N, arma::fill::zeros) : stack_real_imag(w % (q.psi * fd));
    return d;
}

namespace {

// A force at or beyond the limit is set to the limit, with its sign.
void saturate(double* u, arma::uword nf, double Fmax) {
    for (arma::uword j = 0; j < nf; ++j) {
        if (std::abs(u[j]) >= Fmax) u[j] = (u[j] > 0 ? 1.0 : (u[j] < 0 ? -1.0 : 0.0)) * Fmax;
    }
}

// Steps taken together by the conventional loop: none for small state matrices, which stay in
// cache and gain nothing; otherwise 32 (a power of two: Phi^b takes log2(b) products). Each
// block reads the transition matrix once, so wider blocks save reading it at the cost of one
// more product for Phi^b: wider blocks pay off on the tallest buildings, are alike at a few
// hundred storeys, and single steps are much slower (bench_engine measures the loop).
arma::uword block_steps(arma::uword S, arma::uword steps) {
    constexpr arma::uword b = 32;
    return S >= 160 && steps >= 4 * b ? b : 0;
}

// The conventional loop from step b on, b steps at a time. With
//   s(k+1) = Phi s(k) + g(k),   g(k) = Gamma u(k) + Gamma_g a(k) + Gamma_f p(k),
// the b states after the column c follow from the b states before it:
//   s(c+r) = Phi^b s(c+r-b) + sum over q < b of Phi^q g(c+r-1-q),   r = 1..b,
// two matrix products per block instead of b matrix-vector products, each of which reads the
// whole transition matrix. The forces of the block depend on its own states: with the part
// of the states that the known inputs give, y = Gv s, each force is
//   u(j) = -(y(j-delay) + sum over q of Gv Phi^q Gamma u(j-delay-1-q))   (then saturated),
// where the sum runs over the forces of the block before step j-delay; their share of the
// states is added last.
// Cost per step 2S^2 + O(S b (inputs)), at the speed of matrix products; once per loop
// log2(b) products of order S for Phi^b.
void blocked_loop(const Discrete& d, const TimeLoopInputs& in, const arma::mat& Gv, arma::uword b, History& h) {
    const arma::uword S = d.Phi.n_rows, nst = S / 2, steps = in.numsteps;
    const arma::uword nf = in.control_active ? in.nf : 0;
    arma::mat Phi_b = d.Phi;
    for (arma::uword k = 1; k < b; k *= 2) Phi_b = Phi_b * Phi_b;

    // Input columns in the order of the rows of the input history built below.
    const bool quake = in.a_c != nullptr, harmonic = in.harmonic != nullptr;
    arma::mat inputs(S, nf + (quake ? 1 : 0) + (harmonic ? 1 : 0));
    if (nf > 0) inputs.cols(0, nf - 1) = d.Gamma;
    if (quake) inputs.col(nf) = d.Gamma_g;
    if (harmonic) inputs.col(inputs.n_cols - 1) = d.Gamma_f;
    const arma::uword w = inputs.n_cols;
    // Column block q of K is Phi^q times the input columns.
    arma::mat K(S, w * b);
    if (w > 0) {
        K.cols(0, w - 1) = inputs;
        for (arma::uword q = 1; q < b; ++q) K.cols(q * w, q * w + w - 1) = d.Phi * K.cols((q - 1) * w, q * w - 1);
    }
    // M.slice(q) = Gv Phi^q Gamma: how a force moves the fed-back velocities q steps on; Kc the
    // columns Phi^q Gamma of K.
    arma::cube M(nf, nf, b);
    arma::mat Kc(S, nf * b);
    for (arma::uword q = 0; q < b && nf > 0; ++q) {
        Kc.cols(q * nf, q * nf + nf - 1) = K.cols(q * w, q * w + nf - 1);
        M.slice(q) = Gv * K.submat(nst, q * w, S - 1, q * w + nf - 1);
    }

    // The input of step j, one row per input column.
    const auto input = [&](arma::uword j, arma::uword k) {
        if (k < nf) return h.u(k, j);
        if (quake && k == nf) return (*in.a_c)(j);
        return h.p(j);
    };
    arma::mat T(w * b, b), Tu(nf * b, b), Y;
    for (arma::uword c = b; c < steps; c += b) {
        const arma::uword bb = std::min(b, steps - c);
        auto out = h.s.cols(c + 1, c + bb);
        out = Phi_b * h.s.cols(c + 1 - b, c + bb - b);
        if (w > 0) {
            // Inputs c+r-1-q for r = 1..bb; the forces of this block are not known yet.
            T.set_size(w * b, bb);
            for (arma::uword r = 0; r < bb; ++r)
                for (arma::uword q = 0; q < b; ++q) {
                    const arma::uword j = c + r - q;
                    for (arma::uword k = 0; k < w; ++k) T(q * w + k, r) = (k < nf && j >= c) ? 0.0 : input(j, k);
                }
            out += K * T;
        }
        if (nf == 0) continue;
        Y = Gv * out.rows(nst, S - 1);
        for (arma::uword r = 0; r < bb; ++r) {
            const arma::uword j = c + r;
            double* u = h.u.colptr(j);
            if (j >= in.delay) {
                const arma::uword from = j - in.delay;
                if (from <= c) {
                    gemv(Gv, h.s.colptr(from) + nst, u, -1.0, 0.0);
                } else {
                    const arma::uword at = from - c;  // state s(c + at), at = 1..bb
                    for (arma::uword f = 0; f < nf; ++f) u[f] = -Y(f, at - 1);
                    for (arma::uword q = 0; q < at; ++q) gemv(M.slice(q), h.u.colptr(c + at - 1 - q), u, -1.0, 1.0);
                }
            }
            saturate(u, nf, in.Fmax);
        }
        Tu.zeros(nf * b, bb);
        for (arma::uword r = 0; r < bb; ++r)
            for (arma::uword q = 0; q <= r; ++q)
                for (arma::uword f = 0; f < nf; ++f) Tu(q * nf + f, r) = h.u(f, c + r - q);
        out += Kc * Tu;
    }
}

// The modal loop's pieces, taken apart once: the rotation per mode, the gain's columns over the
// fed-back half, the input columns, and the load per step.
struct ModalSteps {
    arma::uword N = 0, nf = 0, steps = 0, delay = 0;
    double Fmax = 0;
    const double *re = nullptr, *im = nullptr;  // z = re + i im per mode
    const double* gv = nullptr;                 // nf-by-N
    const double* gamma = nullptr;              // 2N-by-nf
    const double *ground = nullptr, *force = nullptr;
    const double *a_c = nullptr, *p = nullptr;  // per step, when the load acts
};

// The steps of the modal loop with `NF` forces (0: the count at run time). The state holds the
// real parts of the modal coordinates over their imaginary parts; each step turns every mode's
// pair by z = exp(lambda dt) and adds the inputs. The forces are summed in registers from the
// fed-back half, then each entry of the next state is formed in one place. Every value is
// formed with the same operations in the same order as the general loop's products form it
// (the forces column by column of the gain from zero; the rotation, then each force in turn,
// the ground term, the harmonic term), so the results are the same to the last bit.
template <arma::uword NF>
[[gnu::always_inline]] inline void modal_steps(const ModalSteps& m, double* __restrict s, double* __restrict u_history) {
    const arma::uword N = m.N, S = 2 * N, nf = NF > 0 ? NF : m.nf;
    constexpr arma::uword held = NF > 0 ? NF : 1;
    double held_u[held];
    std::vector<double> runtime_u(NF > 0 ? 0 : nf);
    double* u = NF > 0 ? held_u : runtime_u.data();
    for (arma::uword i = 0; i < m.steps; ++i) {
        const double* si = s + i * S;
        double* sn = s + (i + 1) * S;
        if (nf > 0) {
            for (arma::uword f = 0; f < nf; ++f) u[f] = 0.0;
            if (i >= m.delay) {
                const double* fed = s + (i - m.delay) * S + N;
                for (arma::uword k = 0; k < N; ++k) {
                    const double a = -fed[k];
                    const double* g = m.gv + k * nf;
                    for (arma::uword f = 0; f < nf; ++f) u[f] += a * g[f];
                }
            }
            saturate(u, nf, m.Fmax);
            std::copy(u, u + nf, u_history + i * nf);
        }
        const double a = m.a_c != nullptr ? m.a_c[i] : 0.0;
        const double q = m.p != nullptr ? m.p[i] : 0.0;
        for (arma::uword k = 0; k < N; ++k) {
            const double r = si[k], c = si[N + k];
            double lower = m.re[k] * r - m.im[k] * c;
            double upper = m.im[k] * r + m.re[k] * c;
            for (arma::uword f = 0; f < nf; ++f) {
                lower += u[f] * m.gamma[f * S + k];
                upper += u[f] * m.gamma[f * S + N + k];
            }
            if (a != 0.0) {
                lower += a * m.ground[k];
                upper += a * m.ground[N + k];
            }
            if (q != 0.0) {
                lower += q * m.force[k];
                upper += q * m.force[N + k];
            }
            sn[k] = lower;
            sn[N + k] = upper;
        }
    }
}

// The steps of the modal loop for `N` modes and `NF` forces known when compiled: the state of
// the step and the forces stay in registers, and only the history is written. Every value is
// formed as in modal_steps.
template <arma::uword N, arma::uword NF>
[[gnu::always_inline]] inline void fixed_modal_steps(const ModalSteps& m, double* __restrict s, double* __restrict u_history) {
    constexpr arma::uword S = 2 * N;
    constexpr arma::uword G = NF > 0 ? NF : 1;
    double re[N], im[N], gv[N * G], gamma[S * G], ground[S], force[S], x[S];
    for (arma::uword k = 0; k < N; ++k) {
        re[k] = m.re[k];
        im[k] = m.im[k];
    }
    for (arma::uword k = 0; k < N * NF; ++k) gv[k] = m.gv[k];
    for (arma::uword k = 0; k < S * NF; ++k) gamma[k] = m.gamma[k];
    for (arma::uword k = 0; k < S; ++k) {
        ground[k] = m.ground[k];
        force[k] = m.force[k];
        x[k] = s[k];
    }
    for (arma::uword i = 0; i < m.steps; ++i) {
        double u[G];
        if constexpr (NF > 0) {
            for (arma::uword f = 0; f < NF; ++f) u[f] = 0.0;
            if (i >= m.delay) {
                double fed[N];
                const double* past = s + (i - m.delay) * S + N;
                for (arma::uword k = 0; k < N; ++k) fed[k] = m.delay == 0 ? x[N + k] : past[k];
                for (arma::uword k = 0; k < N; ++k) {
                    const double a = -fed[k];
                    for (arma::uword f = 0; f < NF; ++f) u[f] += a * gv[k * NF + f];
                }
            }
            saturate(u, NF, m.Fmax);
            for (arma::uword f = 0; f < NF; ++f) u_history[i * NF + f] = u[f];
        }
        const double a = m.a_c != nullptr ? m.a_c[i] : 0.0;
        const double q = m.p != nullptr ? m.p[i] : 0.0;
        double next[S];
        for (arma::uword k = 0; k < N; ++k) {
            double lower = re[k] * x[k] - im[k] * x[N + k];
            double upper = im[k] * x[k] + re[k] * x[N + k];
            for (arma::uword f = 0; f < NF; ++f) {
                lower += u[f] * gamma[f * S + k];
                upper += u[f] * gamma[f * S + N + k];
            }
            next[k] = lower;
            next[N + k] = upper;
        }
        if (a != 0.0)
            for (arma::uword k = 0; k < S; ++k) next[k] += a * ground[k];
        if (q != 0.0)
            for (arma::uword k = 0; k < S; ++k) next[k] += q * force[k];
        double* sn = s + (i + 1) * S;
        for (arma::uword k = 0; k < S; ++k) {
            sn[k] = next[k];
            x[k] = next[k];
        }
    }
}

// The steps with the forces `NF`, fixed for the common mode counts.
template <arma::uword NF>
[[gnu::always_inline]] inline void fixed_modal_loop(const ModalSteps& m, double* s, double* u) {
    switch (m.N) {
        case 1: fixed_modal_steps<1, NF>(m, s, u); break;
        case 2: fixed_modal_steps<2, NF>(m, s, u); break;
        case 3: fixed_modal_steps<3, NF>(m, s, u); break;
        case 4: fixed_modal_steps<4, NF>(m, s, u); break;
        case 5: fixed_modal_steps<5, NF>(m, s, u); break;
        case 6: fixed_modal_steps<6, NF>(m, s, u); break;
        default: modal_steps<NF>(m, s, u); break;
    }
}

// The modal loop. Gains and input matrices too large for the small products (many modes) take
// the general products, as the conventional loop does.
void modal_loop(const Discrete& d, const TimeLoopInputs& in, const arma::mat& Gv, History& h) {
    const arma::uword S = d.Phi.n_rows, N = S / 2;
    const arma::vec zr = arma::real(d.z), zi = arma::imag(d.z);
    ModalSteps m;
    m.N = N;
    m.nf = in.control_active ? in.nf : 0;
    m.steps = in.numsteps;
    m.delay = in.delay;
    m.Fmax = in.Fmax;
    m.re = zr.memptr();
    m.im = zi.memptr();
    m.gv = Gv.memptr();
    m.gamma = d.Gamma.memptr();
    m.ground = d.Gamma_g.memptr();
    m.force = d.Gamma_f.memptr();
    m.a_c = in.a_c != nullptr ? in.a_c->memptr() : nullptr;
    m.p = in.harmonic != nullptr ? h.p.memptr() : nullptr;
    if (m.nf > 0 && (Gv.n_elem >= small_product || d.Gamma.n_elem >= small_product)) {
        for (arma::uword i = 0; i < m.steps; ++i) {
            const double* si = h.s.colptr(i);
            double* sn = h.s.colptr(i + 1);
            double* u = h.u.colptr(i);
            if (i >= m.delay) gemv(Gv, h.s.colptr(i - m.delay) + N, u, -1.0, 0.0);
            saturate(u, m.nf, m.Fmax);
            for (arma::uword k = 0; k < N; ++k) {
                const double r = si[k], c = si[N + k];
                sn[k] = m.re[k] * r - m.im[k] * c;
                sn[N + k] = m.im[k] * r + m.re[k] * c;
            }
            gemv(d.Gamma, u, sn, 1.0, 1.0);
            if (m.a_c != nullptr) axpy(S, m.a_c[i], m.ground, sn);
            if (m.p != nullptr) axpy(S, m.p[i], m.force, sn);
        }
        return;
    }
    double* s = h.s.memptr();
    double* u = h.u.memptr();
    switch (m.nf) {
        case 0: fixed_modal_loop<0>(m, s, u); break;
        case 1: fixed_modal_loop<1>(m, s, u); break;
        case 2: fixed_modal_loop<2>(m, s, u); break;
        case 3: fixed_modal_loop<3>(m, s, u); break;
        case 4: fixed_modal_loop<4>(m, s, u); break;
        default: modal_steps<0>(m, s, u); break;
    }
}

}  // namespace

History time_loop(const Discrete& d, const TimeLoopInputs& in) {
    const arma::uword S = d.Phi.n_rows;
    const arma::uword nst = S / 2;
    const arma::uword steps = in.numsteps;
    const arma::uword nf = in.control ? in.nf : 0;
    History h;
    h.t = arma::regspace<arma::rowvec>(0, static_cast<double>(steps)) * in.dtime;
    h.s.set_size(S, steps + 1);
    h.s.col(0) = in.s0;
    h.u.zeros(nf, steps);
    if (in.harmonic != nullptr) {
        h.p.zeros(steps + 1);
        for (arma::uword i = 0; i < steps; ++i) h.p(i) = (*in.harmonic)(h.t(i));
    }
    // Only the second half of the state is fed back.
    const arma::mat Gv = in.control_active ? arma::mat(in.G.cols(nst, S - 1)) : arma::mat();
    if (!d.z.is_empty()) {
        modal_loop(d, in, Gv, h);
        return h;
    }
    const arma::uword b = block_steps(S, steps);

    for (arma::uword i = 0; i < (b > 0 ? b : steps); ++i) {
        const double* si = h.s.colptr(i);
        double* sn = h.s.colptr(i + 1);
        double* ui = nf > 0 ? h.u.colptr(i) : nullptr;
        if (in.control_active) {
            if (i >= in.delay) gemv(Gv, h.s.colptr(i - in.delay) + nst, ui, -1.0, 0.0);
            saturate(ui, nf, in.Fmax);
        }
        gemv(d.Phi, si, sn, 1.0, 0.0);
        if (in.control_active) gemv(d.Gamma, ui, sn, 1.0, 1.0);
        if (in.a_c != nullptr) axpy(S, (*in.a_c)(i), d.Gamma_g.memptr(), sn);
        if (in.harmonic != nullptr) axpy(S, h.p(i), d.Gamma_f.memptr(), sn);
    }
    if (b > 0) blocked_loop(d, in, Gv, b, h);
    return h;
}

ResponseMaps response_maps(const ModeTable* modes, const arma::vec& fd, const arma::sp_mat& BL, bool modal) {
    ResponseMaps maps;
    maps.modal = modal;
    maps.fd = fd;
    maps.BL = BL;
    if (modal) {
        const arma::mat Pr = arma::real(modes->Phi);
        const arma::mat Pi = arma::imag(modes->Phi);
        const arma::rowvec& lr = modes->re;
        const arma::rowvec& li = modes->im;
        maps.Cx = arma::join_rows(Pr, -Pi);
        maps.Cv = arma::join_rows(Pr.each_row() % lr - Pi.each_row() % li, -(Pi.each_row() % lr) - Pr.each_row() % li);
    }
    return maps;
}

namespace {

// The post-processing works on blocks of time columns held time-major: row c of a block is
// the time column c0 + c and column j is one node (or state entry). Every product then updates
// a whole contiguous history segment per matrix entry, which vectorises and needs no index
// lookup per element, and the peaks reduce contiguous runs.

// Y := rows [first, first + count) of s over the time columns [c0, c0 + b), transposed
// (b-by-count).
void transposed_rows(const arma::mat& s, arma::uword first, arma::uword count, arma::uword c0, arma::uword b,
                     arma::mat& Y) {
    Y.set_size(b, count);
    for (arma::uword c = 0; c < b; ++c) {
        const double* x = s.colptr(c0 + c) + first;
        for (arma::uword k = 0; k < count; ++k) Y(c, k) = x[k];
    }
}

// A sparse matrix held by rows: the column-compressed form of its transpose, so that column i
// lists the nonzeros of row i in ascending column order.
struct SparseRows {
    arma::sp_mat T;
    explicit SparseRows(const arma::sp_mat& S) : T(S.t()) {}
    explicit SparseRows(const arma::mat& S) : T(S.t()) {}
};

// The pass's matrices held by rows, formed once per pass.
struct PassMatrices {
    SparseRows D, K, C, BL;
    std::optional<SparseRows> Cx, Cv;  // modal maps of the state to X and V
    explicit PassMatrices(const PostInputs& in)
        : D(in.s->D), K(in.s->K), C(in.s->C), BL(in.maps->BL) {
        if (in.maps->modal) {
            Cx.emplace(in.maps->Cx);
            Cv.emplace(in.maps->Cv);
        }
    }
};

// Work space of one block of time columns, reused from block to block; all time-major.
struct Block {
    arma::mat St;    // modal state
    arma::mat X, V;  // node histories
    arma::mat ut;    // control forces per actuator, padded with zeros past the last step
    arma::vec force, partial;  // one node's control force over the block; a long combination's first terms
};

// Four time columns of one history at once. Every operation on them is the same operation on
// each column, so a value comes out as the scalar code would give it, to the last bit.
using Lanes = double __attribute__((vector_size(32)));
// Every function on Lanes is inlined into its caller's clone, so none passes them across a call
// whose convention would depend on the clone.
#pragma GCC diagnostic ignored "-Wpsabi"

// Lambdas are functions of their own, compiled for the baseline target: the kernels below are
// inlined into the caller's clone instead.
#define INLINE_LAMBDA __attribute__((always_inline))

[[gnu::always_inline]] inline Lanes load(const double* p, Lanes) {
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
[[gnu::always_inline]] inline double load(const double* p, double) { return *p; }
[[gnu::always_inline]] inline void store(double* p, Lanes v) { std::memcpy(p, &v, sizeof v); }
[[gnu::always_inline]] inline void store(double* p, double v) { *p = v; }

// A running maximum of magnitudes. A NaN leaves it as it was, as std::max(peak, NaN) does;
// the maximum does not depend on the order in which the values come.
// Two sets of lanes take turns, so that consecutive groups of columns do not wait on each other.
struct Peak {
    Lanes lanes, other;
    double tail;
    explicit Peak(double start) : lanes(splat(start)), other(lanes), tail(start) {}
    static Lanes splat(double x) {
        Lanes v;
        for (int k = 0; k < 4; ++k) v[k] = x;
        return v;
    }
    [[gnu::always_inline]] void add(Lanes v) {
        const Lanes zero = {0.0, 0.0, 0.0, 0.0};
        const Lanes magnitude = v < zero ? -v : v;
        const Lanes next = lanes < magnitude ? magnitude : lanes;
        lanes = other;
        other = next;
    }
    [[gnu::always_inline]] void add(double v) { tail = std::max(tail, std::abs(v)); }
    double value() const {
        const Lanes both = lanes < other ? other : lanes;
        return std::max(std::max(std::max(both[0], both[1]), std::max(both[2], both[3])), tail);
    }
};

// Where a combination starts: at zero, or at a history of the block.
struct FromZero {
    template <class L>
    [[gnu::always_inline]] L at(arma::uword) const {
        return L{};
    }
};
struct FromHistory {
    const double* y;
    template <class L>
    [[gnu::always_inline]] L at(arma::uword r) const {
        return load(y + r, L{});
    }
};

// v(r) = start(r) + a[0] x[0][r] + ... + a[T-1] x[T-1][r], the terms added left to right as
// the scalar sum would add them, handed to use(r, v) four columns at a time and then one by one.
template <arma::uword T, class Start, class Use>
[[gnu::always_inline]] inline void combine(arma::uword length, const double* a, const double* const* x, Start start,
                                           Use use) {
    // Local copies: the results stored on the way could otherwise alias the terms.
    double coefficient[T > 0 ? T : 1];
    const double* history[T > 0 ? T : 1];
    for (arma::uword t = 0; t < T; ++t) {
        coefficient[t] = a[t];
        history[t] = x[t];
    }
    arma::uword r = 0;
    for (; r + 8 <= length; r += 8) {
        Lanes v = start.template at<Lanes>(r), w = start.template at<Lanes>(r + 4);
        for (arma::uword t = 0; t < T; ++t) {
            v += coefficient[t] * load(history[t] + r, Lanes{});
            w += coefficient[t] * load(history[t] + r + 4, Lanes{});
        }
        use(r, v);
        use(r + 4, w);
    }
    for (; r + 4 <= length; r += 4) {
        Lanes v = start.template at<Lanes>(r);
        for (arma::uword t = 0; t < T; ++t) v += coefficient[t] * load(history[t] + r, Lanes{});
        use(r, v);
    }
    for (; r < length; ++r) {
        double v = start.template at<double>(r);
        for (arma::uword t = 0; t < T; ++t) v += coefficient[t] * history[t][r];
        use(r, v);
    }
}

// The terms of one combination: coefficients and the histories they weigh, in order. Kept from
// node to node, so that it allocates only while it grows.
struct Terms {
    std::vector<double> a;
    std::vector<const double*> x;
    arma::uword count() const { return a.size(); }
    void clear() {
        a.clear();
        x.clear();
    }
    void add(double coefficient, const double* history) {
        a.push_back(coefficient);
        x.push_back(history);
    }
    // Row i of a sparse matrix held by rows, each entry scaled by `scale`, on the columns of X.
    void add_row(const SparseRows& S, arma::uword i, double scale, const arma::mat& X) {
        const arma::sp_mat& T = S.T;
        for (arma::uword k = T.col_ptrs[i]; k < T.col_ptrs[i + 1]; ++k) add(scale * T.values[k], X.colptr(T.row_indices[k]));
    }
};

// start + the terms, handed to use(r, v); combinations of more than eight terms keep their first
// eight in `partial` (a rounded double, as the scalar sum keeps it between terms).
template <class Start, class Use>
[[gnu::always_inline]] inline void combine_terms(arma::uword length, const Terms& terms, Start start, Use use,
                                                 double* partial) {
    arma::uword first = 0;
    const auto last_ones = [&](auto from) INLINE_LAMBDA {
        const double* a = terms.a.data() + first;
        const double* const* x = terms.x.data() + first;
        switch (terms.count() - first) {
            case 0: combine<0>(length, a, x, from, use); break;
            case 1: combine<1>(length, a, x, from, use); break;
            case 2: combine<2>(length, a, x, from, use); break;
            case 3: combine<3>(length, a, x, from, use); break;
            case 4: combine<4>(length, a, x, from, use); break;
            case 5: combine<5>(length, a, x, from, use); break;
            case 6: combine<6>(length, a, x, from, use); break;
            case 7: combine<7>(length, a, x, from, use); break;
            default: combine<8>(length, a, x, from, use); break;
        }
    };
    if (terms.count() <= 8) {
        last_ones(start);
        return;
    }
    const auto keep = [&](arma::uword r, auto v) INLINE_LAMBDA { store(partial + r, v); };
    combine<8>(length, terms.a.data(), terms.x.data(), start, keep);
    for (first = 8; terms.count() - first > 8; first += 8)
        combine<8>(length, terms.a.data() + first, terms.x.data() + first, FromHistory{partial}, keep);
    last_ones(FromHistory{partial});
}

// The peak of start + the terms (times `scale` when given).
template <class Start>
[[gnu::always_inline]] inline double peak_of(double peak, arma::uword length, const Terms& terms, Start start,
                                             double* partial, const double* scale = nullptr) {
    Peak p(peak);
    if (scale != nullptr) {
        const double factor = *scale;
        combine_terms(length, terms, start, [&](arma::uword, auto v) INLINE_LAMBDA { p.add(v * factor); }, partial);
    } else {
        combine_terms(length, terms, start, [&](arma::uword, auto v) INLINE_LAMBDA { p.add(v); }, partial);
    }
    return p.value();
}

// The peaks of x and of x + g over a history.
[[gnu::always_inline]] inline void history_peaks(arma::uword length, const double* x, const double* g, double& peak,
                                                 double* shifted_peak) {
    Peak p(peak), q(shifted_peak != nullptr ? *shifted_peak : 0.0);
    arma::uword r = 0;
    for (; r + 4 <= length; r += 4) {
        const Lanes v = load(x + r, Lanes{});
        p.add(v);
        if (shifted_peak != nullptr) q.add(v + load(g + r, Lanes{}));
    }
    for (; r < length; ++r) {
        p.add(x[r]);
        if (shifted_peak != nullptr) q.add(x[r] + g[r]);
    }
    peak = p.value();
    if (shifted_peak != nullptr) *shifted_peak = q.value();
}

// power(c) += f(c) (v(c) + g(c)) for c < length, without g when there is none.
[[gnu::always_inline]] inline void add_power(arma::uword length, const double* f, const double* v, const double* g,
                                             double* power) {
    arma::uword c = 0;
    for (; c + 4 <= length; c += 4) {
        Lanes speed = load(v + c, Lanes{});
        if (g != nullptr) speed += load(g + c, Lanes{});
        store(power + c, load(power + c, Lanes{}) + load(f + c, Lanes{}) * speed);
    }
    for (; c < length; ++c) power[c] += f[c] * (g != nullptr ? v[c] + g[c] : v[c]);
}

// Control forces per actuator over the columns [c0, c0 + b) (none past the last step).
void control_block(const PostInputs& in, arma::uword c0, arma::uword b, Block& w) {
    const arma::mat& u = in.h->u;
    w.ut.zeros(b, u.n_rows);
    if (u.n_rows == 0 || c0 >= u.n_cols) return;
    transposed_rows(u, 0, u.n_rows, c0, std::min(b, u.n_cols - c0), w.ut);
    w.ut.resize(b, u.n_rows);  // pads the column past the last step with zeros
}

// The peaks and the control power of the columns [c0, c0 + b). The displacements and velocities
// of every node are formed once (in the modal formulation each is a combination of the few state
// histories, two per mode) with the storeys' peaks of them on the way; every derived history
// (element deformation and its rate, nodal control force, total acceleration) is then formed
// for one node at a time and reduced as it is formed, never stored:
//   dX = D X, dV = D V, f_u = B_L u, Acc = M^-1 (f_u + P - C V - K X) (storeys only),
//   P_u += f_u . (V + v_g) node by node.
// Each value is the sum the scalar code forms, term by term in the same order.
ZELK_WIDE_CLONES
void block_response(const PostInputs& in, const PassMatrices& m, arma::uword c0, arma::uword b, Block& w,
                    PassResponse& r) {
    const StructureMatrices& s = *in.s;
    const arma::uword n = s.n;
    const bool full = in.full;
    const double* xg = in.x_g != nullptr ? in.x_g->memptr() + c0 : nullptr;
    const double* vg = in.v_g != nullptr ? in.v_g->memptr() + c0 : nullptr;
    double* partial = w.partial.memptr();
    Terms terms;

    // Displacements and velocities, with the storeys' peaks of them.
    const arma::mat& h = in.h->s;
    if (in.maps->modal) {
        transposed_rows(h, 0, h.n_rows, c0, b, w.St);
        w.X.set_size(b, n);
        if (full) w.V.set_size(b, n);
        for (arma::uword i = 0; i < n; ++i) {
            const bool storey = full && i < s.ns;
            terms.clear();
            terms.add_row(*m.Cx, i, 1.0, w.St);
            double* x = w.X.colptr(i);
            if (storey) {
                Peak p(r.x_max(i)), q(xg != nullptr ? r.xt_max(i) : 0.0);
                combine_terms(
                    b, terms, FromZero{},
                    [&](arma::uword c, auto v) INLINE_LAMBDA {
                        store(x + c, v);
                        p.add(v);
                        if (xg != nullptr) q.add(v + load(xg + c, decltype(v){}));
                    },
                    partial);
                r.x_max(i) = p.value();
                if (xg != nullptr) r.xt_max(i) = q.value();
            } else {
                combine_terms(b, terms, FromZero{}, [&](arma::uword c, auto v) INLINE_LAMBDA { store(x + c, v); }, partial);
            }
            if (!full) continue;
            terms.clear();
            terms.add_row(*m.Cv, i, 1.0, w.St);
            double* v = w.V.colptr(i);
            if (storey) {
                Peak p(r.v_max(i));
                combine_terms(
                    b, terms, FromZero{},
                    [&](arma::uword c, auto value) INLINE_LAMBDA {
                        store(v + c, value);
                        p.add(value);
                    },
                    partial);
                r.v_max(i) = p.value();
            } else {
                combine_terms(b, terms, FromZero{}, [&](arma::uword c, auto value) INLINE_LAMBDA { store(v + c, value); }, partial);
            }
        }
    } else {
        transposed_rows(h, 0, n, c0, b, w.X);
        if (full) transposed_rows(h, n, n, c0, b, w.V);
        for (arma::uword i = 0; full && i < s.ns; ++i) {
            history_peaks(b, w.X.colptr(i), xg, r.x_max(i), xg != nullptr ? &r.xt_max(i) : nullptr);
            history_peaks(b, w.V.colptr(i), nullptr, r.v_max(i), nullptr);
        }
    }
    if (full) control_block(in, c0, b, w);

    // The derived histories, node by node.
    const bool harmonic = !in.h->p.is_empty();
    const double* p = harmonic ? in.h->p.memptr() + c0 : nullptr;
    const bool control = !r.P_u.is_empty();
    const arma::uword powered = control ? std::min<arma::uword>(b, r.P_u.n_elem - std::min(c0, r.P_u.n_elem)) : 0;
    double* power = control ? r.P_u.memptr() + c0 : nullptr;
    double* f = w.force.memptr();
    const arma::sp_mat& BLt = m.BL.T;
    for (arma::uword i = 0; i < n; ++i) {
        terms.clear();
        terms.add_row(m.D, i, 1.0, w.X);
        r.d_max(i) = peak_of(r.d_max(i), b, terms, FromZero{}, partial);
        if (!full) continue;
        terms.clear();
        terms.add_row(m.D, i, 1.0, w.V);
        r.dv_max(i) = peak_of(r.dv_max(i), b, terms, FromZero{}, partial);
        // The control force at the node: zero where no actuator acts.
        const bool forced = BLt.col_ptrs[i + 1] > BLt.col_ptrs[i];
        if (forced) {
            terms.clear();
            terms.add_row(m.BL, i, 1.0, w.ut);
            combine_terms(b, terms, FromZero{}, [&](arma::uword c, auto v) INLINE_LAMBDA { store(f + c, v); }, partial);
        } else {
            std::fill(f, f + b, 0.0);
        }
        if (i < s.ns) {
            terms.clear();
            if (harmonic && i < in.maps->fd.n_elem && in.maps->fd(i) != 0.0) terms.add(in.maps->fd(i), p);
            terms.add_row(m.C, i, -1.0, w.V);
            terms.add_row(m.K, i, -1.0, w.X);
            const double inverse_mass = s.inv_mass(i);
            r.a_max(i) = forced ? peak_of(r.a_max(i), b, terms, FromHistory{f}, partial, &inverse_mass)
                                : peak_of(r.a_max(i), b, terms, FromZero{}, partial, &inverse_mass);
        }
        if (powered > 0) add_power(powered, f, w.V.colptr(i), vg, power);
    }
}

}  // namespace

PassResponse postprocess(const PostInputs& in) {
    const StructureMatrices& s = *in.s;
    const arma::uword columns = in.h->s.n_cols;
    const arma::uword steps = columns - 1;
    PassResponse r;
    r.d_max.zeros(s.n);
    r.dv_max.zeros(s.n);
    const bool quake = in.x_g != nullptr;
    const bool control = in.h->u.n_rows > 0;
    if (in.full) {
        r.x_max.zeros(s.ns);
        r.v_max.zeros(s.ns);
        r.a_max.zeros(s.ns);
        if (quake) r.xt_max.zeros(s.ns);
        if (control) r.P_u.zeros(steps);
    }
    const PassMatrices m(in);
    const arma::uword block = block_columns(s.n);
    const arma::uword blocks = (columns + block - 1) / block;
    // The blocks [first, last), with a workspace of their own, into `part`.
    const auto blocks_into = [&](PassResponse& part, arma::uword first, arma::uword last) {
        Block w;
        w.force.set_size(block);
        w.partial.set_size(block);
        for (arma::uword k = first; k < last; ++k) {
            const arma::uword c0 = k * block;
            block_response(in, m, c0, std::min(block, columns - c0), w, part);
        }
    };
    if (blocks < 2 || s.n * columns < two_thread_work || !platform::side_by_side()) {
        blocks_into(r, 0, blocks);
        return r;
    }
    // Two threads: the first half of the blocks here, the second beside it. Every value is formed
    // as on one thread (the same blocks, the same terms in the same order), a peak is the larger
    // of the two halves' peaks, and the control power of a column is formed whole by the thread
    // that has its block, so the results are those of one thread to the last bit.
    const arma::uword half = blocks / 2;
    PassResponse second = r;
    auto beside = std::async(std::launch::async, [&] { blocks_into(second, half, blocks); });
    blocks_into(r, 0, half);
    beside.get();
    const auto larger = [](arma::vec& peaks, const arma::vec& other) {
        for (arma::uword i = 0; i < peaks.n_elem; ++i) peaks(i) = std::max(peaks(i), other(i));
    };
    larger(r.d_max, second.d_max);
    larger(r.dv_max, second.dv_max);
    larger(r.x_max, second.x_max);
    larger(r.v_max, second.v_max);
    larger(r.a_max, second.a_max);
    larger(r.xt_max, second.xt_max);
    const arma::uword from = std::min<arma::uword>(half * block, r.P_u.n_elem);
    std::copy(second.P_u.begin() + from, second.P_u.end(), r.P_u.begin() + from);
    return r;
}

const arma::rowvec& HistoryRows::x(arma::uword j) {
    const auto [at, fresh] = x_.try_emplace(j);
    if (fresh) {
        if (in_.maps->modal) at->second = in_.maps->Cx.row(j) * in_.h->s;
        else at->second = in_.h->s.row(j);
    }
    return at->second;
}

const arma::rowvec& HistoryRows::v(arma::uword j) {
    const auto [at, fresh] = v_.try_emplace(j);
    if (fresh) {
        if (in_.maps->modal) at->second = in_.maps->Cv.row(j) * in_.h->s;
        else at->second = in_.h->s.row(in_.s->n + j);
    }
    return at->second;
}

arma::rowvec HistoryRows::acc(arma::uword j) {
    const StructureMatrices& s = *in_.s;
    const arma::uword columns = in_.h->s.n_cols;
    arma::rowvec a(columns, arma::fill::zeros);
    // K and C are symmetric: column j lists the neighbours of row j.
    for (auto it = s.K.begin_col(j); it != s.K.end_col(j); ++it) a -= (*it) * x(it.row());
    for (auto it = s.C.begin_col(j); it != s.C.end_col(j); ++it) a -= (*it) * v(it.row());
    const arma::mat& u = in_.h->u;
    if (u.n_rows > 0) {
        const arma::rowvec bl = arma::rowvec(arma::mat(in_.maps->BL.row(j)));
        a.head(u.n_cols) += bl * u;
    }
    if (!in_.h->p.is_empty()) a += in_.maps->fd(j) * in_.h->p;
    a *= s.inv_mass(j);
    return a;
}

arma::rowvec HistoryRows::dx(arma::uword j) {
    if (!Dt_) Dt_.emplace(in_.s->D.t());
    const arma::sp_mat& Dt = *Dt_;
    arma::rowvec d(in_.h->s.n_cols, arma::fill::zeros);
    for (auto it = Dt.begin_col(j); it != Dt.end_col(j); ++it) d += (*it) * x(it.row());
    return d;
}

arma::rowvec x_row(const PostInputs& in, arma::uword j) { return HistoryRows(in).x(j); }
arma::rowvec v_row(const PostInputs& in, arma::uword j) { return HistoryRows(in).v(j); }
arma::rowvec acc_row(const PostInputs& in, arma::uword j) { return HistoryRows(in).acc(j); }
arma::rowvec dx_row(const PostInputs& in, arma::uword j) { return HistoryRows(in).dx(j); }

arma::uword peak_node(const arma::vec& peaks, arma::uword ns, bool lowest_wins) {
    arma::uword at = 0;
    for (arma::uword j = 1; j < ns; ++j) {
        if (lowest_wins ? peaks(j) > peaks(at) : peaks(j) >= peaks(at)) at = j;
    }
    return at;
}

}  // namespace engine
