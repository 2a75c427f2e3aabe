#include "zelk/state.hpp"

#include "platform/core/errors.hpp"
#include "platform/core/text.hpp"

#include <cmath>
#include <string>

namespace zelk {
namespace {

arma::mat number(double x) { return arma::mat(1, 1, arma::fill::value(x)); }

// A row of `count` copies of `value`. A count below one gives an empty row, a fractional
// count its whole part.
arma::mat copies(double value, double count) {
    return arma::mat(1, platform::count_of(count, platform::Counting::down).value_or(0), arma::fill::value(value));
}

}  // namespace

void rebuild_derived_rows(Zelk& z) {
    // Read every input before writing anything, so a bad value leaves the state as it was; the
    // parameter file could have put an empty or larger matrix into any of them.
    using platform::held_number;
    const double ndof = held_number(z.ndof, "ndof");
    const double conmass = held_number(z.conmass, "conmass");
    const double constiff = held_number(z.constiff, "constiff");
    const double condamp = held_number(z.condamp, "condamp");
    const double numtmd = held_number(z.numtmd, "numtmd");
    const double numsingle = held_number(z.numsingle, "numsingle");
    const double numdefm = held_number(z.numdefm, "numdefm");
    const double selfeq = held_number(z.selfeq, "selfeq");

    z.nod_con = number(ndof);
    z.m = copies(conmass, ndof);
    z.k = copies(constiff, ndof);
    z.c = copies(condamp, ndof);
    z.nodloc = copies(ndof, numtmd);
    z.Esingle = copies(ndof, numsingle);
    z.Eselfeq = arma::join_rows(copies(ndof, selfeq).t(), copies(ndof - 1, selfeq).t());
    z.eldefm = copies(ndof, numdefm);
    lower_nummode(z, ndof);
}

void lower_nummode(Zelk& z, double limit) {
    if (platform::istrue(arma::conv_to<arma::mat>::from(z.nummode > limit))) z.nummode = {limit};
}

void store_element(arma::mat& row, double index, double value) {
    if (!(index >= 1)) return;
    const auto i = static_cast<arma::uword>(index);
    if (i > row.n_elem) {
        arma::mat grown(1, i, arma::fill::zeros);
        for (arma::uword j = 0; j < row.n_elem; ++j) grown(0, j) = row(j);
        row = std::move(grown);
    }
    row(i - 1) = value;
}

void fit_row(arma::mat& row, double count, double fill) {
    if (!(count >= 0)) return;
    const auto n = static_cast<arma::uword>(count);
    for (arma::uword j = row.n_elem + 1; j <= n; ++j) store_element(row, static_cast<double>(j), fill);
    if (row.n_elem > n) row = arma::mat(row.memptr(), 1, n);
}

}  // namespace zelk
