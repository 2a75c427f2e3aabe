#pragma once
// The BLAS and LAPACK routines that the engine and the solvers call directly, where the array
// library offers no wrapper: the system's Fortran interface (arguments by pointer, the hidden
// lengths of character arguments last) with one integer type, and one way to call them.
//
// Every call goes through `call`, which runs the routine with the BLAS on one thread: a
// threaded BLAS splits its products and reductions by its thread count (LU, Hessenberg
// reduction and matrix-vector products alike), so only on one thread does each value form in
// one order whatever the machine or its environment asks for.
#include "platform/core/blas_threads.hpp"

#include <complex>
#include <cstddef>

namespace platform::lapack {

// The integer of the interface: the system's BLAS and LAPACK are built with 32-bit integers.
using integer = int;
using zcomplex = std::complex<double>;

// The routines as the libraries export them; call them through `call`.
namespace fortran {

extern "C" {
void dgges_(const char* jobvsl, const char* jobvsr, const char* sort, void* selctg, const integer* n, double* a,
            const integer* lda, double* b, const integer* ldb, integer* sdim, double* alphar, double* alphai,
            double* beta, double* vsl, const integer* ldvsl, double* vsr, const integer* ldvsr, double* work,
            const integer* lwork, integer* bwork, integer* info, std::size_t, std::size_t, std::size_t);
void dgges3_(const char* jobvsl, const char* jobvsr, const char* sort, void* selctg, const integer* n, double* a,
             const integer* lda, double* b, const integer* ldb, integer* sdim, double* alphar, double* alphai,
             double* beta, double* vsl, const integer* ldvsl, double* vsr, const integer* ldvsr, double* work,
             const integer* lwork, integer* bwork, integer* info, std::size_t, std::size_t, std::size_t);
void dtrsen_(const char* job, const char* compq, const integer* select, const integer* n, double* t, const integer* ldt,
             double* q, const integer* ldq, double* wr, double* wi, integer* m, double* s, double* sep, double* work,
             const integer* lwork, integer* iwork, const integer* liwork, integer* info, std::size_t, std::size_t);
void dtgsen_(const integer* ijob, const integer* wantq, const integer* wantz, const integer* select, const integer* n,
             double* a, const integer* lda, double* b, const integer* ldb, double* alphar, double* alphai, double* beta,
             double* q, const integer* ldq, double* z, const integer* ldz, integer* m, double* pl, double* pr,
             double* dif, double* work, const integer* lwork, integer* iwork, const integer* liwork, integer* info);
void dtrexc_(const char* compq, const integer* n, double* t, const integer* ldt, double* q, const integer* ldq,
             integer* ifst, integer* ilst, double* work, integer* info, std::size_t);
void dgetrf_(const integer* m, const integer* n, double* a, const integer* lda, integer* ipiv, integer* info);
void dgetrs_(const char* trans, const integer* n, const integer* nrhs, const double* a, const integer* lda,
             const integer* ipiv, double* b, const integer* ldb, integer* info, std::size_t);
void dtrcon_(const char* norm, const char* uplo, const char* diag, const integer* n, const double* a,
             const integer* lda, double* rcond, double* work, integer* iwork, integer* info, std::size_t, std::size_t,
             std::size_t);
void dtrsm_(const char* side, const char* uplo, const char* transa, const char* diag, const integer* m,
            const integer* n, const double* alpha, const double* a, const integer* lda, double* b, const integer* ldb,
            std::size_t, std::size_t, std::size_t, std::size_t);
void dtrsyl_(const char* trana, const char* tranb, const integer* isgn, const integer* m, const integer* n,
             const double* a, const integer* lda, const double* b, const integer* ldb, double* c, const integer* ldc,
             double* scale, integer* info, std::size_t, std::size_t);
void dgebal_(const char* job, const integer* n, double* a, const integer* lda, integer* ilo, integer* ihi,
             double* scale, integer* info, std::size_t);
void dgebak_(const char* job, const char* side, const integer* n, const integer* ilo, const integer* ihi,
             const double* scale, const integer* m, double* v, const integer* ldv, integer* info, std::size_t,
             std::size_t);
void dgeqrf_(const integer* m, const integer* n, double* a, const integer* lda, double* tau, double* work,
             const integer* lwork, integer* info);
void dormqr_(const char* side, const char* trans, const integer* m, const integer* n, const integer* k, const double* a,
             const integer* lda, const double* tau, double* c, const integer* ldc, double* work, const integer* lwork,
             integer* info, std::size_t, std::size_t);
void zgetrf_(const integer* m, const integer* n, zcomplex* a, const integer* lda, integer* ipiv, integer* info);
void ztrcon_(const char* norm, const char* uplo, const char* diag, const integer* n, const zcomplex* a,
             const integer* lda, double* rcond, zcomplex* work, double* rwork, integer* info, std::size_t, std::size_t,
             std::size_t);
void ztrsm_(const char* side, const char* uplo, const char* transa, const char* diag, const integer* m,
            const integer* n, const zcomplex* alpha, const zcomplex* a, const integer* lda, zcomplex* b,
            const integer* ldb, std::size_t, std::size_t, std::size_t, std::size_t);
void zgeqrf_(const integer* m, const integer* n, zcomplex* a, const integer* lda, zcomplex* tau, zcomplex* work,
             const integer* lwork, integer* info);
void zungqr_(const integer* m, const integer* n, const integer* k, zcomplex* a, const integer* lda, const zcomplex* tau,
             zcomplex* work, const integer* lwork, integer* info);
void dgehrd_(const integer* n, const integer* ilo, const integer* ihi, double* a, const integer* lda, double* tau,
             double* work, const integer* lwork, integer* info);
void dhseqr_(const char* job, const char* compz, const integer* n, const integer* ilo, const integer* ihi, double* h,
             const integer* ldh, double* wr, double* wi, double* z, const integer* ldz, double* work,
             const integer* lwork, integer* info, std::size_t, std::size_t);
void dhsein_(const char* side, const char* eigsrc, const char* initv, integer* select, const integer* n,
             const double* h, const integer* ldh, double* wr, const double* wi, double* vl, const integer* ldvl,
             double* vr, const integer* ldvr, const integer* mm, integer* m, double* work, integer* ifaill,
             integer* ifailr, integer* info, std::size_t, std::size_t, std::size_t);
void dormhr_(const char* side, const char* trans, const integer* m, const integer* n, const integer* ilo,
             const integer* ihi, const double* a, const integer* lda, const double* tau, double* c, const integer* ldc,
             double* work, const integer* lwork, integer* info, std::size_t, std::size_t);
void dgemv_(const char* trans, const integer* m, const integer* n, const double* alpha, const double* a,
            const integer* lda, const double* x, const integer* incx, const double* beta, double* y,
            const integer* incy, std::size_t);
}

}  // namespace fortran

// Calls `routine` (one of `fortran`) with `arguments`, the BLAS on one thread for its duration.
template <class Routine, class... Arguments>
void call(Routine* routine, Arguments... arguments) {
    const SingleThreadedBlas one_thread;
    routine(arguments...);
}

}  // namespace platform::lapack
