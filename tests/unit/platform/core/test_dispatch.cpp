/*
 * Checks a table that finds functions by name and compares the number of inputs and outputs in a
 * call with the declared ones before running the body. The count cases each build a fresh sample
 * table and compare the whole error text, since the wording is part of what is held fixed. The
 * remaining tests cover name lookup and the parsing of callback texts into a name and an integer
 * argument.
 */
#include "platform/core/dispatch.hpp"
#include "platform/core/errors.hpp"

#include <gtest/gtest.h>

namespace {

using platform::Args;
using platform::DispatchTable;
using platform::Outputs;

// The first body keeps copies of both pointers, so the variables behind them must outlive the
// table.
DispatchTable sample_table(int* calls, double* last_argument) {
    DispatchTable t;
    t.add({"zelk_gui02", [=](int, const Args& a) {
               ++*calls;
               // One input is declared, but a call with none is accepted too, so the body must
               // look before reading a[0].
               if (!a.empty()) *last_argument = std::get<arma::mat>(a[0])(0);
               return Outputs{};
           },
           1, 0, 1});
    // The negative input count leaves the number of inputs open: calls with 1 and with 7 both
    // pass. Outputs are still held to 1.
    t.add({"title", [](int nargout, const Args&) { return Outputs(nargout); }, -2, 1, 1});
    t.add({"zelk_gui", [](int, const Args&) { return Outputs{}; }, 0, 0, 2});
    return t;
}

struct CountCase {
    const char* name;
    int nargin;
    int nargout;
    const char* message;  // nullptr: the call succeeds
};

TEST(Dispatch, CountChecksGiveTheExactMessages) {
    const CountCase cases[] = {
        {"zelk_gui02", 1, 0, nullptr},
        {"zelk_gui02", 0, 0, nullptr},
        {"zelk_gui02", 2, 0,
         "Run-time Error: File: zelk_gui02 Line: 1 Column: 0 The function \"zelk_gui02\" was called with more than "
         "the declared number of inputs (1)"},
        {"zelk_gui02", 1, 1,
         "Run-time Error: File: zelk_gui02 Line: 1 Column: 0 The function \"zelk_gui02\" was called with more than "
         "the declared number of outputs (0)"},
        {"title", 1, 1, nullptr},
        {"title", 7, 0, nullptr},
        {"title", 3, 2,
         "Run-time Error: File: title Line: 1 Column: 0 The function \"title\" was called with more than the "
         "declared number of outputs (1)"},
        {"zelk_gui", 1, 0,
         "Run-time Error: File: zelk_gui Line: 2 Column: 0 The function \"zelk_gui\" was called with more than the "
         "declared number of inputs (0)"},
    };
    for (const auto& c : cases) {
        int calls = 0;
        double last = 0;
        // A new table and counter for each case, so a count left by an accepted call cannot reach
        // the next one.
        DispatchTable t = sample_table(&calls, &last);
        Args args(c.nargin, platform::scalar(7));
        if (c.message) {
            try {
                t.call(c.name, args, c.nargout);
                ADD_FAILURE() << c.name << " should have failed";
            } catch (const platform::UsageError& e) {
                EXPECT_EQ(std::string(e.what()), c.message);
            }
            EXPECT_EQ(calls, 0) << "a refused call must not run the body";
        } else {
            EXPECT_NO_THROW(t.call(c.name, args, c.nargout)) << c.name;
        }
    }
}

TEST(Dispatch, UnknownNameFailsLoudlyAndLookupIsExact) {
    int calls = 0;
    double last = 0;
    DispatchTable t = sample_table(&calls, &last);
    EXPECT_THROW(t.call("ZELK_GUI02", {}, 0), platform::UsageError);
    // A prefix of a stored name finds nothing and gives null instead of throwing, unlike call.
    EXPECT_EQ(t.find("zelk_gui0"), nullptr);
    EXPECT_THROW(t.add({"title", {}, 0, 0, 1}), platform::UsageError);
}

TEST(Dispatch, CallbackTextsParse) {
    auto c = platform::parse_callback("zelk_gui_error(1)");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->name, "zelk_gui_error");
    EXPECT_EQ(c->argument, 1);
    // Spaces around the name and the number are skipped, while "a b(1)" below fails because the
    // space splits the name.
    auto f = platform::parse_callback(" figure( 12 ) ");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->name, "figure");
    EXPECT_EQ(f->argument, 12);
    for (const char* bad : {"", "zelk_gui02", "zelk_gui02()", "zelk_gui02(x)", "2a(1)", "a b(1)", "f(1.5)", "f(1))"})
        EXPECT_FALSE(platform::parse_callback(bad)) << bad;
}

}  // namespace
