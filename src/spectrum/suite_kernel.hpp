#pragma once
// What the suite's oscillator kernels share: the argument checks and the four-double vectors
// the kernels step their oscillators in. Not part of the interface.
#include <armadillo>

#include <cstddef>
#include <cstring>

namespace suite::detail {

// Throws SuiteError for an empty record, dt <= 0 or not finite, no or non-positive periods,
// no damping ratio or one outside [0, 1).
void check_arguments(arma::uword samples, double dt, const arma::rowvec& periods, const arma::vec& damping);

// Oscillators are stepped in groups of kLanes periods whose state stays in registers over the
// whole record; a last group is filled up with oscillators that stay at rest.
constexpr std::size_t kLanes = 8;

// Four doubles as one value: one AVX2 register, or two SSE2 registers in the baseline build.
typedef double Quad __attribute__((vector_size(32)));
typedef long long QuadBits __attribute__((vector_size(32)));
constexpr std::size_t kQuads = kLanes / 4;

[[gnu::always_inline]] inline Quad load(const double* p) {
    Quad q;
    std::memcpy(&q, p, sizeof q);
    return q;
}

[[gnu::always_inline]] inline Quad magnitude(Quad x) {
    const QuadBits no_sign = {0x7fffffffffffffffLL, 0x7fffffffffffffffLL, 0x7fffffffffffffffLL, 0x7fffffffffffffffLL};
    return reinterpret_cast<Quad>(reinterpret_cast<QuadBits>(x) & no_sign);
}

}  // namespace suite::detail
