#include "riccati/riccati.hpp"
// Bodies arrive with the next commit; the interface is fixed so that callers can link.
namespace riccati {
namespace { [[noreturn]] void pending(const char* name) { throw platform::NumericError(std::string(name) + ": not built yet"); } }
arma::cx_mat22 givens(cx, cx) { pending("givens"); }
SchurForm schord(arma::cx_mat, arma::cx_mat, arma::vec) { pending("schord"); }
TriangularPencil qzexch(arma::cx_mat, arma::cx_mat, arma::cx_mat, const arma::uvec&) { pending("qzexch"); }
arma::cx_vec qzeig(const arma::cx_vec&) { pending("qzeig"); }
arma::cx_vec qzeig(const arma::mat&, const arma::mat&) { pending("qzeig"); }
arma::cx_vec qzeig(const arma::cx_mat&, const arma::cx_mat&) { pending("qzeig"); }
Result care(const arma::mat&, const arma::mat&, const arma::mat&, const Options&) { pending("care"); }
Result dare(const arma::mat&, const arma::mat&, const arma::mat&, const Options&) { pending("dare"); }
}  // namespace riccati
