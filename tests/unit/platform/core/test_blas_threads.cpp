// The guards of the BLAS thread count: what each sets, what it leaves alone while stages run
// side by side, and what each restores.
#include "platform/core/blas_threads.hpp"

#include <armadillo>
#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

using GetThreads = int (*)();

int threads() { return reinterpret_cast<GetThreads>(dlsym(RTLD_DEFAULT, "openblas_get_num_threads"))(); }

// A matrix product, so that the process links the system's BLAS as the programs do (the
// guards look OpenBLAS up in the process, and a binary that calls no BLAS routine has none).
[[maybe_unused]] const double blas_in_the_process = arma::accu(arma::mat(8, 8, arma::fill::ones) * arma::mat(8, 8, arma::fill::ones));

}  // namespace

// The count a test sets, restored when the test ends (the other guards restore what they found).
class ThreadCount {
public:
    explicit ThreadCount(int count) : previous_(threads()) { set(count); }
    ~ThreadCount() { set(previous_); }
    ThreadCount(const ThreadCount&) = delete;
    ThreadCount& operator=(const ThreadCount&) = delete;

private:
    static void set(int count) {
        reinterpret_cast<void (*)(int)>(dlsym(RTLD_DEFAULT, "openblas_set_num_threads"))(count);
    }
    int previous_;
};

TEST(BlasThreads, SideBySideHoldsOneThreadAgainstTheInnerGuardsAndRestoresTheCountItFound) {
    if (dlsym(RTLD_DEFAULT, "openblas_get_num_threads") == nullptr) GTEST_SKIP() << "no OpenBLAS in the process";
    const ThreadCount four(4);
    ASSERT_EQ(threads(), 4);
    {
        const platform::SideBySideBlas side_by_side;
        EXPECT_EQ(threads(), 1);
        {
            const platform::SingleThreadedBlas inner;  // held inside a solver
            EXPECT_EQ(threads(), 1);
        }
        EXPECT_EQ(threads(), 1);  // the inner guard restored nothing while the side-by-side one lives
    }
    EXPECT_EQ(threads(), 4);  // the count the side-by-side guard found
    {
        const platform::SingleThreadedBlas one;  // guards act again once it has ended
        EXPECT_EQ(threads(), 1);
    }
    EXPECT_EQ(threads(), 4);
}

TEST(BlasThreads, SideBySideChoiceCanBeSetAndHandedBackToTheMachine) {
    const bool machine = platform::side_by_side();
    platform::set_side_by_side(!machine);
    EXPECT_EQ(platform::side_by_side(), !machine);
    platform::set_side_by_side(machine);
    EXPECT_EQ(platform::side_by_side(), machine);
    platform::set_side_by_side(std::nullopt);
    EXPECT_EQ(platform::side_by_side(), machine);
}

// Last in this file: it leaves the process on one thread. Stopping the pool changes no product.
TEST(BlasThreads, OneThreadFromNowStopsThePoolAndKeepsTheProducts) {
    if (dlsym(RTLD_DEFAULT, "openblas_get_num_threads") == nullptr) GTEST_SKIP() << "no OpenBLAS in the process";
    arma::arma_rng::set_seed(3);
    const arma::mat A = arma::randn(300, 300), B = arma::randn(300, 300);
    arma::mat on_one;
    {
        const platform::SingleThreadedBlas one;
        on_one = A * B;
    }
    platform::one_blas_thread_from_now();
    ASSERT_EQ(threads(), 1);
    EXPECT_TRUE(arma::approx_equal(arma::mat(A * B), on_one, "absdiff", 0.0));
    platform::one_blas_thread_from_now();  // again, with the pool already stopped
    EXPECT_EQ(threads(), 1);
    EXPECT_TRUE(arma::approx_equal(arma::mat(A * B), on_one, "absdiff", 0.0));
}
