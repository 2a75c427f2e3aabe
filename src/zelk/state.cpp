#include "zelk/state.hpp"

#include "platform/core/errors.hpp"
#include "platform/core/text.hpp"

#include <cmath>
#include <string>

namespace zelk {
namespace {

arma::mat number(double x) { return arma::mat(1, 1, arma::fill::value(x)); }

// The one number a rebuild reads from a variable; the parameter file could have put an empty
// or larger matrix there.
double single_number(const arma::mat& value, const char* name) {
    if (value.n_elem != 1)
        throw platform::UsageError(std::string("The parameter ") + name + " must hold one number; it holds a " +
                                   std::to_string(value.n_rows) + "-by-" + std::to_string(value.n_cols) +
                                   " array.");
    return value(0);
}

// A row of `count` copies of `value`. A count below one gives an empty row, a fractional
// count its whole part.
arma::mat copies(double value, double count) {
    const double n = std::isfinite(count) && count > 0 ? std::floor(count) : 0;
    return arma::mat(1, static_cast<arma::uword>(n), arma::fill::value(value));
}

}  // namespace

void rebuild_derived_rows(Zelk& z) {
    // Read every input before writing anything, so a bad value leaves the state as it was.
    const double ndof = single_number(z.ndof, "ndof");
    const double conmass = single_number(z.conmass, "conmass");
    const double constiff = single_number(z.constiff, "constiff");
    const double condamp = single_number(z.condamp, "condamp");
    const double numtmd = single_number(z.numtmd, "numtmd");
    const double numsingle = single_number(z.numsingle, "numsingle");
    const double numdefm = single_number(z.numdefm, "numdefm");
    const double selfeq = single_number(z.selfeq, "selfeq");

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

}  // namespace zelk
