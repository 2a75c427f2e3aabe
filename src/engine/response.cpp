#include "engine/response.hpp"

#include "platform/core/errors.hpp"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

// y := alpha*A*x + beta*y on raw column memory: no temporaries. Small matrices (the modal
// state, the gains) are done in place; BLAS only pays off, and only spawns its threads, on
// the large conventional transition matrices.
void gemv(const arma::mat& A, const double* x, double* y, double alpha, double beta) {
    const arma::uword rows = A.n_rows, cols = A.n_cols;
    if (rows * cols < 4096) {
        if (beta == 0.0) std::fill(y, y + rows, 0.0);
        else if (beta != 1.0) for (arma::uword r = 0; r < rows; ++r) y[r] *= beta;
        for (arma::uword k = 0; k < cols; ++k) {
            const double xk = alpha * x[k];
            const double* a = A.colptr(k);
            for (arma::uword r = 0; r < rows; ++r) y[r] += a[r] * xk;
        }
        return;
    }
    const char trans = 'N';
    const arma::blas_int m = static_cast<arma::blas_int>(rows);
    const arma::blas_int n = static_cast<arma::blas_int>(cols);
    const arma::blas_int one = 1;
    arma::blas::gemv<double>(&trans, &m, &n, &alpha, A.memptr(), &m, x, &one, &beta, y, &one);
}

void axpy(arma::uword length, double a, const double* x, double* y) {
    if (a == 0.0) return;
    for (arma::uword r = 0; r < length; ++r) y[r] += a * x[r];
}

// Running maximum of |block| per row into peaks (rows 0..peaks.n_elem-1 of block).
void accumulate_peaks(arma::vec& peaks, const arma::mat& block) {
    const arma::uword rows = peaks.n_elem;
    for (arma::uword c = 0; c < block.n_cols; ++c) {
        const double* col = block.colptr(c);
        for (arma::uword r = 0; r < rows; ++r) peaks(r) = std::max(peaks(r), std::abs(col[r]));
    }
}

// Time columns per block: enough to amortise the loops, few enough that a block of n rows
// stays in cache (and below the allocator's mapping threshold).
arma::uword block_columns(arma::uword n) { return std::clamp<arma::uword>(16000 / std::max<arma::uword>(n, 1), 8, 256); }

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
    arma::mat ex;
    if (!arma::expmat(ex, aug) || !ex.is_finite()) {
        throw platform::NumericError("discretisation: the matrix exponential of the state matrix failed");
    }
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
    const bool modal = !d.z.is_empty();
    const arma::vec zr = modal ? arma::vec(arma::real(d.z)) : arma::vec();
    const arma::vec zi = modal ? arma::vec(arma::imag(d.z)) : arma::vec();
    const double Fmax = in.Fmax;

    for (arma::uword i = 0; i < steps; ++i) {
        const double* si = h.s.colptr(i);
        double* sn = h.s.colptr(i + 1);
        double* ui = nf > 0 ? h.u.colptr(i) : nullptr;
        if (in.control_active) {
            if (i >= in.delay) gemv(Gv, h.s.colptr(i - in.delay) + nst, ui, -1.0, 0.0);
            for (arma::uword j = 0; j < nf; ++j) {
                if (std::abs(ui[j]) >= Fmax) ui[j] = (ui[j] > 0 ? 1.0 : (ui[j] < 0 ? -1.0 : 0.0)) * Fmax;
            }
        }
        if (modal) {
            for (arma::uword m = 0; m < nst; ++m) {
                const double r = si[m];
                const double im = si[nst + m];
                sn[m] = zr[m] * r - zi[m] * im;
                sn[nst + m] = zi[m] * r + zr[m] * im;
            }
        } else {
            gemv(d.Phi, si, sn, 1.0, 0.0);
        }
        if (in.control_active) gemv(d.Gamma, ui, sn, 1.0, 1.0);
        if (in.a_c != nullptr) axpy(S, (*in.a_c)(i), d.Gamma_g.memptr(), sn);
        if (in.harmonic != nullptr) axpy(S, h.p(i), d.Gamma_f.memptr(), sn);
    }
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

// Y := a S X, or Y += a S X when accumulating, for a sparse S held column-compressed. The library's own
// sparse-times-dense product transposes both operands and runs ten times slower on these
// banded matrices, so the product walks the nonzeros directly, one time column at a time.
void sparse_times(const arma::sp_mat& S, const arma::mat& X, arma::mat& Y, bool accumulate, double a = 1.0) {
    const arma::uword cols = X.n_cols;
    if (!accumulate) Y.zeros(S.n_rows, cols);
    const arma::uword* col_ptrs = S.col_ptrs;
    const arma::uword* rows = S.row_indices;
    const double* values = S.values;
    for (arma::uword c = 0; c < cols; ++c) {
        const double* x = X.colptr(c);
        double* y = Y.colptr(c);
        for (arma::uword j = 0; j < S.n_cols; ++j) {
            const double xj = a * x[j];
            if (xj == 0.0) continue;
            for (arma::uword k = col_ptrs[j]; k < col_ptrs[j + 1]; ++k) y[rows[k]] += values[k] * xj;
        }
    }
}

// Y := A * (the b columns of height A.n_cols starting at x). A has few columns (two per
// mode), so the product is a handful of column updates per time column: no BLAS call,
// whose threads only wait on products this thin.
void thin_product(const arma::mat& A, const double* x, arma::uword b, arma::mat& Y) {
    const arma::uword rows = A.n_rows, inner = A.n_cols;
    Y.set_size(rows, b);
    for (arma::uword c = 0; c < b; ++c) {
        double* y = Y.colptr(c);
        std::fill(y, y + rows, 0.0);
        const double* xc = x + c * inner;
        for (arma::uword k = 0; k < inner; ++k) {
            const double xk = xc[k];
            if (xk == 0.0) continue;
            const double* a = A.colptr(k);
            for (arma::uword r = 0; r < rows; ++r) y[r] += a[r] * xk;
        }
    }
}

// Work space of one block of time columns, reused from block to block.
struct Block {
    arma::mat X, V, dX, dV, fu, acc;
};

// X and V of the columns [c0, c0 + b) of the history.
void state_block(const PostInputs& in, arma::uword c0, arma::uword b, Block& w, bool velocities) {
    const arma::uword n = in.s->n;
    const arma::mat& s = in.h->s;
    if (in.maps->modal) {
        thin_product(in.maps->Cx, s.colptr(c0), b, w.X);
        if (velocities) thin_product(in.maps->Cv, s.colptr(c0), b, w.V);
    } else {
        w.X = s.submat(0, c0, n - 1, c0 + b - 1);
        if (velocities) w.V = s.submat(n, c0, 2 * n - 1, c0 + b - 1);
    }
}

// Nodal control forces B_L u of columns [c0, c0 + b); the column numsteps + 1 is zero.
void control_force_block(const PostInputs& in, arma::uword c0, arma::uword b, Block& w) {
    const arma::uword n = in.s->n;
    w.fu.zeros(n, b);
    const arma::mat& u = in.h->u;
    if (u.n_rows == 0) return;
    const arma::uword last = std::min(c0 + b, u.n_cols);
    if (last <= c0) return;
    const arma::sp_mat& BL = in.maps->BL;
    for (arma::uword c = c0; c < last; ++c) {
        const double* uc = u.colptr(c);
        double* f = w.fu.colptr(c - c0);
        for (arma::uword j = 0; j < BL.n_cols; ++j) {
            for (arma::uword k = BL.col_ptrs[j]; k < BL.col_ptrs[j + 1]; ++k) f[BL.row_indices[k]] += BL.values[k] * uc[j];
        }
    }
}

// Acc = M^-1 (f_u + P - C V - K X).
void acceleration_block(const PostInputs& in, arma::uword c0, Block& w) {
    w.acc = w.fu;
    if (!in.h->p.is_empty()) {
        const arma::vec& fd = in.maps->fd;
        for (arma::uword c = 0; c < w.acc.n_cols; ++c) {
            const double p = in.h->p(c0 + c);
            if (p != 0.0) w.acc.col(c) += p * fd;
        }
    }
    sparse_times(in.s->C, w.V, w.acc, true, -1.0);
    sparse_times(in.s->K, w.X, w.acc, true, -1.0);
    w.acc.each_col() %= in.s->inv_mass;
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
    Block w;
    const arma::uword block = block_columns(s.n);
    for (arma::uword c0 = 0; c0 < columns; c0 += block) {
        const arma::uword b = std::min(block, columns - c0);
        state_block(in, c0, b, w, in.full);
        sparse_times(s.D, w.X, w.dX, false);
        accumulate_peaks(r.d_max, w.dX);
        if (!in.full) continue;
        sparse_times(s.D, w.V, w.dV, false);
        accumulate_peaks(r.dv_max, w.dV);
        accumulate_peaks(r.x_max, w.X);
        accumulate_peaks(r.v_max, w.V);
        if (quake) {
            for (arma::uword c = 0; c < b; ++c) {
                const double xg = (*in.x_g)(c0 + c);
                const double* x = w.X.colptr(c);
                for (arma::uword j = 0; j < s.ns; ++j) r.xt_max(j) = std::max(r.xt_max(j), std::abs(x[j] + xg));
            }
        }
        control_force_block(in, c0, b, w);
        acceleration_block(in, c0, w);
        accumulate_peaks(r.a_max, w.acc);
        if (control) {
            for (arma::uword c = 0; c < b && c0 + c < steps; ++c) {
                const double ground_velocity = quake ? (*in.v_g)(c0 + c) : 0.0;
                const double* f = w.fu.colptr(c);
                const double* v = w.V.colptr(c);
                double power = 0.0;
                for (arma::uword j = 0; j < s.n; ++j) power += f[j] * (v[j] + ground_velocity);
                r.P_u(c0 + c) = power;
            }
        }
    }
    return r;
}

arma::rowvec x_row(const PostInputs& in, arma::uword j) {
    if (in.maps->modal) return in.maps->Cx.row(j) * in.h->s;
    return in.h->s.row(j);
}

arma::rowvec v_row(const PostInputs& in, arma::uword j) {
    if (in.maps->modal) return in.maps->Cv.row(j) * in.h->s;
    return in.h->s.row(in.s->n + j);
}

arma::rowvec acc_row(const PostInputs& in, arma::uword j) {
    const StructureMatrices& s = *in.s;
    const arma::uword columns = in.h->s.n_cols;
    arma::rowvec a(columns, arma::fill::zeros);
    // K and C are symmetric: column j lists the neighbours of row j.
    for (auto it = s.K.begin_col(j); it != s.K.end_col(j); ++it) a -= (*it) * x_row(in, it.row());
    for (auto it = s.C.begin_col(j); it != s.C.end_col(j); ++it) a -= (*it) * v_row(in, it.row());
    const arma::mat& u = in.h->u;
    if (u.n_rows > 0) {
        const arma::rowvec bl = arma::rowvec(arma::mat(in.maps->BL.row(j)));
        a.head(u.n_cols) += bl * u;
    }
    if (!in.h->p.is_empty()) a += in.maps->fd(j) * in.h->p;
    return a * s.inv_mass(j);
}

arma::rowvec dx_row(const PostInputs& in, arma::uword j) {
    const arma::sp_mat Dt = in.s->D.t();
    arma::rowvec d(in.h->s.n_cols, arma::fill::zeros);
    for (auto it = Dt.begin_col(j); it != Dt.end_col(j); ++it) d += (*it) * x_row(in, it.row());
    return d;
}

arma::uword peak_node(const arma::vec& peaks, arma::uword ns, bool lowest_wins) {
    arma::uword at = 0;
    for (arma::uword j = 1; j < ns; ++j) {
        if (lowest_wins ? peaks(j) > peaks(at) : peaks(j) >= peaks(at)) at = j;
    }
    return at;
}

}  // namespace engine
