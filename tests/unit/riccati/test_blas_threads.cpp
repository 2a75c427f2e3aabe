// The guards of the BLAS thread count: what each sets, what it leaves alone while stages run
// side by side, and what each restores.
#include "riccati/blas_threads.hpp"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

using GetThreads = int (*)();

int threads() { return reinterpret_cast<GetThreads>(dlsym(RTLD_DEFAULT, "openblas_get_num_threads"))(); }

}  // namespace

TEST(BlasThreads, SideBySideHoldsOneThreadAgainstTheInnerGuardsAndRestoresTheCountItFound) {
    if (dlsym(RTLD_DEFAULT, "openblas_get_num_threads") == nullptr) GTEST_SKIP() << "no OpenBLAS in the process";
    const riccati::SingleThreadedBlas outer;
    ASSERT_EQ(threads(), 1);
    int all = 0;
    {
        const riccati::AllBlasThreads every;
        all = threads();
        if (all == 1) GTEST_SKIP() << "the BLAS runs on one thread: there is no count to hold";
        {
            const riccati::SideBySideBlas side_by_side;
            EXPECT_EQ(threads(), 1);
            {
                const riccati::AllBlasThreads inner;  // held inside a solver: leaves the count alone
                EXPECT_EQ(threads(), 1);
                const riccati::SingleThreadedBlas innermost;
                EXPECT_EQ(threads(), 1);
            }
            EXPECT_EQ(threads(), 1);
        }
        EXPECT_EQ(threads(), all);  // the count the side-by-side guard found
        {
            const riccati::SingleThreadedBlas one;  // guards act again once it has ended
            EXPECT_EQ(threads(), 1);
        }
        EXPECT_EQ(threads(), all);
    }
    EXPECT_EQ(threads(), 1);
}

TEST(BlasThreads, SideBySideChoiceCanBeSetAndHandedBackToTheMachine) {
    const bool machine = riccati::side_by_side();
    riccati::set_side_by_side(!machine);
    EXPECT_EQ(riccati::side_by_side(), !machine);
    riccati::set_side_by_side(machine);
    EXPECT_EQ(riccati::side_by_side(), machine);
    riccati::set_side_by_side(std::nullopt);
    EXPECT_EQ(riccati::side_by_side(), machine);
}
