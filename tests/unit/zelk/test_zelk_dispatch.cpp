// zelk_gui's callback dispatch table: its entries and declared counts, the argument-count
// errors of calls by name, and callback texts evaluated through it.
#include "platform/core/errors.hpp"
#include "zelk_fixture.hpp"

#include <string>
#include <vector>

namespace {

using namespace zelk_test;

struct Declared {
    const char* name;
    int inputs;
    int outputs;
};

// The installation order with the declared counts of every entry.
const Declared expected_entries[] = {
    {"givens", 2, 1},         {"schord", 3, 2},         {"qzexch", 4, 3},         {"qzeig", 2, 1},
    {"abcdchk", 4, 5},        {"ylabel", -2, 1},        {"xlabel", -2, 1},        {"title", -2, 1},
    {"ground", 3, 3},         {"grid", 1, 0},           {"fignumber", 1, 1},      {"dare", -4, 4},
    {"care", -4, 4},          {"button_gui", 3, 0},     {"zelk_gui06set", 0, 0},  {"zelk_gui06disp", 0, 0},
    {"zelk_gui05set", 0, 0},  {"zelk_gui05disp", 0, 0}, {"zelk_gui08", 69, 0},    {"zelk_gui06", 1, 0},
    {"zelk_gui05", 1, 0},     {"zelk_gui04set", 0, 0},  {"zelk_gui04disp", 0, 0}, {"zelk_gui07", 1, 0},
    {"zelk_gui04", 1, 0},     {"zelk_gui03set", 0, 0},  {"zelk_gui03disp", 0, 0}, {"zelk_gui03", 1, 0},
    {"zelk_gui02set", 0, 0},  {"zelk_gui02disp", 0, 0}, {"zelk_gui_error", 1, 0}, {"zelk_gui02", 1, 0},
    {"zelk_gui01set", 0, 0},  {"zelk_gui01", 1, 0},     {"zelk_gui", 0, 0},
};

using ZelkDispatch = ZelkSessionTest;

TEST_F(ZelkDispatch, EntriesInInstallationOrderWithDeclaredCounts) {
    const auto& entries = table.entries();
    ASSERT_EQ(entries.size(), std::size(expected_entries));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(expected_entries[i].name);
        EXPECT_EQ(entries[i].name, expected_entries[i].name);
        EXPECT_EQ(entries[i].inputs, expected_entries[i].inputs);
        EXPECT_EQ(entries[i].outputs, expected_entries[i].outputs);
        EXPECT_EQ(entries[i].line, entries[i].name == "zelk_gui" ? 2 : 1);
        EXPECT_TRUE(static_cast<bool>(entries[i].function));
    }
}

std::string message(const std::string& name, int line, const std::string& what, int declared) {
    return "Run-time Error: File: " + name + " Line: " + std::to_string(line) +
           " Column: 0 The function \"" + name + "\" was called with more than the declared number of " + what +
           " (" + std::to_string(declared) + ")";
}

struct CountCase {
    const char* name;
    int inputs;
    int nargout;
    std::string refusal;  // the exact message, or empty when the counts pass the check
};

// Calls by name. A call that passes the check reaches the body, which for most of these
// entries refuses the meaningless values: any outcome other than an argument-count message
// shows that the check let it through.
const CountCase count_cases[] = {
    {"zelk_gui02", 2, 0, message("zelk_gui02", 1, "inputs", 1)},
    {"zelk_gui03", 1, 1, message("zelk_gui03", 1, "outputs", 0)},
    {"zelk_gui08", 70, 0, message("zelk_gui08", 1, "inputs", 69)},
    {"zelk_gui08", 69, 0, ""},
    {"zelk_gui08", 0, 1, message("zelk_gui08", 1, "outputs", 0)},
    {"zelk_gui", 1, 0, message("zelk_gui", 2, "inputs", 0)},
    {"zelk_gui", 0, 1, message("zelk_gui", 2, "outputs", 0)},
    {"zelk_gui01set", 1, 0, message("zelk_gui01set", 1, "inputs", 0)},
    {"zelk_gui06disp", 0, 1, message("zelk_gui06disp", 1, "outputs", 0)},
    {"zelk_gui_error", 2, 0, message("zelk_gui_error", 1, "inputs", 1)},
    {"title", 1, 1, ""},
    {"title", 7, 1, ""},
    {"title", 1, 2, message("title", 1, "outputs", 1)},
    {"ylabel", 30, 2, message("ylabel", 1, "outputs", 1)},
    {"care", 12, 4, ""},
    {"care", 3, 5, message("care", 1, "outputs", 4)},
    {"dare", 9, 5, message("dare", 1, "outputs", 4)},
    {"ground", 4, 0, message("ground", 1, "inputs", 3)},
    {"ground", 3, 4, message("ground", 1, "outputs", 3)},
    {"ground", 3, 3, ""},
    {"fignumber", 1, 2, message("fignumber", 1, "outputs", 1)},
    {"givens", 3, 1, message("givens", 1, "inputs", 2)},
    {"abcdchk", 4, 6, message("abcdchk", 1, "outputs", 5)},
    {"button_gui", 4, 0, message("button_gui", 1, "inputs", 3)},
    {"grid", 1, 1, message("grid", 1, "outputs", 0)},
};

TEST_F(ZelkDispatch, ArgumentCountsOfCallsByName) {
    for (const CountCase& c : count_cases) {
        SCOPED_TRACE(std::string(c.name) + " inputs " + std::to_string(c.inputs) + " outputs " +
                     std::to_string(c.nargout));
        // Empty values: every body refuses them at once, so no computation runs.
        const platform::Args args(static_cast<std::size_t>(c.inputs), platform::Value{});
        std::string raised;
        bool count_error = false;
        try {
            table.call(c.name, args, c.nargout);
        } catch (const std::exception& e) {
            raised = e.what();
            count_error = raised.starts_with("Run-time Error:");
        }
        if (c.refusal.empty())
            EXPECT_FALSE(count_error) << raised;
        else
            EXPECT_EQ(raised, c.refusal);
    }
}

TEST_F(ZelkDispatch, RefusedCallLeavesTheVariablesAlone) {
    EXPECT_THROW(table.call("zelk_gui", {text("foo")}, 0), platform::UsageError);
    EXPECT_TRUE(s.z.ndof.is_empty());
    EXPECT_TRUE(s.z.EQ_data.empty());
    EXPECT_TRUE(g.figures().empty());
    EXPECT_TRUE(console.lines().empty());
}

TEST_F(ZelkDispatch, UnknownNameFailsLoudly) {
    EXPECT_THROW(table.call("zelk_gui09", {platform::scalar(0)}, 0), platform::UsageError);
    EXPECT_THROW(table.call("Zelk_gui01", {platform::scalar(0)}, 0), platform::UsageError);
}

// Every input window is in the build: its entry builds it by name, and its companions run by
// name over the defaults without a complaint.
TEST_F(ZelkDispatch, EveryInputWindowAnswersByName) {
    start();
    const struct {
        const char* name;
        const char* title;
    } cases[] = {{"zelk_gui04", "ZELK: LOADING"}, {"zelk_gui05", "ZELK: CONTROL"},
                 {"zelk_gui06", "ZELK: TIME HISTORY DATA"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        table.call(c.name, {platform::scalar(0)}, 0);
        ASSERT_EQ(windows_named(c.title).size(), 1u);
        table.call(std::string(c.name) + "disp", {}, 0);
        table.call(std::string(c.name) + "set", {}, 0);
        EXPECT_TRUE(error_windows().empty());
        for (Handle f : windows_named(c.title)) g.close(f);
    }
}

TEST_F(ZelkDispatch, WindowFunctionTakesOneNumber) {
    EXPECT_THROW(table.call("zelk_gui_error", {text("0")}, 0), platform::UsageError);
    EXPECT_THROW(table.call("zelk_gui_error", {arma::mat{{0, 1}}}, 0), platform::UsageError);
    // Without its argument a window function matches no action.
    table.call("zelk_gui_error", {}, 0);
    EXPECT_TRUE(g.figures().empty());
    EXPECT_TRUE(s.z.err.is_empty());
}

// A callback text reaches its function with the integer as `call`, although callbacks request
// no output and the error window declares none.
TEST_F(ZelkDispatch, CallbackTextsReachTheirFunctions) {
    g.evaluate_callback("zelk_gui_error(0)");
    ASSERT_EQ(error_windows().size(), 1u);
    EXPECT_EQ(s.z.err(0), 1);
    const Handle back = control(error_windows().front(), "pushbutton", "BACK");
    EXPECT_EQ(g.get_text(back, "Callback"), "zelk_gui_error(1)");
    g.activate(back);
    EXPECT_TRUE(error_windows().empty());
    EXPECT_EQ(s.z.err(0), 0);
    EXPECT_TRUE(console.lines().empty()) << console.text();
}

}  // namespace
