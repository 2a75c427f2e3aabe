// The BLAS and LAPACK adapter: each routine called through it gives the same bits whatever
// thread count the process has given the BLAS, on matrices large enough that a threaded BLAS
// splits its work (and then rounds its sums in another order).
#include "platform/core/lapack.hpp"

#include <armadillo>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

namespace lapack = platform::lapack;
using lapack::integer;

void set_threads(int count) {
    reinterpret_cast<void (*)(int)>(dlsym(RTLD_DEFAULT, "openblas_set_num_threads"))(count);
}
int threads() { return reinterpret_cast<int (*)()>(dlsym(RTLD_DEFAULT, "openblas_get_num_threads"))(); }

bool same_bits(const arma::mat& a, const arma::mat& b) {
    return a.n_rows == b.n_rows && a.n_cols == b.n_cols && std::equal(a.begin(), a.end(), b.begin());
}

struct Routine {
    const char* name;
    std::function<arma::mat(const arma::mat&)> result;
};

const integer one = 1;

const Routine routines[] = {
    {"dgemv", [](const arma::mat& A) {
         const integer n = static_cast<integer>(A.n_rows);
         const double alpha = 1.0, beta = 0.0;
         const arma::vec x = arma::linspace(-1.0, 1.0, A.n_cols);
         arma::vec y(A.n_rows);
         lapack::call(lapack::fortran::dgemv_, "N", &n, &n, &alpha, A.memptr(), &n, x.memptr(), &one, &beta,
                      y.memptr(), &one, 1);
         return arma::mat(y);
     }},
    {"dgetrf", [](const arma::mat& A) {
         arma::mat LU = A;
         const integer n = static_cast<integer>(A.n_rows);
         std::vector<integer> pivots(A.n_rows);
         integer info = 0;
         lapack::call(lapack::fortran::dgetrf_, &n, &n, LU.memptr(), &n, pivots.data(), &info);
         EXPECT_EQ(info, 0);
         return LU;
     }},
    {"dgehrd", [](const arma::mat& A) {
         arma::mat H = A;
         const integer n = static_cast<integer>(A.n_rows), low = 1;
         arma::vec tau(A.n_rows);
         integer lwork = 64 * n, info = 0;
         arma::vec work(static_cast<arma::uword>(lwork));
         lapack::call(lapack::fortran::dgehrd_, &n, &low, &n, H.memptr(), &n, tau.memptr(), work.memptr(), &lwork, &info);
         EXPECT_EQ(info, 0);
         return H;
     }},
};

}  // namespace

TEST(Lapack, EveryRoutineGivesTheSameBitsWhateverTheThreadCount) {
    if (dlsym(RTLD_DEFAULT, "openblas_set_num_threads") == nullptr) GTEST_SKIP() << "no OpenBLAS in the process";
    arma::arma_rng::set_seed(11);
    const arma::mat A = arma::randn(700, 700);
    const int before = threads();
    for (const Routine& r : routines) {
        SCOPED_TRACE(r.name);
        set_threads(1);
        const arma::mat reference = r.result(A);
        for (const int count : {2, 4, 8}) {
            SCOPED_TRACE(count);
            set_threads(count);
            EXPECT_TRUE(same_bits(r.result(A), reference));
            EXPECT_EQ(threads(), count);  // the count the call found is back
        }
    }
    set_threads(before);
}
