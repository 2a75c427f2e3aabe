#pragma once
// The thread count of the process's BLAS for the solvers' and the run's numeric stages.

#include <optional>

namespace platform {

// Runs the process's BLAS and LAPACK on one thread for its lifetime and restores the count it
// found. A multithreaded BLAS splits its products and reductions by the number of threads it
// has, so the rounding of a sum, and with it the last bits of a result, would depend on the
// machine and its environment; on one thread every routine forms each value in one order, and a
// run or a solver gives the same bits on every machine. (The Hessenberg QR and QZ iterations,
// the block reorderings and the time stepping are besides made of very many small calls, at
// which the threads of a multithreaded BLAS mostly wait for one another.) Without an OpenBLAS in
// the process it does nothing. While a SideBySideBlas lives it leaves the count alone.
class SingleThreadedBlas {
public:
    SingleThreadedBlas();
    ~SingleThreadedBlas();
    SingleThreadedBlas(const SingleThreadedBlas&) = delete;
    SingleThreadedBlas& operator=(const SingleThreadedBlas&) = delete;

private:
    int previous_ = 0;  // 0: nothing to restore
};

// Runs the BLAS on one thread for its lifetime, for stages that two threads of the process run
// side by side: the count is the process's, so meanwhile the guard above, which the solvers
// and stages hold inside, leaves it alone. Restores the count it found. Made and ended by the
// thread that starts and joins the others.
class SideBySideBlas {
public:
    SideBySideBlas();
    ~SideBySideBlas();
    SideBySideBlas(const SideBySideBlas&) = delete;
    SideBySideBlas& operator=(const SideBySideBlas&) = delete;

private:
    int previous_ = 0;  // 0: nothing to restore
};

// Whether stages that do not depend on one another run side by side on two threads of the
// process, each with its BLAS on one thread, rather than one after another: where the machine
// has two processors or more. Either way each value is formed in the same order, so the choice
// changes the time a run takes, never its results. `set_side_by_side` overrides the machine's
// answer (nullopt: the machine decides again), for comparing the two ways.
bool side_by_side();
void set_side_by_side(std::optional<bool> choice);

// Puts the BLAS on one thread for the rest of the process, as a SingleThreadedBlas that is never
// ended, and stops the pool of worker threads OpenBLAS started when it loaded, whose idle
// workers would otherwise poll for work beside a program whose work keeps to one thread.
void one_blas_thread_from_now();

}  // namespace platform
