// Adapters from positional values to the typed interface. They only convert: every rule of
// the solvers lives in the typed functions.
#include "riccati/dispatch_entries.hpp"

#include "platform/core/errors.hpp"
#include "riccati/riccati.hpp"

#include <algorithm>
#include <cmath>

namespace riccati {

namespace {

using platform::Args;
using platform::Outputs;
using platform::Value;

const char* const not_enough = "Not enough input arguments.";
const char* const too_many = "Too many input arguments.";

// Called first in the entries that have a minimum count, because they then index args directly; a
// shorter list ends here as an ArgumentError instead of an access past its end.
void require_inputs(const Args& args, std::size_t least) {
    if (args.size() < least) throw ArgumentError(not_enough);
}

bool is_text(const Value& v) { return std::holds_alternative<std::string>(v); }

// Real arrays are widened with zero imaginary parts, so the callers need one code path for both
// kinds. Whatever holds neither kind of matrix, a text for instance, throws with the entry's name
// in front.
arma::cx_mat complex_matrix(const Value& v, std::string_view function) {
    if (const auto* m = std::get_if<arma::mat>(&v)) return arma::conv_to<arma::cx_mat>::from(*m);
    if (const auto* c = std::get_if<arma::cx_mat>(&v)) return *c;
    throw ArgumentError(std::string(function) + ": arguments must be numeric arrays.");
}

// Real data; complex data whose imaginary parts are all zero counts as real.
arma::mat real_matrix(const Value& v, std::string_view function) {
    if (const auto* m = std::get_if<arma::mat>(&v)) return *m;
    if (const auto* c = std::get_if<arma::cx_mat>(&v)) {
        // A NaN imaginary part compares unequal to zero, so it is refused as well; a negative zero
        // passes as real.
        if (arma::any(arma::vectorise(arma::imag(*c)) != 0))
            throw ArgumentError(std::string(function) + ": A, B, Q, R, S and E must be real.");
        return arma::real(*c);
    }
    throw ArgumentError(std::string(function) + ": arguments must be numeric arrays.");
}

// Takes the first element in column-major order and ignores the rest, so a matrix can stand where
// a scalar is expected. The emptiness check has to come before m(0).
cx first_element(const Value& v, std::string_view function) {
    const arma::cx_mat m = complex_matrix(v, function);
    if (m.is_empty()) throw ArgumentError(std::string(function) + ": arguments must not be empty.");
    return m(0);
}

// Complex results whose imaginary parts are all zero are handed back as real arrays.
Value simplify(const arma::cx_mat& m) {
    // The test is exact, without a tolerance: one imaginary part of 1e-300, or a NaN, keeps the
    // whole array complex.
    if (arma::all(arma::vectorise(arma::imag(m)) == 0)) return arma::mat(arma::real(m));
    return m;
}

Value scalar(double x) { return platform::scalar(x); }

}  // namespace

Outputs givens_entry(int, const Args& args) {
    require_inputs(args, 2);
    return {simplify(arma::cx_mat(givens(first_element(args[0], "givens"), first_element(args[1], "givens"))))};
}

Outputs schord_entry(int, const Args& args) {
    require_inputs(args, 3);
    const arma::cx_mat T = complex_matrix(args[1], "schord");
    // Checked before args[0] is converted, so a nonsquare T is reported ahead of a bad U. The
    // third argument may have any shape: it is flattened column by column and its imaginary parts
    // are dropped without an error.
    if (T.n_rows != T.n_cols) throw ArgumentError("Nonsquare Ti");
    SchurForm r = schord(complex_matrix(args[0], "schord"), T,
                         arma::vectorise(arma::real(complex_matrix(args[2], "schord"))));
    return {simplify(r.U), simplify(r.T)};
}

Outputs qzexch_entry(int, const Args& args) {
    require_inputs(args, 4);
    const arma::vec p = arma::vectorise(real_matrix(args[3], "qzexch"));
    const arma::cx_mat AA = complex_matrix(args[0], "qzexch"), BB = complex_matrix(args[1], "qzexch"),
                       Z = complex_matrix(args[2], "qzexch");
    // A wrong permutation would index outside the pencil: refuse it before touching anything.
    arma::uvec perm(p.n_elem);
    std::vector<bool> seen(p.n_elem, false);
    const bool fits = AA.n_rows >= p.n_elem && AA.n_cols >= p.n_elem && arma::size(BB) == arma::size(AA) &&
                      Z.n_cols >= p.n_elem;
    for (arma::uword i = 0; i < p.n_elem; ++i) {
        const double v = p(i);
        // The order of the tests matters: the range is settled before v - 1 indexes seen. NaN
        // fails the floor comparison and infinity the upper bound. With p = [2 2] the first 2
        // marks seen[1] and the second is refused.
        if (!fits || v != std::floor(v) || v < 1 || v > static_cast<double>(p.n_elem) || seen[static_cast<std::size_t>(v) - 1])
            throw ArgumentError("qzexch: p must be a permutation of 1..N that fits the pencil.");
        seen[static_cast<std::size_t>(v) - 1] = true;
        // From counting at one to counting at zero: p = [2 3 1] becomes perm = [1 2 0].
        perm(i) = static_cast<arma::uword>(v) - 1;
    }
    TriangularPencil r = qzexch(AA, BB, Z, perm);
    return {simplify(r.AA), simplify(r.BB), simplify(r.Z)};
}

Outputs qzeig_entry(int, const Args& args) {
    require_inputs(args, 1);
    if (args.size() == 1) {
        const arma::cx_mat e = complex_matrix(args[0], "qzeig");
        arma::cx_mat out = qzeig(arma::cx_vec(arma::vectorise(e)));
        // The eigenvalues travel as a column, so a row input gets its shape back here. strans does
        // not conjugate; a Hermitian transpose would flip the sign of each imaginary part.
        if (e.n_rows == 1) out = arma::strans(out);
        return {simplify(out)};
    }
    const auto* A = std::get_if<arma::mat>(&args[0]);
    const auto* B = std::get_if<arma::mat>(&args[1]);
    // The real overload is taken only when both matrices are stored as real. If either is complex,
    // both are widened below, where a non-numeric argument also throws.
    if (A && B) return {simplify(qzeig(*A, *B))};
    return {simplify(qzeig(complex_matrix(args[0], "qzeig"), complex_matrix(args[1], "qzeig")))};
}

Outputs abcdchk_entry(int, const Args& args) {
    // Arguments not supplied stay 0-by-0 real matrices with a default Shape; the true count goes
    // to abcdchk_shapes separately.
    Value values[4] = {arma::mat(), arma::mat(), arma::mat(), arma::mat()};
    Shape shapes[4];
    for (std::size_t i = 0; i < args.size() && i < 4; ++i) {
        values[i] = args[i];
        const auto [r, c] = platform::dimensions(args[i]);
        shapes[i] = {r, c};
    }
    const AbcdShapes s = abcdchk_shapes(shapes[0], shapes[1], shapes[2], shapes[3], static_cast<int>(args.size()));
    const Shape filled[4] = {s.A, s.B, s.C, s.D};
    // Only blocks flagged as filled are replaced, by zeros of the size abcdchk_shapes returned.
    // The others go back as the values that came in, text or complex data included.
    for (int i = 0; i < 4; ++i)
        if (s.filled[i]) values[i] = arma::mat(filled[i].rows, filled[i].cols, arma::fill::zeros);
    return {s.msg, values[0], values[1], values[2], values[3]};
}

namespace {

// care and dare read their optional inputs alike: a text in position 4, 5 or 6 is the option
// text and that argument takes its default; the later position wins, and any of them wins over
// position 7.
struct Positional {
    arma::mat A, B, Q;
    Options options;
};

Positional read_solver_inputs(const Args& args, int nargout, std::string_view function) {
    require_inputs(args, 3);
    if (args.size() > 7) throw ArgumentError(too_many);
    Positional in;
    in.A = real_matrix(args[0], function);
    in.B = real_matrix(args[1], function);
    in.Q = real_matrix(args[2], function);
    std::string option_text = "E";
    // Position 7 is read before the loop over positions 4 to 6, which is what lets an earlier text
    // override it. It must be a text even when it is then overridden.
    if (args.size() >= 7) {
        if (!is_text(args[6])) throw ArgumentError(std::string(function) + ": the option must be a text.");
        option_text = std::get<std::string>(args[6]);
    }
    std::optional<arma::mat>* slots[3] = {&in.options.R, &in.options.S, &in.options.E};
    // Position i fills slot i - 3: R, S, then E. A text leaves its slot unset, so in (A, B, Q,
    // text, S) R stays empty and S is still read from position 5.
    for (std::size_t i = 3; i < args.size() && i < 6; ++i) {
        if (is_text(args[i])) option_text = std::get<std::string>(args[i]);
        else *slots[i - 3] = real_matrix(args[i], function);
    }
    apply_option_text(in.options, option_text);
    // A call that asks for no output counts as asking for one, and requests above four count as
    // four.
    in.options.outputs = std::clamp(nargout, 1, 4);
    return in;
}

Outputs solver_outputs(const Result& r) {
    // The implicit form is tested first, so it returns its four values whatever report_code says.
    // L comes third there but second in the ordinary form.
    if (r.implicit) return {simplify(r.X1), simplify(r.X2), simplify(r.L), scalar(r.RR)};
    // A nonzero report code is not thrown: the caller gets three empty matrices and must read RR,
    // the fourth output, to learn of it.
    if (r.report_code != 0) return {arma::mat(), arma::mat(), arma::mat(), scalar(r.RR)};
    return {r.X, simplify(r.L), r.G, scalar(r.RR)};
}

}  // namespace

Outputs care_entry(int nargout, const Args& args) {
    Positional in = read_solver_inputs(args, nargout, "care");
    return solver_outputs(care(in.A, in.B, in.Q, in.options));
}

Outputs dare_entry(int nargout, const Args& args) {
    Positional in = read_solver_inputs(args, nargout, "dare");
    // The re-orthonormalisation through E follows the input count: a sixth input, even a
    // text standing in its place, counts as E given.
    if (args.size() > 5 && !in.options.E) in.options.E = arma::mat(arma::eye(in.B.n_rows, in.B.n_rows));
    return solver_outputs(dare(in.A, in.B, in.Q, in.options));
}

// The negative counts of dare and care set no upper limit, so read_solver_inputs enforces the
// maximum of seven itself. qzeig declares two inputs but also accepts one.
std::vector<platform::DispatchEntry> dispatch_entries() {
    return {
        {"givens", givens_entry, 2, 1},   {"schord", schord_entry, 3, 2},   {"qzexch", qzexch_entry, 4, 3},
        {"qzeig", qzeig_entry, 2, 1},     {"abcdchk", abcdchk_entry, 4, 5}, {"dare", dare_entry, -4, 4},
        {"care", care_entry, -4, 4},
    };
}

}  // namespace riccati
