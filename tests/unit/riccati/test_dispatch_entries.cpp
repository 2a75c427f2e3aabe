#include "platform/core/errors.hpp"
#include "riccati/dispatch_entries.hpp"
#include "riccati/riccati.hpp"
#include "riccati_fixtures.hpp"
#include "tolerance.hpp"

#include <gtest/gtest.h>

namespace {

using platform::Args;
using platform::Value;
using riccati_test::scalar;
using testing_support::Tolerance;

// The table as the program declares it: name, inputs (-(n+1): n fixed and a list), outputs.
platform::DispatchTable table() {
    platform::DispatchTable t;
    t.add({"givens", riccati::givens_entry, 2, 1, 1});
    t.add({"schord", riccati::schord_entry, 3, 2, 1});
    t.add({"qzexch", riccati::qzexch_entry, 4, 3, 1});
    t.add({"qzeig", riccati::qzeig_entry, 2, 1, 1});
    t.add({"abcdchk", riccati::abcdchk_entry, 4, 5, 1});
    t.add({"dare", riccati::dare_entry, -4, 4, 1});
    t.add({"care", riccati::care_entry, -4, 4, 1});
    return t;
}

const arma::mat& M(const Value& v) { return std::get<arma::mat>(v); }

TEST(RiccatiEntries, ProvidedEntriesCarryTheDeclaredCounts) {
    const platform::DispatchTable expected = table();
    const auto provided = riccati::dispatch_entries();
    ASSERT_EQ(provided.size(), expected.entries().size());
    for (std::size_t i = 0; i < provided.size(); ++i) {
        EXPECT_EQ(provided[i].name, expected.entries()[i].name);
        EXPECT_EQ(provided[i].inputs, expected.entries()[i].inputs) << provided[i].name;
        EXPECT_EQ(provided[i].outputs, expected.entries()[i].outputs) << provided[i].name;
        EXPECT_EQ(provided[i].line, 1);
    }
}

TEST(RiccatiEntries, CallsByNameReachTheSolvers) {
    const auto t = table();
    // care(A, B, Q, R) with three outputs: the gain of the scalar integrator is sqrt(Q/R).
    auto out = t.call("care", {scalar(0), scalar(1), scalar(4), scalar(9)}, 3);
    EXPECT_NEAR_TOL(M(out[0])(0), 6.0, Tolerance{1e-13, 0});
    EXPECT_NEAR_TOL(M(out[1])(0), -2.0 / 3, Tolerance{1e-13, 0});  // real eigenvalue comes back real
    EXPECT_NEAR_TOL(M(out[2])(0), 2.0 / 3, Tolerance{1e-13, 0});
    // dare with one output still solves.
    out = t.call("dare", {scalar(0.5), scalar(1), scalar(1)}, 1);
    EXPECT_GT(M(out[0])(0), 1.0);
    // givens with real inputs gives a real rotation; qzeig keeps a row a row.
    out = t.call("givens", {scalar(3), scalar(4)}, 1);
    EXPECT_NEAR_TOL(M(out[0]), arma::mat{{0.6, 0.8}, {-0.8, 0.6}}, Tolerance{1e-15, 1e-15});
    arma::cx_mat row(1, 3);
    row(0) = {1, 2};
    row(1) = {1, -2 + 1e-14};
    row(2) = 3;
    out = t.call("qzeig", {row}, 1);
    const auto& paired = std::get<arma::cx_mat>(out[0]);
    EXPECT_EQ(paired.n_rows, 1u);
    EXPECT_EQ(paired(1), std::conj(paired(0)));
    // abcdchk hands back its message as text and the filled matrices.
    out = t.call("abcdchk", {arma::mat(2, 2, arma::fill::eye)}, 5);
    EXPECT_EQ(std::get<std::string>(out[0]), "");
    EXPECT_EQ(M(out[2]).n_rows, 2u);
    EXPECT_EQ(M(out[2]).n_cols, 0u);
    out = t.call("abcdchk", {arma::mat(2, 2, arma::fill::eye), arma::mat(3, 1, arma::fill::ones)}, 1);
    EXPECT_EQ(std::get<std::string>(out[0]), "The A and B matrices must have the same number of rows.");
}

TEST(RiccatiEntries, OptionTextByPosition) {
    const auto t = table();
    const Value A = scalar(1), B = scalar(0), Q = scalar(0);  // X1 singular: code -2
    const Value R = scalar(1), S = scalar(0);
    const struct {
        const char* what;
        Args args;
        bool reports;
    } cases[] = {
        {"text as R", {A, B, Q, std::string("report")}, true},
        {"text as S", {A, B, Q, R, std::string("x")}, true},
        {"text as E", {A, B, Q, R, S, std::string("r")}, true},
        {"seventh input", {A, B, Q, R, S, scalar(1), std::string("x")}, true},
        {"upper-case E keeps error mode", {A, B, Q, R, S, scalar(1), std::string("Eh")}, false},
        {"position 4 wins over position 7", {A, B, Q, std::string("r"), S, scalar(1), std::string("E")}, true},
        {"position 5 wins over position 4", {A, B, Q, std::string("r"), std::string("E")}, false},
    };
    for (const char* name : {"care", "dare"}) {
        const Value unstable = std::string(name) == "dare" ? scalar(2) : scalar(1);
        for (auto c : cases) {
            SCOPED_TRACE(testing::Message() << name << ": " << c.what);
            c.args[0] = unstable;
            if (c.reports) {
                const auto out = t.call(name, c.args, 4);
                EXPECT_TRUE(platform::is_empty(out[0]) && platform::is_empty(out[1]) && platform::is_empty(out[2]));
                EXPECT_EQ(M(out[3])(0), -2.0);
            } else {
                try {
                    t.call(name, c.args, 4);
                    ADD_FAILURE() << "no error";
                } catch (const riccati::SolveError& e) {
                    EXPECT_EQ(e.message(), "X = X2/X1 with X1 singular; solution is not finite.");
                }
            }
        }
    }
    // An implicit text gives X1, s*X2, the eigenvalues and 0.
    const auto out = t.call("care", {scalar(0), scalar(1), scalar(4), scalar(9), std::string("implicit")}, 4);
    const double x1 = M(out[0])(0), x2 = M(out[1])(0);
    EXPECT_NEAR_TOL(x2 / x1, 6.0, Tolerance{1e-13, 0});
    EXPECT_NEAR_TOL(M(out[2])(0), -2.0 / 3, Tolerance{1e-13, 0});
    EXPECT_EQ(M(out[3])(0), 0.0);
}

TEST(RiccatiEntries, MalformedCallsGiveTheirExactMessages) {
    const auto t = table();
    const Value I2 = arma::mat(arma::eye(2, 2)), B = arma::mat(2, 1, arma::fill::ones);
    auto count = [](const char* name, const char* what, int declared) {
        return platform::count_error_message(name, 1, what, declared);
    };
    const struct {
        const char* name;
        Args args;
        int nargout;
        std::string message;
    } cases[] = {
        {"care", {I2, B}, 1, "Not enough input arguments."},
        {"dare", {I2, B, I2, scalar(1), arma::mat(2, 1), I2, std::string("E"), scalar(0)}, 1, "Too many input arguments."},
        {"care", {I2, B, I2}, 5, count("care", "outputs", 4)},
        {"dare", {I2, B, I2}, 5, count("dare", "outputs", 4)},
        {"givens", {scalar(1), scalar(2), scalar(3)}, 1, count("givens", "inputs", 2)},
        {"givens", {scalar(1), scalar(2)}, 2, count("givens", "outputs", 1)},
        {"schord", {I2, I2, B}, 3, count("schord", "outputs", 2)},
        {"qzexch", {I2, I2, I2, B, B}, 1, count("qzexch", "inputs", 4)},
        {"qzeig", {B, I2, I2}, 1, count("qzeig", "inputs", 2)},
        {"qzeig", {}, 1, "Not enough input arguments."},
        {"abcdchk", {I2, B, I2, I2, I2}, 1, count("abcdchk", "inputs", 4)},
        {"abcdchk", {I2}, 6, count("abcdchk", "outputs", 5)},
        {"schord", {I2, arma::mat(2, 3, arma::fill::zeros), B}, 2, "Nonsquare Ti"},
        {"care", {arma::mat(2, 3, arma::fill::ones), B, I2}, 1, "The A matrix must be square"},
        {"dare", {I2, arma::mat(3, 1, arma::fill::ones), I2}, 1, "The A and B matrices must have the same number of rows."},
        {"care", {arma::mat(), arma::mat(), I2}, 1, "A and B matrices cannot be empty."},
        {"dare", {I2, B, arma::mat(arma::eye(3, 3))}, 1, "A and Q must be the same size."},
        {"care", {I2, B, arma::mat{{1, 1}, {0, 1}}}, 1, "Q must be symmetric."},
        {"dare", {I2, B, arma::mat{{1, 1}, {0, 1}}, std::string("report")}, 1, "Q must be symmetric."},
        {"care", {I2, B, I2, I2}, 1, "Order of R matrix must = number of columns of B matrix."},
        {"dare", {I2, I2, I2, arma::mat{{1, 1}, {0, 1}}}, 1, "R must be symmetric."},
        {"care", {I2, B, I2, scalar(1), arma::mat(1, 2)}, 1, "S and B must be the same size."},
        {"dare", {I2, B, I2, scalar(1), arma::mat(2, 1), arma::mat(arma::eye(3, 3))}, 1, "E and A must be the same size."},
        {"care", {I2, B, I2, scalar(1), arma::mat(2, 1), arma::mat{{1, 2}, {2, 4}}}, 1, "E must be nonsingular."},
        {"dare", {I2, B, I2, scalar(1), arma::mat(2, 1), arma::mat(2, 2, arma::fill::zeros)}, 1, "E must be nonsingular."},
        {"care", {I2, I2, I2, arma::mat{{1, 1}, {1, 1}}}, 1, "R matrix must be nonsingular in continuous-time case."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " with " << c.args.size() << " inputs, " << c.nargout << " outputs");
        try {
            t.call(c.name, c.args, c.nargout);
            ADD_FAILURE() << "no error";
        } catch (const platform::UsageError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

}  // namespace
