// Peaks of the exact piecewise-linear oscillator between the record's samples: the response
// spectra of the suite.
#include "spectrum/suite.hpp"
#include "spectrum/suite_kernel.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <vector>

namespace suite {

namespace {

using detail::kLanes;
using detail::kQuads;
using detail::load;
using detail::magnitude;
using detail::Quad;
using detail::QuadBits;

// A step whose oscillator turns by more than kPieceAngle radians (omega*dt) is examined in
// pieces of at most this angle. Groups with an oscillator turning by more than kStiffAngle a
// step, whose gates (set_gates) let many steps through, are screened with the whole-step bound
// (step_bounds) as well.
constexpr double kPieceAngle = 0.5;
constexpr double kStiffAngle = 1.5;

// What the examination of one oscillator's step needs beyond the vectorised step.
struct Lane {
    double omega = 1, zeta = 0, dt = 1;
    int pieces = 1;   // the step is examined in this many pieces of dt/pieces
    LinearStep piece{};  // the exact step over one piece
};

struct alignas(64) PeakGroup {
    double phi11[kLanes] = {}, phi12[kLanes] = {}, phi21[kLanes] = {}, phi22[kLanes] = {};
    double now1[kLanes] = {}, now2[kLanes] = {}, next1[kLanes] = {}, next2[kLanes] = {};
    // The terms of step_bounds: -1/omega², 2*zeta/omega³, zeta*omega, 1/omega_d, omega², omega.
    double static_gain[kLanes] = {}, slope_gain[kLanes] = {}, zeta_omega[kLanes] = {}, inverse_wd[kLanes] = {},
           omega2[kLanes] = {}, lane_omega[kLanes] = {};
    Lane lane[kLanes];
    std::size_t lanes = 0;  // oscillators in the group (the rest stay at rest)
    std::size_t tail = 0;   // free-vibration steps after the record, for the group's longest period
    bool stiff = false;
};

std::vector<PeakGroup> peak_groups(const arma::rowvec& periods, double zeta, double dt) {
    std::vector<PeakGroup> groups((periods.n_elem + kLanes - 1) / kLanes);
    for (arma::uword j = 0; j < periods.n_elem; ++j) {
        PeakGroup& g = groups[j / kLanes];
        const std::size_t i = j % kLanes;
        const double omega = 2.0 * std::numbers::pi / periods(j);
        const LinearStep s = linear_step(omega, zeta, dt);
        g.phi11[i] = s.phi11, g.phi12[i] = s.phi12, g.phi21[i] = s.phi21, g.phi22[i] = s.phi22;
        g.now1[i] = s.now1, g.now2[i] = s.now2, g.next1[i] = s.next1, g.next2[i] = s.next2;
        g.static_gain[i] = -1.0 / (omega * omega);
        g.slope_gain[i] = 2.0 * zeta / (omega * omega * omega);
        g.zeta_omega[i] = zeta * omega;
        g.inverse_wd[i] = 1.0 / (omega * std::sqrt(1.0 - zeta * zeta));
        g.omega2[i] = omega * omega;
        g.lane_omega[i] = omega;
        Lane& l = g.lane[i];
        l.omega = omega, l.zeta = zeta, l.dt = dt;
        const double angle = omega * dt;
        l.pieces = static_cast<int>(std::max(1.0, std::ceil(angle / kPieceAngle)));
        l.piece = l.pieces > 1 ? linear_step(omega, zeta, dt / l.pieces) : s;
        g.stiff = g.stiff || angle > kStiffAngle;
        g.lanes = i + 1;
        g.tail = std::max(g.tail, tail_steps(periods(j), zeta, dt));
    }
    return groups;
}

// The largest |p(t)| at the points of (0, 1) where p' = 0, for the quintic p with
// p(0) = y0, p'(0) = d0, p''(0) = s0, p(1) = y1, p'(1) = d1, p''(1) = s1 (0 when p' keeps
// its sign, or when no crest can pass `floor`). The zeros of p' are bracketed on eight equal
// parts and bisected to 1e-4. The quintic's basis functions for the ends' values are >= 0 and
// sum to 1, those for the slopes stay below 16/81 and those for the curvatures below 0.01728
// in magnitude, which bounds |p| without looking for its crests.
double quintic_crest(double y0, double d0, double s0, double y1, double d1, double s1, double floor) {
    const double bound = std::max(std::fabs(y0), std::fabs(y1)) + (16.0 / 81.0) * (std::fabs(d0) + std::fabs(d1)) +
                         0.01728 * (std::fabs(s0) + std::fabs(s1));
    if (bound <= floor) return 0.0;
    const double c0 = y0, c1 = d0, c2 = 0.5 * s0;
    const double A = y1 - (c0 + c1 + c2), B = d1 - (c1 + 2 * c2), C = s1 - 2 * c2;
    const double c3 = 10 * A - 4 * B + 0.5 * C, c4 = -15 * A + 7 * B - C, c5 = 6 * A - 3 * B + 0.5 * C;
    auto p = [&](double t) { return c0 + t * (c1 + t * (c2 + t * (c3 + t * (c4 + t * c5)))); };
    auto slope = [&](double t) { return c1 + t * (2 * c2 + t * (3 * c3 + t * (4 * c4 + t * 5 * c5))); };
    constexpr int kParts = 8;
    double crest = 0, left = 0, slope_left = slope(0);
    for (int k = 1; k <= kParts; ++k) {
        const double right = static_cast<double>(k) / kParts, slope_right = slope(right);
        if ((slope_left < 0) != (slope_right < 0)) {
            double a = left, b = right, fa = slope_left;
            while (b - a > 1e-4) {
                const double m = 0.5 * (a + b), fm = slope(m);
                if ((fm < 0) == (fa < 0)) a = m, fa = fm;
                else b = m;
            }
            crest = std::max(crest, std::fabs(p(0.5 * (a + b))));
        }
        left = right, slope_left = slope_right;
    }
    return crest;
}

// Examines one oscillator's step from (u0, v0) to (u1, v1) under a ground acceleration going
// linearly from a0 to a1: the peaks take the step's ends and the crests of u and u' inside it.
// The step is cut into the lane's pieces, each stepped exactly; on each piece u is the quintic
// that matches u, u' and u'' at both ends (u' the quintic of u', u'' and u'''), from the
// equation of motion: u'' = -a - 2*zeta*omega*u' - omega²*u, u''' = -a' - 2*zeta*omega*u'' -
// omega²*u', u'''' = -2*zeta*omega*u''' - omega²*u''. Within a piece the particular response
// to the linear ground motion is linear, which the quintic holds exactly; its error is that of
// interpolating the free vibration, below (omega*h)^6/46080 of its amplitude (3.4e-7 at the
// piece angle of half a radian).
[[gnu::cold, gnu::noinline]] void examine(const Lane& l, double u0, double v0, double u1, double v1, double a0,
                                           double a1, double& peak_u, double& peak_v) {
    peak_u = std::max({peak_u, std::fabs(u0), std::fabs(u1)});
    peak_v = std::max({peak_v, std::fabs(v0), std::fabs(v1)});
    const double h = l.dt / l.pieces, c = 2.0 * l.zeta * l.omega, k = l.omega * l.omega;
    const double slope = (a1 - a0) / l.dt;
    // Derivatives 2 to 4 of u at a point of the piece, from u, u' and a there.
    struct Ends {
        double u, v, d2, d3, d4;
    };
    auto ends = [&](double u, double v, double a) {
        Ends e{u, v, 0, 0, 0};
        e.d2 = -a - c * v - k * u;
        e.d3 = -slope - c * e.d2 - k * v;
        e.d4 = -c * e.d3 - k * e.d2;
        return e;
    };
    Ends start = ends(u0, v0, a0);
    for (int j = 1; j <= l.pieces; ++j) {
        const double a_start = a0 + (a1 - a0) * (j - 1) / l.pieces;
        const double a_end = j == l.pieces ? a1 : a0 + (a1 - a0) * j / l.pieces;
        double u = u1, v = v1;
        if (j < l.pieces) {
            const LinearStep& s = l.piece;
            u = s.phi11 * start.u + s.phi12 * start.v + s.now1 * a_start + s.next1 * a_end;
            v = s.phi21 * start.u + s.phi22 * start.v + s.now2 * a_start + s.next2 * a_end;
        }
        const Ends end = ends(u, v, a_end);
        peak_u = std::max({peak_u, std::fabs(end.u),
                           quintic_crest(start.u, h * start.v, h * h * start.d2, end.u, h * end.v, h * h * end.d2, peak_u)});
        peak_v = std::max({peak_v, std::fabs(end.v),
                           quintic_crest(start.v, h * start.d2, h * h * start.d3, end.v, h * end.d2, h * h * end.d3, peak_v)});
        start = end;
    }
}

static_assert(kQuads == 2, "the kernels below handle two quads a group");

[[gnu::always_inline]] inline bool any(QuadBits m) { return (m[0] | m[1] | m[2] | m[3]) != 0; }

// The record's largest |a| and largest |a'| (over its steps, the last one back to rest).
struct GroundBounds {
    double acceleration = 0, slope = 0;
};

// Steps are screened a block at a time: the state at the block's start, to step the block
// again, and over the block's steps the largest |u| and |u'| at their ends and the largest
// whole-step bounds (step_bounds) of |u| and |u'|, for each oscillator of the group.
constexpr std::size_t kBlock = 16;
struct Block {
    double u[kLanes], v[kLanes];
    double end_u[kLanes], end_v[kLanes];
    double whole_u[kLanes], whole_v[kLanes];
};

// The peaks of the group's oscillators at the samples, and its gates (set_gates).
struct GroupScreen {
    double u[kLanes], v[kLanes];
    double gate_u[kLanes], gate_v[kLanes];
};

// The group's coefficients in vector registers, and its exact step.
struct Kernel {
    Quad p11[kQuads], p12[kQuads], p21[kQuads], p22[kQuads], n1[kQuads], n2[kQuads], x1[kQuads], x2[kQuads];
    [[gnu::always_inline]] explicit Kernel(const PeakGroup& g) {
        for (std::size_t q = 0; q < kQuads; ++q) {
            p11[q] = load(g.phi11 + 4 * q), p12[q] = load(g.phi12 + 4 * q), p21[q] = load(g.phi21 + 4 * q);
            p22[q] = load(g.phi22 + 4 * q), n1[q] = load(g.now1 + 4 * q), n2[q] = load(g.now2 + 4 * q);
            x1[q] = load(g.next1 + 4 * q), x2[q] = load(g.next2 + 4 * q);
        }
    }
    [[gnu::always_inline]] void step(Quad* u, Quad* v, double a_now, double a_next) const {
        for (std::size_t q = 0; q < kQuads; ++q) {
            const Quad un = p11[q] * u[q] + p12[q] * v[q] + (n1[q] * a_now + x1[q] * a_next);
            const Quad vn = p21[q] * u[q] + p22[q] * v[q] + (n2[q] * a_now + x2[q] * a_next);
            u[q] = un, v[q] = vn;
        }
    }
};

[[gnu::always_inline]] inline Quad larger(Quad a, Quad b) { return a > b ? a : b; }

// The hot loop: the oscillators of one group stepped together exactly through the record and
// the group's tail (ground at rest), from rest, in vector registers, filling one Block per
// kBlock steps; returns the peaks at the samples. For groups with stiff oscillators the
// whole-step bounds are taken as well, with sqrt(x² + y²) <= max + (sqrt(2) - 1)*min of |x|
// and |y| in place of the root. Built for AVX2 and for any x86-64, chosen at load time,
// without fused multiply-add so that both give the same bits.
template <bool Stiff>
[[gnu::always_inline]] inline void march_blocks_body(const PeakGroup& g, const double* acceleration, std::size_t samples,
                                                     double dt, Block* blocks, GroupScreen& screen) {
    const Kernel kernel(g);
    Quad u[kQuads] = {}, v[kQuads] = {}, pu[kQuads] = {}, pv[kQuads] = {};
    const std::size_t steps = samples + g.tail;
    for (std::size_t first = 0, b = 0; first < steps; first += kBlock, ++b) {
        Block& block = blocks[b];
        std::memcpy(block.u, u, sizeof u), std::memcpy(block.v, v, sizeof v);
        Quad eu[kQuads] = {}, ev[kQuads] = {}, wu[kQuads] = {}, wv[kQuads] = {};
        const std::size_t last = std::min(first + kBlock, steps);
        for (std::size_t k = first; k < last; ++k) {
            const double a_now = k < samples ? acceleration[k] : 0.0;
            const double a_next = k + 1 < samples ? acceleration[k + 1] : 0.0;
            if constexpr (Stiff) {
                const double slope = (a_next - a_now) / dt;
                for (std::size_t q = 0; q < kQuads; ++q) {
                    const Quad ks = load(g.static_gain + 4 * q), kd = load(g.slope_gain + 4 * q);
                    const Quad from = ks * a_now + kd * slope, to = ks * a_next + kd * slope;
                    const Quad free_u = u[q] - from, free_v = v[q] - ks * slope;
                    const Quad turned = (free_v + load(g.zeta_omega + 4 * q) * free_u) * load(g.inverse_wd + 4 * q);
                    const Quad x = magnitude(free_u), y = magnitude(turned);
                    const Quad R = larger(x, y) + 0.41421356237309515 * (x > y ? y : x);
                    wu[q] = larger(wu[q], larger(magnitude(from), magnitude(to)) + R);
                    wv[q] = larger(wv[q], magnitude(ks * slope) + load(g.lane_omega + 4 * q) * R);
                }
            }
            kernel.step(u, v, a_now, a_next);
            for (std::size_t q = 0; q < kQuads; ++q) eu[q] = larger(eu[q], magnitude(u[q])), ev[q] = larger(ev[q], magnitude(v[q]));
        }
        for (std::size_t q = 0; q < kQuads; ++q) pu[q] = larger(pu[q], eu[q]), pv[q] = larger(pv[q], ev[q]);
        std::memcpy(block.end_u, eu, sizeof eu), std::memcpy(block.end_v, ev, sizeof ev);
        std::memcpy(block.whole_u, wu, sizeof wu), std::memcpy(block.whole_v, wv, sizeof wv);
    }
    std::memcpy(screen.u, pu, sizeof pu);
    std::memcpy(screen.v, pv, sizeof pv);
}

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
__attribute__((target_clones("avx2", "default")))
#endif
void march_blocks(const PeakGroup& g, const double* acceleration, std::size_t samples, double dt, Block* blocks,
                  GroupScreen& screen) {
    if (g.stiff) march_blocks_body<true>(g, acceleration, samples, dt, blocks, screen);
    else march_blocks_body<false>(g, acceleration, samples, dt, blocks, screen);
}

// Gates on the samples: a step whose response passes the peaks at the samples, Pu and Pv,
// somewhere inside it has an end above these gates. A crest of |u| inside a step lies within
// dt/2 of an end, where |u| is at least the crest less s*M2, s = dt²/8 and M2 the largest |u''|
// over the response; so the true peak U is at most Pu + s*M2, and likewise V <= Pv + s*M3 with
// M3 the largest |u'''|. From the equation of motion M2 <= A + c*V + k*U and
// M3 <= A' + c*M2 + k*V (c = 2*zeta*omega, k = omega², A and A' the ground's largest |a| and
// |a'|), a linear system in U and V whose solution bounds them when the step turns the
// oscillator little (its inverse is then positive); the gates are Pu - s*M2 and Pv - s*M3.
// Where the system has no such solution the gates are -1 and the whole-step bound screens alone.
void set_gates(const PeakGroup& g, const GroundBounds& ground, GroupScreen& p) {
    for (std::size_t i = 0; i < kLanes; ++i) {
        // The lanes that fill up the group stay at rest and never pass their gates.
        p.gate_u[i] = p.gate_v[i] = i < g.lanes ? -1.0 : 1.0;
        const Lane& l = g.lane[i];
        if (i >= g.lanes) continue;
        const double s = 0.125 * l.dt * l.dt, c = 2.0 * l.zeta * l.omega, k = l.omega * l.omega;
        const double alpha = 1.0 - s * k, beta = alpha - s * c * c, det = alpha * beta - s * s * c * c * k;
        if (!(alpha > 0 && beta > 0 && det > 0)) continue;
        const double b1 = p.u[i] + s * ground.acceleration;
        const double b2 = p.v[i] + s * (ground.slope + c * ground.acceleration);
        const double U = (beta * b1 + s * c * b2) / det, V = (s * c * k * b1 + alpha * b2) / det;
        const double M2 = ground.acceleration + c * V + k * U, M3 = ground.slope + c * M2 + k * V;
        // Widened by far more than the rounding of the sums above.
        p.gate_u[i] = p.u[i] * (1.0 - 1e-12) - s * M2 * (1.0 + 1e-9);
        p.gate_v[i] = p.v[i] * (1.0 - 1e-12) - s * M3 * (1.0 + 1e-9);
    }
}

// Bounds of |u| and |u'| over one step of one oscillator from (u0, v0) to (u1, v1) under the
// ground going linearly from a0 to a1. With up = -a/omega² + 2*zeta*a'/omega³ the particular
// response to the linear ground motion (up'' = 0) and w = u - up the free vibration, of
// amplitude R = sqrt(w² + ((w' + zeta*omega*w)/omega_d)²) at the step's start, which only
// decays: |w^(n)| <= omega^n*R, so
//   |u| <= max(|up| at the ends) + R and |u'| <= |up'| + omega*R over the whole step, and
//   |u| <= max(|u0|, |u1|) + R*omega²*dt²/8 and |u'| <= max(|v0|, |v1|) + R*omega³*dt²/8
// (a crest lies within dt/2 of an end); each bound is the smaller of the two.
struct StepBounds {
    double u, v;
};
StepBounds step_bounds(const PeakGroup& g, std::size_t i, double u0, double v0, double u1, double v1, double a0,
                       double a1, double dt) {
    const double slope = (a1 - a0) / dt;
    const double ks = g.static_gain[i], kd = g.slope_gain[i], omega = g.lane[i].omega;
    const double from = ks * a0 + kd * slope, to = ks * a1 + kd * slope;
    const double free_u = u0 - from, free_v = v0 - ks * slope;
    const double turned = (free_v + g.zeta_omega[i] * free_u) * g.inverse_wd[i];
    // Widened by far more than the rounding of the terms above.
    const double R = std::sqrt(free_u * free_u + turned * turned) * (1.0 + 1e-9) +
                     1e-12 * (std::fabs(u0) + std::fabs(from) + (std::fabs(v0) + std::fabs(ks * slope)) / omega);
    const double bend = 0.125 * g.omega2[i] * dt * dt;
    StepBounds b;
    b.u = std::min(std::max(std::fabs(from), std::fabs(to)) + R, std::max(std::fabs(u0), std::fabs(u1)) + R * bend);
    b.v = std::min(std::fabs(ks * slope) + omega * R, std::max(std::fabs(v0), std::fabs(v1)) + omega * R * bend);
    return b;
}

// A step that may hold a peak above the sampled one: the bound that says so, and the step.
struct Candidate {
    double bound;
    std::size_t step;
    double u0, v0, u1, v1;
};

// The candidates of one group, lane by lane: the blocks that may pass are stepped again from
// their start, and each of their steps (with the first step of the next block, whose start
// they hold) with an end above a lane's gate and step_bounds above its sampled peak (for u or
// for u') is kept with its states.
void find_candidates(const PeakGroup& g, const double* acceleration, std::size_t samples, double dt,
                     const std::vector<Block>& blocks, const GroupScreen& p, std::vector<Candidate>* on_u,
                     std::vector<Candidate>* on_v) {
    const Kernel kernel(g);
    const std::size_t steps = samples + g.tail;
    // Whether a block's steps may pass a lane's sampled peaks: an end above the gate and (for
    // stiff groups) a whole-step bound above the peak, for u or for u'. The whole-step bounds
    // are widened as step_bounds is, and more.
    Quad gate_u[kQuads], gate_v[kQuads], peak_u[kQuads], peak_v[kQuads];
    for (std::size_t q = 0; q < kQuads; ++q) {
        gate_u[q] = load(p.gate_u + 4 * q), gate_v[q] = load(p.gate_v + 4 * q);
        peak_u[q] = load(p.u + 4 * q) * (1.0 - 1e-9), peak_v[q] = load(p.v + 4 * q) * (1.0 - 1e-9);
    }
    long long before[kLanes] = {};  // the previous block may pass
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        const Block& block = blocks[b];
        QuadBits pass[kQuads];
        for (std::size_t q = 0; q < kQuads; ++q) {
            QuadBits on_u = reinterpret_cast<QuadBits>(load(block.end_u + 4 * q) > gate_u[q]);
            QuadBits on_v = reinterpret_cast<QuadBits>(load(block.end_v + 4 * q) > gate_v[q]);
            if (g.stiff) {
                on_u &= reinterpret_cast<QuadBits>(load(block.whole_u + 4 * q) * (1.0 + 1e-8) > peak_u[q]);
                on_v &= reinterpret_cast<QuadBits>(load(block.whole_v + 4 * q) * (1.0 + 1e-8) > peak_v[q]);
            }
            pass[q] = on_u | on_v;
        }
        long long now[kLanes];
        std::memcpy(now, pass, sizeof now);
        bool wanted = any(pass[0] | pass[1]);
        for (std::size_t i = 0; i < kLanes; ++i) wanted |= before[i] != 0;
        if (wanted) {
            Quad u[kQuads], v[kQuads];
            for (std::size_t q = 0; q < kQuads; ++q) u[q] = load(blocks[b].u + 4 * q), v[q] = load(blocks[b].v + 4 * q);
            const std::size_t first = b * kBlock, last = std::min(first + kBlock, steps);
            for (std::size_t k = first; k < last; ++k) {
                const double a_now = k < samples ? acceleration[k] : 0.0;
                const double a_next = k + 1 < samples ? acceleration[k + 1] : 0.0;
                double u0[kLanes], v0[kLanes], u1[kLanes], v1[kLanes];
                std::memcpy(u0, u, sizeof u0), std::memcpy(v0, v, sizeof v0);
                kernel.step(u, v, a_now, a_next);
                std::memcpy(u1, u, sizeof u1), std::memcpy(v1, v, sizeof v1);
                for (std::size_t i = 0; i < g.lanes; ++i) {
                    // The first step's start is the previous block's last end.
                    if (!now[i] && !(before[i] && k == first)) continue;
                    const bool gate_u = std::fabs(u0[i]) > p.gate_u[i] || std::fabs(u1[i]) > p.gate_u[i];
                    const bool gate_v = std::fabs(v0[i]) > p.gate_v[i] || std::fabs(v1[i]) > p.gate_v[i];
                    if (!gate_u && !gate_v) continue;
                    const StepBounds s = step_bounds(g, i, u0[i], v0[i], u1[i], v1[i], a_now, a_next, dt);
                    if (gate_u && s.u > p.u[i]) on_u[i].push_back({s.u, k, u0[i], v0[i], u1[i], v1[i]});
                    if (gate_v && s.v > p.v[i]) on_v[i].push_back({s.v, k, u0[i], v0[i], u1[i], v1[i]});
                }
            }
        }
        std::memcpy(before, now, sizeof before);
    }
}

// Examines a lane's candidate steps by decreasing bound until the bound no longer passes the
// peak found so far, so that the peak rises fast and the rest drop out.
void examine_candidates(const Lane& l, std::vector<Candidate>& candidates, bool on_u, const double* acceleration,
                        std::size_t samples, double& peak_u, double& peak_v) {
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& x, const Candidate& y) {
        return x.bound > y.bound || (x.bound == y.bound && x.step < y.step);
    });
    for (const Candidate& c : candidates) {
        if (c.bound <= (on_u ? peak_u : peak_v)) break;
        const double a_now = c.step < samples ? acceleration[c.step] : 0.0;
        const double a_next = c.step + 1 < samples ? acceleration[c.step + 1] : 0.0;
        examine(l, c.u0, c.v0, c.u1, c.v1, a_now, a_next, peak_u, peak_v);
    }
}

}  // namespace

ResponseSpectra response_spectra(const arma::vec& acceleration, double dt, const arma::rowvec& periods,
                                 const arma::vec& damping) {
    detail::check_arguments(acceleration.n_elem, dt, periods, damping);
    const arma::uword n = acceleration.n_elem;
    const double* a = acceleration.memptr();
    GroundBounds ground;
    ground.acceleration = arma::abs(acceleration).max();
    for (arma::uword k = 0; k < n; ++k)
        ground.slope = std::max(ground.slope, std::fabs((k + 1 < n ? a[k + 1] : 0.0) - a[k]) / dt);
    ResponseSpectra r;
    r.SD.set_size(damping.n_elem, periods.n_elem);
    r.SV.set_size(damping.n_elem, periods.n_elem);
    std::vector<Block> blocks;
    std::vector<Candidate> on_u[kLanes], on_v[kLanes];
    for (arma::uword d = 0; d < damping.n_elem; ++d) {
        const std::vector<PeakGroup> groups = peak_groups(periods, damping(d), dt);
        for (std::size_t b = 0; b < groups.size(); ++b) {
            const PeakGroup& g = groups[b];
            blocks.resize((n + g.tail + kBlock - 1) / kBlock);
            GroupScreen screen;
            march_blocks(g, a, n, dt, blocks.data(), screen);
            set_gates(g, ground, screen);
            for (std::size_t i = 0; i < kLanes; ++i) on_u[i].clear(), on_v[i].clear();
            find_candidates(g, a, n, dt, blocks, screen, on_u, on_v);
            for (std::size_t i = 0; i < g.lanes; ++i) {
                double peak_u = screen.u[i], peak_v = screen.v[i];
                examine_candidates(g.lane[i], on_u[i], true, a, n, peak_u, peak_v);
                examine_candidates(g.lane[i], on_v[i], false, a, n, peak_u, peak_v);
                r.SD(d, b * kLanes + i) = peak_u;
                r.SV(d, b * kLanes + i) = peak_v;
            }
        }
    }
    const arma::rowvec omega = 2.0 * std::numbers::pi / periods;
    r.PSV = r.SD.each_row() % omega;
    r.PSA = r.SD.each_row() % arma::square(omega);
    return r;
}

}  // namespace suite
