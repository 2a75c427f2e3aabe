// The start of zelk_gui, its welcome window and its error window, driven as a user would:
// typed text reaches the edit box and DONE and BACK are activated. No renderer is needed; the
// same actions through real widgets are tested in tests/gui.
#include "ui/error_window.hpp"
#include "platform/core/errors.hpp"
#include "tolerance.hpp"
#include "zelk_fixture.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace zelk_test;

arma::mat row_of(arma::uword n, double value) { return arma::mat(1, n, arma::fill::value(value)); }
arma::mat one(double value) { return row_of(1, value); }

using ZelkStart = ZelkSessionTest;

// Records how many console lines had been printed when the welcome figure appeared.
struct FigureWatch : platform::graphics::Observer {
    const platform::ConsoleCapture& console;
    const platform::graphics::Graphics& g;
    std::optional<std::size_t> lines_before_figure;
    FigureWatch(const platform::ConsoleCapture& c, const platform::graphics::Graphics& graphics)
        : console(c), g(graphics) {}
    void object_created(Handle h) override {
        if (!lines_before_figure && g.type(h) == platform::graphics::ObjectType::figure)
            lines_before_figure = console.lines().size();
    }
};

TEST_F(ZelkStart, BannerFirstThenTheWelcomeWindow) {
    FigureWatch watch(console, g);
    g.set_observer(&watch);
    start();
    g.set_observer(nullptr);

    const auto& lines = console.lines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines.front(), "ZELKARION");
    // The credits block between the name and the closing lines holds the version line and blank lines.
    const std::vector<std::string> credits(lines.begin() + 1, lines.end() - 3);
    EXPECT_NE(std::find(credits.begin(), credits.end(), "Version as of January, 2001"), credits.end());
    EXPECT_NE(std::find(credits.begin(), credits.end(), " "), credits.end());
    const std::vector<std::string> closing(lines.end() - 3, lines.end());
    EXPECT_EQ(closing, (std::vector<std::string>{"Closing this window will terminate the program.",
                                                  std::string(51, '-'), " "}));
    ASSERT_TRUE(watch.lines_before_figure.has_value());
    EXPECT_EQ(*watch.lines_before_figure, lines.size());

    const Handle w = welcome();
    EXPECT_EQ(g.get_text(w, "Tag"), "Fig1");
    EXPECT_EQ(g.figures(), std::vector<Handle>{w});
    EXPECT_EQ(s.z.err(0), 0);
    // The edit box shows the number of storeys and is the control h_ndof names.
    const Handle edit = control(w, "edit", "20");
    EXPECT_EQ(s.z.h_ndof(0), edit);
    EXPECT_EQ(g.get_text(control(w, "pushbutton", "DONE"), "Callback"), "zelk_gui01(1)");
    // Before any window is confirmed, the per-storey rows are not built yet.
    EXPECT_TRUE(s.z.m.is_empty());
    EXPECT_EQ(s.z.nodloc(0), 20);
}

// Controls lie in the order of the layout: later ones on top of earlier ones.
TEST_F(ZelkStart, ControlsInLayoutOrder) {
    start();
    std::vector<Handle> kids = g.allchild(welcome());
    std::reverse(kids.begin(), kids.end());  // allchild lists the newest first
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"frame", ""},
        {"frame", ""},
        {"text", "ZELKARION"},
        {"text", "Version as of January, 2001"},
        {"text", "*"},
        {"text", "*"},
        {"text", "Specify Number of DOF (not including TMD):"},
        {"edit", "20"},
        {"frame", ""},
        {"pushbutton", "DONE"},
    };
    ASSERT_EQ(kids.size(), expected.size());
    for (std::size_t i = 0; i < kids.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(g.get_text(kids[i], "Style"), expected[i].first);
        if (expected[i].second == "*")
            EXPECT_FALSE(g.get_text(kids[i], "String").empty());  // the credits lines
        else
            EXPECT_EQ(g.get_text(kids[i], "String"), expected[i].second);
        EXPECT_EQ(g.get_text(kids[i], "Units"), "points");
        EXPECT_EQ(g.get_number(kids[i], "ListboxTop"), 0);
    }
}

struct EntryCase {
    const char* typed;
    std::optional<double> stored;  // ndof after DONE; nullopt: refused
};

// Rounding happens before the range check: halves go away from zero.
const EntryCase entry_cases[] = {
    {"20", 20},      {"0.6", 1},         {"0.4", std::nullopt}, {"999.4", 999},      {"999.5", std::nullopt},
    {"1", 1},        {" 7 ", 7},         {"1e2", 100},          {"-2", std::nullopt}, {"0", std::nullopt},
    {"abc", std::nullopt}, {"", std::nullopt}, {"3 4", std::nullopt}, {"5,6", std::nullopt},
    {"pi", std::nullopt},  {"2+3", std::nullopt}, {"Inf", std::nullopt},
};

TEST_F(ZelkStart, AcceptedAndRefusedNumbersOfStoreys) {
    for (const EntryCase& c : entry_cases) {
        SCOPED_TRACE(std::string("typed \"") + c.typed + "\"");
        // A fresh start for every entry; the previous one may have closed the welcome window.
        for (Handle f : g.figures()) g.close(f);
        s.z = zelk::Zelk{};
        start();
        const zelk::Zelk before = s.z;
        const std::size_t console_before = console.lines().size();

        type_and_press_done(c.typed);

        if (c.stored) {
            const auto n = static_cast<arma::uword>(*c.stored);
            EXPECT_EQ(s.z.ndof(0), *c.stored);
            EXPECT_EQ(s.z.nod_con(0), *c.stored);
            EXPECT_NEAR_TOL(s.z.m, row_of(n, 1000));
            EXPECT_NEAR_TOL(s.z.k, row_of(n, 3400000));
            EXPECT_NEAR_TOL(s.z.c, row_of(n, 10000));
            EXPECT_TRUE(error_windows().empty());
            EXPECT_EQ(s.z.err(0), 0);
            // The welcome window left for the system properties window, silently.
            EXPECT_TRUE(windows_named("ZELK: Welcome").empty());
            EXPECT_EQ(windows_named("ZELK: SYSTEM PROPERTIES").size(), 1u);
            EXPECT_EQ(console.lines().size(), console_before);
        } else {
            EXPECT_EQ(error_windows().size(), 1u);
            EXPECT_EQ(s.z.err(0), 1);
            EXPECT_NEAR_TOL(s.z.ndof, before.ndof);
            EXPECT_TRUE(s.z.m.is_empty());
            EXPECT_TRUE(s.z.k.is_empty());
            EXPECT_TRUE(s.z.c.is_empty());
            EXPECT_NEAR_TOL(s.z.nod_con, before.nod_con);
            EXPECT_NEAR_TOL(s.z.Eselfeq, before.Eselfeq);
            // The window stays with the user's text; nothing is printed.
            EXPECT_EQ(g.get_text(s.z.h_ndof(0), "String"), c.typed);
            EXPECT_EQ(console.lines().size(), console_before);
        }
    }
}

TEST_F(ZelkStart, ConfirmingRebuildsTheRowsThatFollowTheStoreys) {
    start();
    type_and_press_done("5");
    const zelk::Zelk& z = s.z;
    EXPECT_NEAR_TOL(z.m, arma::mat{{1000, 1000, 1000, 1000, 1000}});
    EXPECT_NEAR_TOL(z.k, row_of(5, 3400000));
    EXPECT_NEAR_TOL(z.c, row_of(5, 10000));
    EXPECT_NEAR_TOL(z.nodloc, one(5));
    EXPECT_NEAR_TOL(z.Esingle, one(5));
    EXPECT_NEAR_TOL(z.eldefm, arma::mat{{5, 5, 5}});
    EXPECT_NEAR_TOL(z.Eselfeq, (arma::mat{{5, 4}, {5, 4}, {5, 4}}));
    EXPECT_NEAR_TOL(z.nod_con, one(5));
    EXPECT_NEAR_TOL(z.nummode, one(4));
}

TEST_F(ZelkStart, NumberOfModesFollowsFewerStoreys) {
    const struct {
        const char* typed;
        double nummode;
    } cases[] = {{"3", 3}, {"4", 4}, {"10", 4}, {"1", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        for (Handle f : g.figures()) g.close(f);
        s.z = zelk::Zelk{};
        start();
        type_and_press_done(c.typed);
        EXPECT_EQ(s.z.nummode(0), c.nummode);
    }
}

// Confirming again after arbitrary values were entered makes the rows uniform again; the
// welcome window is rebuilt from the current number of storeys.
TEST_F(ZelkStart, ConfirmingAgainDiscardsArbitraryRows) {
    start();
    type_and_press_done("4");
    s.z.m = arma::mat{{1, 2, 3, 4}};
    s.z.k = arma::mat{{5, 6, 7, 8}};
    table.call("zelk_gui01", {platform::scalar(0)}, 0);
    EXPECT_EQ(g.get_text(s.z.h_ndof(0), "String"), "4");
    type_and_press_done("4");
    EXPECT_NEAR_TOL(s.z.m, row_of(4, 1000));
    EXPECT_NEAR_TOL(s.z.k, row_of(4, 3400000));
}

using ZelkErrorWindow = ZelkSessionTest;

TEST_F(ZelkErrorWindow, OneErrorWindowHoldsTheFlagHoweverOftenAnEntryIsRefused) {
    start();
    type_and_press_done("abc");
    const std::vector<Handle> errors = error_windows();
    ASSERT_EQ(errors.size(), 1u);
    type_and_press_done("0");
    EXPECT_EQ(error_windows(), errors) << "the open error window comes to the front, no second one";
    EXPECT_EQ(s.z.err(0), 1);

    // A valid number does not leave while the error window is pending, but it is stored.
    type_and_press_done("6");
    EXPECT_EQ(s.z.ndof(0), 6);
    EXPECT_EQ(windows_named("ZELK: Welcome").size(), 1u);
    EXPECT_EQ(error_windows(), errors);

    // Its BACK closes it and clears the flag; DONE then proceeds.
    press_back(errors[0]);
    EXPECT_EQ(s.z.err(0), 0);
    EXPECT_TRUE(error_windows().empty());
    type_and_press_done("7");
    EXPECT_EQ(s.z.ndof(0), 7);
    EXPECT_TRUE(windows_named("ZELK: Welcome").empty());
}

TEST_F(ZelkErrorWindow, ClosingByTheFrameLeavesTheFlagSet) {
    start();
    type_and_press_done("");
    ASSERT_EQ(error_windows().size(), 1u);
    g.close(error_windows().front());
    EXPECT_EQ(s.z.err(0), 1);
    type_and_press_done("8");
    EXPECT_EQ(windows_named("ZELK: Welcome").size(), 1u);
    // Building the welcome window again clears it.
    g.close(welcome());
    table.call("zelk_gui01", {platform::scalar(0)}, 0);
    EXPECT_EQ(s.z.err(0), 0);
    type_and_press_done("8");
    EXPECT_TRUE(windows_named("ZELK: Welcome").empty());
}

TEST_F(ZelkErrorWindow, LooksTheSameWhoeverOpensIt) {
    start();
    type_and_press_done("x");
    const Handle e = error_windows().at(0);
    EXPECT_EQ(g.get_text(e, "Units"), "points");
    EXPECT_NEAR_TOL(g.get_matrix(e, "Position"), (arma::mat{{249, 219.75, 270, 99.75}}));
    EXPECT_EQ(g.get_text(e, "HandleVisibility"), "callback");
    EXPECT_NE(e, std::floor(e));  // not one of the numbered figures
    EXPECT_EQ(g.get_text(e, "Resize"), "off");
    EXPECT_EQ(g.get_text(e, "Tag"), "TMWWaitbar");
    control(e, "text", "Please Select Correctly or Specify Valid Numbers");
    // Outside a callback the error window is not the figure ordinary calls draw into.
    EXPECT_EQ(g.current_figure(), std::optional<Handle>(welcome()));
}

// The routine serves the second program too: its own title, callback and flag.
TEST(ErrorWindowRoutine, ParameterisedByTitleCallbackAndFlag) {
    platform::graphics::Graphics g;
    arma::mat flag;
    const arma::mat colours{{0, 0, 0}, {1, 1, 1}};
    ui::error_window(g, {"TARSKEL: Error", "tarskel_gui_error"}, flag, colours, 0);
    ASSERT_EQ(g.figures().size(), 1u);
    const Handle e = g.figures().front();
    EXPECT_EQ(g.get_text(e, "Name"), "TARSKEL: Error");
    EXPECT_NEAR_TOL(g.get_matrix(e, "Colormap"), colours);
    EXPECT_EQ(flag(0), 1);
    const auto back = g.findobj(e, {{"String", text("BACK")}});
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(g.get_text(back[0], "Callback"), "tarskel_gui_error(1)");

    ui::error_window(g, {"TARSKEL: Error", "tarskel_gui_error"}, flag, colours, 7);  // no such action
    EXPECT_EQ(flag(0), 1);
    EXPECT_EQ(g.figures().size(), 1u);
}

TEST(ErrorWindowRoutine, PendingOnlyWhileTheFlagHoldsOne) {
    EXPECT_TRUE(ui::error_pending(one(1)));
    EXPECT_FALSE(ui::error_pending(one(0)));
    EXPECT_FALSE(ui::error_pending(arma::mat()));
}

using ZelkParameterFile = ZelkSessionTest;

// The file is read at every entry of the welcome window, DONE included, and supplies the
// colour map.
TEST_F(ZelkParameterFile, ReadAtEveryEntryOfTheWelcomeWindow) {
    const arma::mat colours{{0, 0, 0.5}, {0.5, 1, 1}};
    write_parameter_file({{"mat0", colours}, {"ndof", platform::scalar(7)}});
    start();
    EXPECT_NEAR_TOL(g.get_matrix(welcome(), "Colormap"), colours);
    EXPECT_EQ(g.get_text(s.z.h_ndof(0), "String"), "7");

    write_parameter_file({{"conmass", platform::scalar(2500)}});
    type_and_press_done("3");
    EXPECT_NEAR_TOL(s.z.m, row_of(3, 2500));
}

TEST_F(ZelkParameterFile, AFlagFromTheFileHoldsTheWindow) {
    start();
    write_parameter_file({{"err", platform::scalar(1)}});
    type_and_press_done("9");
    EXPECT_EQ(s.z.ndof(0), 9);
    EXPECT_EQ(windows_named("ZELK: Welcome").size(), 1u);
    EXPECT_TRUE(error_windows().empty());
}

// A file that makes a rebuild impossible ends the callback with a message and stores nothing.
TEST_F(ZelkParameterFile, RowsThatCannotBeRebuiltStoreNothing) {
    start();
    write_parameter_file({{"conmass", arma::mat{{1, 2}}}});
    type_and_press_done("4");
    EXPECT_EQ(s.z.ndof(0), 20);
    EXPECT_TRUE(s.z.m.is_empty());
    EXPECT_EQ(windows_named("ZELK: Welcome").size(), 1u);
    EXPECT_NE(console.text().find("conmass"), std::string::npos);
}

}  // namespace
