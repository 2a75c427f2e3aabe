#pragma once
// The thread count of the process's BLAS for the solvers' and the run's numeric stages.

namespace riccati {

// Runs the process's BLAS and LAPACK on one thread for its lifetime and restores the count it
// found. The Hessenberg QR and QZ iterations, the block reorderings and the time stepping make
// very many small BLAS calls; on a machine whose few cores are also busy with other work, the
// threads of a multithreaded BLAS wait for one another at every call, and a run takes several
// times as long as on one thread (the matrix products lose little). Without an OpenBLAS in the
// process it does nothing. Not for concurrent use from several threads.
class SingleThreadedBlas {
public:
    SingleThreadedBlas();
    ~SingleThreadedBlas();
    SingleThreadedBlas(const SingleThreadedBlas&) = delete;
    SingleThreadedBlas& operator=(const SingleThreadedBlas&) = delete;

private:
    int previous_ = 0;  // 0: nothing to restore
};

// Runs the BLAS on as many threads as it started with, for its lifetime, and restores the
// count it found: for stages made of a few large matrix products, which two threads nearly
// halve whatever else the machine does. `wanted` false leaves the count alone.
class AllBlasThreads {
public:
    explicit AllBlasThreads(bool wanted = true);
    ~AllBlasThreads();
    AllBlasThreads(const AllBlasThreads&) = delete;
    AllBlasThreads& operator=(const AllBlasThreads&) = delete;

private:
    int previous_ = 0;  // 0: nothing to restore
};

}  // namespace riccati
