/*
 * Drives the windows as a user would: the fixture's start, press, type and select act on a
 * Graphics object g and a session s, and the tests then read controls from g and stored values
 * from s.v. A window's entries reach s.v when DONE or BACK is pressed. A refused entry keeps its
 * old value, opens the error window and raises err, which holds the option window in place. Both
 * windows of an option carry the same name, so tests look the window up again after moving on and
 * tell the two apart by their controls. The dispatch table and run_tarskel are also tested
 * directly, without the fixture.
 */
#include "platform/core/errors.hpp"
#include "platform/core/matfile.hpp"
#include "platform/core/text.hpp"
#include "tarskel_fixture.hpp"
#include "tolerance.hpp"

using namespace tarskel;

using namespace std::string_literals;
using testing_support::TarskelWindowsTest;
using platform::graphics::Handle;
using platform::graphics::ObjectType;

namespace {

// The button texts end in a blank that the window names below lack. The welcome window test
// compares the whole text, so the blank has to stay.
const std::string kOption1Button = "OPTION 1 - A SINGLE EARTHQUAKE AND A SET OF DAMPING RATIOS ";
const std::string kOption2Button = "OPTION 2 - A SET OF EARTHQUAKES AND A SINGLE DAMPING RATIO ";
const std::string kOption1Name = "TARSKEL: OPTION 1 - A SINGLE EARTHQUAKE AND A SET OF DAMPING RATIOS";
const std::string kOption2Name = "TARSKEL: OPTION 2 - A SET OF EARTHQUAKES AND A SINGLE DAMPING RATIO";

arma::mat row(std::initializer_list<double> values) { return arma::mat(arma::rowvec(values)); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Entry and dispatch

TEST(TarskelDispatch, TwentyEntriesInInstallationOrderWithTheirCounts) {
    platform::graphics::Graphics g;
    TarskelSession s{Tarskel{}, g};
    const auto table = dispatch_table(s);
    // The counts are signed because ylabel, xlabel and title declare -2 inputs.
    struct Entry {
        const char* name;
        int inputs, outputs;
    };
    const std::vector<Entry> expected{
        {"ylabel", -2, 1},          {"xlabel", -2, 1},           {"title", -2, 1},
        {"grid", 1, 0},             {"waitbar", 2, 1},           {"tarskel_gui08", 1, 0},
        {"tarskel_gui07", 1, 0},    {"tarskel_gui06wait", 0, 1}, {"tarskel_gui05set", 0, 0},
        {"tarskel_gui06", 1, 0},    {"tarskel_gui04set", 0, 0},  {"tarskel_gui_error", 1, 0},
        {"tarskel_gui05", 1, 0},    {"tarskel_gui03set", 0, 0},  {"tarskel_gui04", 1, 0},
        {"tarskel_gui02set", 0, 0}, {"tarskel_gui03", 1, 0},     {"tarskel_gui02", 1, 0},
        {"tarskel_gui01", 1, 0},    {"tarskel_gui", 0, 0}};
    // Fatal on a mismatch, since the loop indexes both lists by the same i. Comparing by position
    // checks the order of the entries as well as their content.
    ASSERT_EQ(table.entries().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(table.entries()[i].name, expected[i].name);
        EXPECT_EQ(table.entries()[i].inputs, expected[i].inputs) << expected[i].name;
        EXPECT_EQ(table.entries()[i].outputs, expected[i].outputs) << expected[i].name;
    }
}

TEST(TarskelDispatch, ArgumentCountsAreCheckedWithTheRunTimeMessages) {
    platform::graphics::Graphics g;
    TarskelSession s{Tarskel{}, g};
    const auto table = dispatch_table(s);
    struct Case {
        const char* name;
        int inputs, outputs;
        const char* message;
    };
    // The first two cases pass one input too many and the last two one output too many. The
    // waitbar case also passes fewer inputs than the 2 declared, yet the message is about the
    // outputs.
    const std::vector<Case> cases{
        {"tarskel_gui", 1, 0,
         "Run-time Error: File: tarskel_gui Line: 1 Column: 0 The function \"tarskel_gui\" was called with more "
         "than the declared number of inputs (0)"},
        {"tarskel_gui02", 2, 0,
         "Run-time Error: File: tarskel_gui02 Line: 1 Column: 0 The function \"tarskel_gui02\" was called with more "
         "than the declared number of inputs (1)"},
        {"waitbar", 1, 2,
         "Run-time Error: File: waitbar Line: 1 Column: 0 The function \"waitbar\" was called with more than the "
         "declared number of outputs (1)"},
        {"tarskel_gui06wait", 0, 2,
         "Run-time Error: File: tarskel_gui06wait Line: 1 Column: 0 The function \"tarskel_gui06wait\" was called "
         "with more than the declared number of outputs (1)"},
    };
    for (const Case& c : cases) {
        // Only the number of arguments matters here, so each one is a plain zero.
        platform::Args args(c.inputs, platform::scalar(0));
        try {
            table.call(c.name, args, c.outputs);
            ADD_FAILURE() << c.name << " accepted the call";
        } catch (const platform::UsageError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    // The count check comes before the function runs: even the refused call of tarskel_gui, which
    // declares no inputs, leaves no window behind.
    EXPECT_TRUE(g.figures().empty());
}

TEST(TarskelProgram, ACommandLineWordOpensNoWindowAndFails) {
    platform::ConsoleCapture console;
    platform::graphics::Graphics g;
    // The word returned by initialise counts as an input to tarskel_gui, which declares none, so
    // the program ends with status 1 and the same message as a direct call through the table.
    EXPECT_EQ(run_tarskel(g, {.initialise = [] { return std::vector<std::string>{"extra"}; }, .terminate = {}}), 1);
    EXPECT_TRUE(g.figures().empty());
    EXPECT_NE(console.text().find("The function \"tarskel_gui\" was called with more than the declared number of "
                                  "inputs (0)"),
              std::string::npos)
        << console.text();
    // The search is for the banner's first line in capitals with its line end, so the lower-case
    // function name in the error message cannot match it.
    EXPECT_EQ(console.text().find("TARSKEL\n"), std::string::npos) << "no banner before the refusal";
}

TEST_F(TarskelWindowsTest, StartPrintsTheBannerThenOpensTheWelcomeWindow) {
    start();
    ASSERT_FALSE(console.lines().empty());
    EXPECT_EQ(console.lines()[0], "TARSKEL");
    EXPECT_EQ(console.lines()[1], "Version as of January, 2001");
    const auto welcome = window("TARSKEL: Welcome");
    ASSERT_TRUE(welcome);
    EXPECT_EQ(g.figures().size(), 1u);
    const auto c = controls(*welcome);
    // Fatal, because the checks below index into the list of controls.
    ASSERT_EQ(c.size(), 8u);
    EXPECT_EQ(g.get_text(c[2], "String"), "TARSKEL");
    EXPECT_EQ(g.get_text(c[3], "String"), kOption1Button);
    // A callback is command text naming a dispatch table entry and its argument, so a renamed
    // entry has to be changed here as well as in the table.
    EXPECT_EQ(g.get_text(c[4], "Callback"), "tarskel_gui01(2)");
    EXPECT_EQ(g.get_text(c[5], "String"), "Version as of January, 2001");
    EXPECT_NEAR_TOL(g.get_matrix(*welcome, "Position"), row({232, 258, 560, 438}), {0, 0});
    // A fresh state has err empty; starting gives it the value 0, which later tests read as
    // err(0).
    EXPECT_NEAR_TOL(s.v.err, row({0}), {0, 0});
}

// Each build of the welcome window reads the parameter file again, over the user's choices.
TEST_F(TarskelWindowsTest, BackToTheWelcomeWindowRereadsTheParameterFile) {
    // Saved before start, because opening the welcome window is what reads it. With numdamp at 2,
    // the ratios window has two boxes to match the two values.
    platform::matfile::save(folder.path() / "tarskel_gui.mat", {{"damp", platform::Value(row({0.3, 0.4}))},
                                                                {"numdamp", platform::Value(row({2}))}});
    start();
    EXPECT_NEAR_TOL(s.v.damp, row({0.3, 0.4}), {0, 0});
    press(kOption1Button);
    press("DONE");
    const auto ratios = window(kOption1Name);
    ASSERT_TRUE(ratios);
    type(controls(*ratios, "edit")[0], "0.07");
    press("DONE");  // computes: no record file, so the ratios window comes back
    // The typed 0.07 was stored before the computation failed, and the failure does not undo it.
    EXPECT_NEAR_TOL(s.v.damp, row({0.07, 0.4}), {0, 0});
    // The first BACK leads from the ratios window to the first option window, the second from
    // there to the welcome window.
    press("BACK");
    press("BACK");
    ASSERT_TRUE(window("TARSKEL: Welcome"));
    EXPECT_NEAR_TOL(s.v.damp, row({0.3, 0.4}), {0, 0});
}

// ---------------------------------------------------------------------------------------------
// Option windows and their checks

TEST_F(TarskelWindowsTest, OptionOneWindowsShowTheDefaults) {
    start();
    press(kOption1Button);
    EXPECT_NEAR_TOL(s.v.option, row({1}), {0, 0});
    EXPECT_FALSE(window("TARSKEL: Welcome"));
    const auto first = window(kOption1Name);
    ASSERT_TRUE(first);
    const auto list = controls(*first, "listbox");
    ASSERT_EQ(list.size(), 1u);
    // The list begins with the heading line, so a record sits one row below its number: default
    // record 1 is row 2.
    EXPECT_NEAR_TOL(g.get_matrix(list[0], "Value"), row({2}), {0, 0});
    EXPECT_EQ(g.get_lines(list[0], "String").size(), 22u);
    const auto edits = controls(*first, "edit");
    ASSERT_EQ(edits.size(), 2u);
    EXPECT_EQ(g.get_text(edits[0], "String"), "5");
    EXPECT_EQ(g.get_text(edits[1], "String"), "1");
    press("DONE");
    const auto ratios = window(kOption1Name);
    ASSERT_TRUE(ratios);
    std::vector<std::string> shown;
    for (Handle h : controls(*ratios, "edit")) shown.push_back(g.get_text(h, "String"));
    EXPECT_EQ(shown, (std::vector<std::string>{"0.02", "0.05", "0.1", "0.15", "0.2"}));
    EXPECT_NEAR_TOL(g.get_matrix(controls(*ratios, "edit")[4], "Position"), row({245, 183, 50.25, 15}), {0, 0});
}

TEST_F(TarskelWindowsTest, OptionTwoWindowsShowTheDefaultsAndTheRememberedScaleFactors) {
    start();
    press(kOption2Button);
    const auto first = window(kOption2Name);
    ASSERT_TRUE(first);
    const auto list = controls(*first, "listbox")[0];
    // Records 1, 5 and 10 are selected as rows 2, 6 and 11, one further down because of the
    // heading.
    EXPECT_NEAR_TOL(g.get_matrix(list, "Value"), row({2, 6, 11}), {0, 0});
    EXPECT_EQ(g.get_text(controls(*first, "edit")[0], "String"), "0.02");
    press("DONE");
    const auto scales = window(kOption2Name);
    ASSERT_TRUE(scales);
    std::vector<std::string> shown, labels;
    for (Handle h : controls(*scales, "edit")) shown.push_back(g.get_text(h, "String"));
    // The window holds other static texts too; the tag picks out the labels that belong to the
    // records, in the order of EQ.
    for (Handle h : controls(*scales, "text"))
        if (g.get_text(h, "Tag") == "StaticText2") labels.push_back(g.get_text(h, "String"));
    EXPECT_EQ(shown, (std::vector<std::string>{"1", "2", "1"}));
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_EQ(labels[1].substr(0, 2), "5 ");
    EXPECT_NE(labels[1].find("Northridge 1"), std::string::npos);

    // Record 5 given 3 is shown with 3 when chosen again; a newly chosen record shows 1.
    type(controls(*scales, "edit")[1], "3");
    press("BACK");
    // EQ_SC keeps factors by record number, with record 5 at index 4, so a factor outlives a
    // change of selection. SCALE2 goes by position in EQ and could not do that.
    EXPECT_NEAR_TOL(s.v.EQ_SC(4), 3, {0, 0});
    const auto again = window(kOption2Name);
    // Rows 3 and 6 are records 2 and 5. Record 5 moves from second of three to second of two and
    // still brings its 3 along.
    select(controls(*again, "listbox")[0], {3, 6});
    press("DONE");
    std::vector<std::string> shown_again;
    for (Handle h : controls(*window(kOption2Name), "edit")) shown_again.push_back(g.get_text(h, "String"));
    EXPECT_EQ(shown_again, (std::vector<std::string>{"1", "3"}));
}

// The first option 1 window: record row, number of damping ratios, scale factor.
TEST_F(TarskelWindowsTest, OptionOneFirstWindowChecks) {
    // The first three fields are what the user enters; the rest is what the state and the screen
    // must show after DONE.
    struct Case {
        double list_row;
        const char* count;
        const char* scale;
        double RECORD, numdamp, SCALE1;
        std::size_t errors;
    };
    // Each entry is judged by itself, so a refused one leaves the others stored: row 3 with count
    // "0" stores record 2 but keeps the default count of 5. Counts from 1 to 9 pass while 0 and 10
    // do not. A scale factor may be negative or zero, but "1e400" is beyond the range of a double
    // and is refused.
    const std::vector<Case> cases{
        {3, "4.6", "1", 2, 5, 1, 0},    // rounded to the nearest whole number
        {3, "1", "-1.5", 2, 1, -1.5, 0},
        {22, "9", "0", 21, 9, 0, 0},
        {1, "3", "1", 1, 3, 1, 1},      // the heading line names no record
        {3, "0", "1", 2, 5, 1, 1},
        {3, "10", "1", 2, 5, 1, 1},
        {3, "abc", "1", 2, 5, 1, 1},
        {3, "3 4", "1", 2, 5, 1, 1},    // several numbers: refused, not stored
        {3, "", "1", 2, 5, 1, 1},
        {3, "3", "abc", 2, 3, 1, 1},
        {3, "3", "2 3", 2, 3, 1, 1},
        {3, "3", "1e400", 2, 3, 1, 1},
        {1, "0", "x", 1, 5, 1, 1},      // one error window however many entries are refused
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("row ") + std::to_string(c.list_row) + " count \"" + c.count + "\" scale \"" +
                     c.scale + "\"");
        // Windows left from the previous case would be counted by error_windows and found by name,
        // so each case begins with none.
        for (Handle f : g.figures()) g.close(f);
        // An emptied state gets its defaults back from start, so the expected old values of 1, 5
        // and 1 hold for each case.
        s.v = Tarskel{};
        start();
        press(kOption1Button);
        const Handle w = *window(kOption1Name);
        select(controls(w, "listbox")[0], {c.list_row});
        type(controls(w, "edit")[0], c.count);
        type(controls(w, "edit")[1], c.scale);
        press("DONE");
        EXPECT_NEAR_TOL(s.v.RECORD, row({c.RECORD}), {0, 0});
        EXPECT_NEAR_TOL(s.v.numdamp, row({c.numdamp}), {0, 0});
        EXPECT_NEAR_TOL(s.v.SCALE1, row({c.SCALE1}), {0, 0});
        EXPECT_EQ(error_windows(), c.errors);
        // The window moves on only when nothing was refused (to the ratios window, which has
        // no record list).
        ASSERT_TRUE(window(kOption1Name));
        EXPECT_EQ(controls(*window(kOption1Name), "listbox").size(), c.errors > 0 ? 1u : 0u);
        // The flag is 0 or 1 and does not count refused entries: the last case refuses three and
        // still gives 1.
        EXPECT_EQ(s.v.err(0), c.errors > 0 ? 1 : 0);
    }
}

TEST_F(TarskelWindowsTest, MoreDampingRatiosStartAtZeroFewerAreCutWhenStored) {
    start();
    press(kOption1Button);
    type(controls(*window(kOption1Name), "edit")[0], "7");
    press("DONE");
    // DONE in the first window lengthens damp from 5 to 7 and fills the new places with 0, so that
    // each box of the next window has a value to show.
    EXPECT_NEAR_TOL(s.v.damp, row({0.02, 0.05, 0.1, 0.15, 0.2, 0, 0}), {0, 0});
    const auto ratios = controls(*window(kOption1Name), "edit");
    ASSERT_EQ(ratios.size(), 7u);
    EXPECT_EQ(g.get_text(ratios[6], "String"), "0");
    // Boxes are 20 units apart, going down: the fifth is at 183 in the defaults test, so the
    // seventh is at 183 - 2 * 20 = 143.
    EXPECT_NEAR_TOL(g.get_matrix(ratios[6], "Position"), row({245, 143, 50.25, 15}), {0, 0});
    press("BACK");
    type(controls(*window(kOption1Name), "edit")[0], "3");
    press("DONE");
    EXPECT_EQ(s.v.damp.n_elem, 7u);  // not shortened by the first window
    // The number of boxes follows numdamp, not the length of damp, which still holds seven values
    // here.
    EXPECT_EQ(controls(*window(kOption1Name), "edit").size(), 3u);
    press("BACK");
    // Leaving the ratios window stores its three boxes as the whole of damp, and this is where the
    // four surplus values go.
    EXPECT_NEAR_TOL(s.v.damp, row({0.02, 0.05, 0.1}), {0, 0});
}

TEST_F(TarskelWindowsTest, DampingRatioChecks) {
    struct Case {
        const char* text;
        bool accepted;
    };
    // Both limits, 0 and 1, are accepted. Values just outside them, two numbers in one box, an
    // empty box and a word are refused.
    const std::vector<Case> cases{{"0", true},      {"1", true},      {"0.35", true}, {"-0.01", false},
                                  {"1.01", false},  {"0.1 0.2", false}, {"", false},   {"zeta", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Option 1, second window: box 2 of the five.
        for (Handle f : g.figures()) g.close(f);
        s.v = Tarskel{};
        start();
        press(kOption1Button);
        press("DONE");
        type(controls(*window(kOption1Name), "edit")[1], c.text);
        // BACK checks and stores the boxes just as DONE does, but starts no computation, so no
        // record file is needed.
        press("BACK");
        EXPECT_EQ(error_windows(), c.accepted ? 0u : 1u);
        // The text is converted only in accepted cases, since a refused one may yield no first
        // number to read. Otherwise box 2 keeps its default of 0.05.
        EXPECT_NEAR_TOL(s.v.damp(1), c.accepted ? platform::str2num(c.text)(0) : 0.05, {0, 0});
        EXPECT_EQ(s.v.damp.n_elem, 5u);  // the valid boxes are stored all the same

        // Option 2, first window.
        for (Handle f : g.figures()) g.close(f);
        s.v = Tarskel{};
        start();
        press(kOption2Button);
        type(controls(*window(kOption2Name), "edit")[0], c.text);
        press("DONE");
        EXPECT_EQ(error_windows(), c.accepted ? 0u : 1u);
        EXPECT_NEAR_TOL(s.v.DAMP(0), c.accepted ? platform::str2num(c.text)(0) : 0.02, {0, 0});
    }
}

TEST_F(TarskelWindowsTest, RecordSelectionChecksOfOptionTwo) {
    struct Case {
        const char* what;
        arma::rowvec rows;
        arma::rowvec EQ;
        std::size_t errors;
    };
    // The limit of nine applies to records, not rows: ten rows pass if one is the heading, while
    // ten records are refused and the default 1, 5, 10 stays. The heading alone counts as a
    // selection and leaves no records, whereas selecting nothing is refused. Rows 12 and 3 become
    // records 11 and 2, stored in ascending order.
    const std::vector<Case> cases{
        {"heading and nine records", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 0},
        {"ten records", {2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {1, 5, 10}, 1},
        {"the heading alone", {1}, {}, 0},
        {"nothing selected", {}, {1, 5, 10}, 1},
        {"unsorted selection", {12, 3}, {2, 11}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (Handle f : g.figures()) g.close(f);
        s.v = Tarskel{};
        start();
        press(kOption2Button);
        select(controls(*window(kOption2Name), "listbox")[0], c.rows);
        press("DONE");
        // Both sides are brought to a single row, so that the empty selection compares equal
        // whatever shape the empty EQ has.
        EXPECT_NEAR_TOL(arma::mat(arma::vectorise(s.v.EQ).t()), arma::mat(c.EQ), {0, 0});
        // The count must follow EQ in each case: 0 for the heading alone, and still 3 when a
        // selection is refused.
        EXPECT_NEAR_TOL(s.v.numquakes, row({double(c.EQ.n_elem)}), {0, 0});
        EXPECT_EQ(error_windows(), c.errors);
    }
}

TEST_F(TarskelWindowsTest, ScaleFactorChecksOfOptionTwo) {
    start();
    press(kOption2Button);
    press("DONE");
    const auto boxes = controls(*window(kOption2Name), "edit");
    type(boxes[0], "-2");
    type(boxes[1], "two");
    type(boxes[2], "0");
    press("BACK");
    EXPECT_EQ(error_windows(), 1u);
    // The word "two" leaves the middle factor at its default of 2, while -2 and 0 on either side
    // are stored.
    EXPECT_NEAR_TOL(s.v.SCALE2, row({-2, 2, 0}), {0, 0});
    // Accepted factors also reach EQ_SC although the window reported an error: records 1 and 10
    // are at indices 0 and 9.
    EXPECT_NEAR_TOL(s.v.EQ_SC(0), -2, {0, 0});
    EXPECT_NEAR_TOL(s.v.EQ_SC(9), 0, {0, 0});
    EXPECT_TRUE(window(kOption2Name));  // BACK did not leave
}

// Two refused entries open one error window; pressing DONE again brings it to the front; its
// BACK clears the flag and closes it; the next DONE with valid entries proceeds.
TEST_F(TarskelWindowsTest, OneErrorWindowAtATime) {
    start();
    press(kOption1Button);
    const Handle w = *window(kOption1Name);
    type(controls(w, "edit")[0], "0");
    type(controls(w, "edit")[1], "x");
    press("DONE");
    auto errors = windows_named("TARSKEL: Error");
    ASSERT_EQ(errors.size(), 1u);
    const Handle e = errors.back();
    EXPECT_EQ(g.get_text(e, "Tag"), "TMWWaitbar");
    EXPECT_EQ(g.get_text(controls(e)[0], "String"), "Please Select Correctly or Specify Valid Numbers");
    EXPECT_EQ(g.get_text(controls(e)[1], "Callback"), "tarskel_gui_error(1)");
    EXPECT_NEAR_TOL(g.get_matrix(e, "Position"), row({249, 219.75, 270, 99.75}), {0, 0});
    // Two windows are open now, so the press has to name the one it is meant for.
    press_in(w, "DONE");
    // Comparing handles, not just the count, shows that the same error window is still there and
    // was not closed and built anew.
    EXPECT_EQ(windows_named("TARSKEL: Error"), errors);

    press_in(e, "BACK");
    EXPECT_FALSE(g.ishandle(e));
    // The option window was never rebuilt, so w stays valid and the corrections below go into the
    // same boxes.
    EXPECT_TRUE(g.ishandle(w));
    EXPECT_EQ(error_windows(), 0u);
    EXPECT_NEAR_TOL(s.v.err, row({0}), {0, 0});

    type(controls(w, "edit")[0], "2");
    type(controls(w, "edit")[1], "1");
    press_in(w, "DONE");
    EXPECT_EQ(error_windows(), 0u);
    EXPECT_TRUE(controls(*window(kOption1Name), "listbox").empty());
    // Two boxes show that the corrected count of 2 was stored and used to build the ratios window.
    EXPECT_EQ(controls(*window(kOption1Name), "edit").size(), 2u);
}

// An error window closed by its frame leaves the flag up: option windows stay until some
// error window's BACK is pressed.
TEST_F(TarskelWindowsTest, ErrorWindowClosedByItsFrameHoldsTheOptionWindow) {
    start();
    press(kOption1Button);
    const Handle w = *window(kOption1Name);
    type(controls(w, "edit")[0], "0");
    press("DONE");
    // Closing the figure directly does not run the BACK callback, tarskel_gui_error(1), which is
    // what lowers err.
    g.close(*window("TARSKEL: Error"));
    type(controls(w, "edit")[0], "2");
    press_in(w, "DONE");
    EXPECT_TRUE(g.ishandle(w));
    EXPECT_NEAR_TOL(s.v.numdamp, row({2}), {0, 0});  // stored all the same
    // QUIT does not depend on err, so the program can still be left while DONE is held back.
    press_in(w, "QUIT");
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(g.ishandle(w));
}

TEST_F(TarskelWindowsTest, QuitEndsTheProgramFromEveryOptionWindow) {
    start();
    press(kOption1Button);
    press("QUIT");
    EXPECT_EQ(quits, 1);
    // The session is started again after the first QUIT without a reset, and quits keeps counting,
    // hence 2 at the end. This time QUIT is pressed in the second window of the option.
    start();
    press(kOption2Button);
    press("DONE");
    press("QUIT");
    EXPECT_EQ(quits, 2);
    EXPECT_TRUE(g.figures().empty());
}
