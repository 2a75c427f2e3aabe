// Peaks of the exact piecewise-linear oscillator between the record's samples: the response
// spectra of the suite.
#include "spectrum/suite.hpp"
#include "spectrum/suite_kernel.hpp"

#include <algorithm>
#include <cmath>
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

// A step whose oscillator turns by more than this many radians (omega*dt) is examined in
// pieces of at most this angle, and is watched with the bound of stiff oscillators.
constexpr double kPieceAngle = 0.5;
constexpr double kStiffAngle = 0.5;

// What the examination of one oscillator's step needs beyond the vectorised step.
struct Lane {
    double omega = 1, zeta = 0, dt = 1;
    int pieces = 1;   // the step is examined in this many pieces of dt/pieces
    LinearStep piece{};  // the exact step over one piece
    double gate_ratio = 1;  // 1 - (omega*dt)²/4 for oscillators watched by the crest margin
};

struct alignas(64) PeakGroup {
    double phi11[kLanes] = {}, phi12[kLanes] = {}, phi21[kLanes] = {}, phi22[kLanes] = {};
    double now1[kLanes] = {}, now2[kLanes] = {}, next1[kLanes] = {}, next2[kLanes] = {};
    // The bound of stiff oscillators (see may_exceed): -1/omega², 2*zeta/omega³, zeta*omega,
    // 1/omega_d, omega².
    double static_gain[kLanes] = {}, slope_gain[kLanes] = {}, zeta_omega[kLanes] = {}, inverse_wd[kLanes] = {},
           omega2[kLanes] = {};
    Lane lane[kLanes];
    std::size_t lanes = 0;  // oscillators in the group (the rest stay at rest)
    std::size_t tail = 0;   // free-vibration steps after the record, for the group's longest period
    bool stiff = false;
};

// The record's largest |a|, for the crest margins of u'.
struct GroundBounds {
    double acceleration = 0;
};

// The peaks found so far and the gates: an oscillator's step is examined when its response
// may pass a gate.
struct Watch {
    double u[kLanes] = {}, v[kLanes] = {};
    double gate_u[kLanes] = {}, gate_v[kLanes] = {};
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
        Lane& l = g.lane[i];
        l.omega = omega, l.zeta = zeta, l.dt = dt;
        const double angle = omega * dt;
        l.pieces = static_cast<int>(std::max(1.0, std::ceil(angle / kPieceAngle)));
        l.piece = l.pieces > 1 ? linear_step(omega, zeta, dt / l.pieces) : s;
        l.gate_ratio = 1.0 - 0.25 * angle * angle;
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

// The gates after the peaks have changed. A stiff group's bound (below) holds over the whole
// step, so its gates are the peaks. Otherwise a crest of value U inside a step lies within
// dt/2 of one end, which is then at least U - M*dt²/8, M the largest |u''| over the step; with
// M <= |a| + 2*zeta*omega*|u'| + omega²*|u| (and for u', M <= |a'| + 2*zeta*omega*|u''| +
// omega²*|u'|), and a factor 2 for safety, a crest above the peak leaves an end above the gate.
// The ground's own terms, dt²/4 times the step's largest |a| and its |a'|, are added to the
// ends by the hot loop; the gates hold the rest.
void set_gates(const PeakGroup& g, const GroundBounds& ground, Watch& w) {
    for (std::size_t i = 0; i < g.lanes; ++i) {
        if (g.stiff) {
            w.gate_u[i] = w.u[i], w.gate_v[i] = w.v[i];
            continue;
        }
        const Lane& l = g.lane[i];
        const double h2 = 0.25 * l.dt * l.dt, c = 2.0 * l.zeta * l.omega;
        w.gate_u[i] = l.gate_ratio * w.u[i] - h2 * c * w.v[i];
        w.gate_v[i] = l.gate_ratio * w.v[i] - h2 * c * (ground.acceleration + l.omega * l.omega * w.u[i]);
    }
    // The lanes that fill up the group never pass their gates.
    for (std::size_t i = g.lanes; i < kLanes; ++i) w.gate_u[i] = w.gate_v[i] = 1.0;
}

static_assert(kQuads == 2, "the hot loop joins the passes of two quads");

[[gnu::always_inline]] inline bool any(QuadBits m) { return (m[0] | m[1] | m[2] | m[3]) != 0; }

// The hot loop: the oscillators of one group stepped together exactly through the record and
// the group's tail (ground at rest), from rest, in vector registers. A step is handed to
// `examine` for the oscillators whose response may pass their gates inside it:
// - stiff groups: |u(t)| <= max(|up(0)|, |up(dt)|) + R and |u'(t)| <= |a'|/omega² + omega*R over
//   the step, up = -a/omega² + 2*zeta*a'/omega³ the particular response to the linear ground
//   motion and R = sqrt(w² + ((w' + zeta*omega*w)/omega_d)²) the amplitude of the free
//   vibration w = u - up at the step's start, which only decays;
// - the others: either end of the step above its gate (set_gates).
// Built for AVX2 and for any x86-64, chosen at load time, without fused multiply-add so that
// both give the same bits.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
__attribute__((target_clones("avx2", "default")))
#endif
void march_peaks(const PeakGroup& g, const double* acceleration, std::size_t samples, double dt, const GroundBounds& ground,
                 Watch& w) {
    Quad p11[kQuads], p12[kQuads], p21[kQuads], p22[kQuads], n1[kQuads], n2[kQuads], x1[kQuads], x2[kQuads];
    Quad u[kQuads] = {}, v[kQuads] = {}, gu[kQuads], gv[kQuads];
    for (std::size_t q = 0; q < kQuads; ++q) {
        p11[q] = load(g.phi11 + 4 * q), p12[q] = load(g.phi12 + 4 * q), p21[q] = load(g.phi21 + 4 * q);
        p22[q] = load(g.phi22 + 4 * q), n1[q] = load(g.now1 + 4 * q), n2[q] = load(g.now2 + 4 * q);
        x1[q] = load(g.next1 + 4 * q), x2[q] = load(g.next2 + 4 * q);
    }
    set_gates(g, ground, w);
    auto load_gates = [&] {
        for (std::size_t q = 0; q < kQuads; ++q) gu[q] = load(w.gate_u + 4 * q), gv[q] = load(w.gate_v + 4 * q);
    };
    load_gates();
    const std::size_t steps = samples + g.tail;
    const double margin = 0.25 * dt * dt;
    for (std::size_t k = 0; k < steps; ++k) {
        const double a_now = k < samples ? acceleration[k] : 0.0;
        const double a_next = k + 1 < samples ? acceleration[k + 1] : 0.0;
        Quad un[kQuads], vn[kQuads];
        QuadBits pass[kQuads] = {};
        // The ground's terms of the crest margins of this step (set_gates).
        const double ground_u = margin * std::max(std::fabs(a_now), std::fabs(a_next));
        const double ground_v = margin * std::fabs(a_next - a_now) / dt;
        for (std::size_t q = 0; q < kQuads; ++q) {
            un[q] = p11[q] * u[q] + p12[q] * v[q] + (n1[q] * a_now + x1[q] * a_next);
            vn[q] = p21[q] * u[q] + p22[q] * v[q] + (n2[q] * a_now + x2[q] * a_next);
        }
        if (g.stiff) {
            const double slope = (a_next - a_now) / dt;
            for (std::size_t q = 0; q < kQuads; ++q) {
                const Quad ks = load(g.static_gain + 4 * q), kd = load(g.slope_gain + 4 * q);
                const Quad from = ks * a_now + kd * slope, to = ks * a_next + kd * slope;
                const Quad forced_u = magnitude(from) > magnitude(to) ? magnitude(from) : magnitude(to);
                const Quad forced_v = magnitude(ks * slope);
                const Quad free_u = u[q] - from, free_v = v[q] - ks * slope;
                const Quad turned = (free_v + load(g.zeta_omega + 4 * q) * free_u) * load(g.inverse_wd + 4 * q);
                const Quad amplitude2 = free_u * free_u + turned * turned;
                const Quad room_u = gu[q] - forced_u, room_v = gv[q] - forced_v;
                pass[q] = (room_u <= 0) | (amplitude2 > room_u * room_u) | (room_v <= 0) |
                          (load(g.omega2 + 4 * q) * amplitude2 > room_v * room_v);
            }
        } else {
            for (std::size_t q = 0; q < kQuads; ++q)
                pass[q] = (magnitude(un[q]) + ground_u > gu[q]) | (magnitude(vn[q]) + ground_v > gv[q]);
        }
        if (any(pass[0] | pass[1])) [[unlikely]] {
            double u0[kLanes], v0[kLanes], u1[kLanes], v1[kLanes];
            long long passed[kLanes];
            std::memcpy(u0, u, sizeof u0), std::memcpy(v0, v, sizeof v0);
            std::memcpy(u1, un, sizeof u1), std::memcpy(v1, vn, sizeof v1);
            std::memcpy(passed, pass, sizeof passed);
            for (std::size_t i = 0; i < g.lanes; ++i)
                if (passed[i]) examine(g.lane[i], u0[i], v0[i], u1[i], v1[i], a_now, a_next, w.u[i], w.v[i]);
            set_gates(g, ground, w);
            // The step after one whose end passed a gate is examined as well: a crest just
            // after that end leaves it as the step's higher end.
            if (!g.stiff)
                for (std::size_t i = 0; i < g.lanes; ++i)
                    if (passed[i] && (std::fabs(u1[i]) + ground_u > w.gate_u[i] || std::fabs(v1[i]) + ground_v > w.gate_v[i]))
                        w.gate_u[i] = -1.0;
            load_gates();
        }
        for (std::size_t q = 0; q < kQuads; ++q) u[q] = un[q], v[q] = vn[q];
    }
}

}  // namespace

ResponseSpectra response_spectra(const arma::vec& acceleration, double dt, const arma::rowvec& periods,
                                 const arma::vec& damping) {
    detail::check_arguments(acceleration.n_elem, dt, periods, damping);
    GroundBounds ground;
    const arma::uword n = acceleration.n_elem;
    ground.acceleration = arma::abs(acceleration).max();
    ResponseSpectra r;
    r.SD.set_size(damping.n_elem, periods.n_elem);
    r.SV.set_size(damping.n_elem, periods.n_elem);
    for (arma::uword d = 0; d < damping.n_elem; ++d) {
        const std::vector<PeakGroup> groups = peak_groups(periods, damping(d), dt);
        for (std::size_t b = 0; b < groups.size(); ++b) {
            Watch w;
            march_peaks(groups[b], acceleration.memptr(), n, dt, ground, w);
            for (std::size_t i = 0; i < groups[b].lanes; ++i) {
                r.SD(d, b * kLanes + i) = w.u[i];
                r.SV(d, b * kLanes + i) = w.v[i];
            }
        }
    }
    const arma::rowvec omega = 2.0 * std::numbers::pi / periods;
    r.PSV = r.SD.each_row() % omega;
    r.PSA = r.SD.each_row() % arma::square(omega);
    return r;
}

}  // namespace suite
