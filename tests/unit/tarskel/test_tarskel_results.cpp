/*
 * Plays the program's windows as a user would and checks what comes out: the progress bar while
 * spectra are computed, the result windows, the figures their buttons open, and the CSV text of
 * the results. The TarskelProgress tests call the waitbar code both directly and through the
 * dispatch table, or record its redraws with an observer during a real run. The TarskelResults
 * tests first walk an option to its result window, then press its buttons and compare the drawn
 * lines, labels and legends with the arrays held in the session. Record files must be written
 * before the last DONE, since the computation that reads them starts there.
 */
#include "platform/core/errors.hpp"
#include "platform/core/matfile.hpp"
#include "tarskel_fixture.hpp"
#include "tolerance.hpp"

#include <sstream>

using namespace tarskel;

using namespace std::string_literals;
using platform::graphics::Handle;
using platform::graphics::ObjectType;
using testing_support::TarskelWindowsTest;

namespace {

// The input windows and the result window of an option share this name, so a lookup by name gives
// whichever is open at that moment; the tests tell them apart by their controls, such as edit
// boxes. The welcome buttons have nearly the same text but end in a space.
const std::string kOption1Name = "TARSKEL: OPTION 1 - A SINGLE EARTHQUAKE AND A SET OF DAMPING RATIOS";
const std::string kOption2Name = "TARSKEL: OPTION 2 - A SET OF EARTHQUAKES AND A SINGLE DAMPING RATIO";
const std::string kWaitName = "TARSKEL: Please Wait...";

arma::mat row(std::initializer_list<double> values) { return arma::mat(arma::rowvec(values)); }

// Undoes the padding of legend rows, which are stored at one common width: "Damping Ratio = 0.1 "
// becomes "Damping Ratio = 0.1". The test for empty comes first because back() on an empty string
// is undefined, so text made only of spaces ends as "".
std::string trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// Follows the progress bar as the user sees it: every new x extent of a bar, and every repaint.
class BarWatcher : public platform::graphics::Observer {
public:
    // Registers itself for its own lifetime and clears the observer when destroyed. The Graphics
    // object is held by reference and has to outlive the watcher, which holds for a local in a
    // test body because the fixture owns the graphics.
    explicit BarWatcher(platform::graphics::Graphics& g) : g_(g) { g_.set_observer(this); }
    ~BarWatcher() override { g_.set_observer(nullptr); }
    void property_changed(Handle h, std::string_view property) override {
        // Other objects can have XData too, so the type is checked as well. The patch runs from
        // the old end to the new one, so its largest x is the new end only while the bar grows; a
        // move from 50 back to 0 would still be logged as 50.
        if (property == "XData" && g_.type(h) == ObjectType::patch) {
            const arma::mat x = g_.get_matrix(h, "XData");
            events.push_back("bar " + std::to_string(x.max()));
        }
    }
    // Repaints go into the same list as bar moves, so a test can see which came first.
    void draw_now() override { events.push_back("paint"); }
    std::vector<std::string> events;

private:
    platform::graphics::Graphics& g_;
};

}  // namespace

class TarskelProgress : public TarskelWindowsTest {
protected:
    Handle patch_of(Handle figure) { return g.findobj(figure, {{"Type", "patch"s}}).at(0); }
    // Flattens the patch's x values to one row, so the comparison does not depend on whether they
    // are stored as a row or a column.
    arma::mat bar(Handle figure) { return arma::vectorise(g.get_matrix(patch_of(figure), "XData")).t(); }
    // Goes through the dispatch table and asks for one output, as a callback would, while other
    // checks call waitbar directly.
    platform::Outputs waitbar_call(const platform::Args& args) { return table.call("waitbar", args, 1); }
    // Returns the message of a platform::Error, or "no error" when the call succeeds, so that an
    // unexpected success shows up as a text mismatch. An exception of another type is not caught
    // here and fails the test.
    std::string waitbar_error(const platform::Args& args) {
        try {
            waitbar(g, args);
        } catch (const platform::Error& e) {
            return e.what();
        }
        return "no error";
    }
};

TEST_F(TarskelProgress, ProgressWindowTakesItsBarFromTheParameterFile) {
    const arma::mat vertices{{0, 0}, {0, 0}, {0, 1}, {0, 1}};
    platform::matfile::save(folder.path() / "tarskel_gui.mat",
                            {{"mat0", platform::Value(arma::mat(64, 3, arma::fill::value(0.25)))},
                             {"mat1", platform::Value(arma::mat{{0, 0, 1}, {1, 0, 0}})},
                             {"mat2", platform::Value(arma::mat(4, 3, arma::fill::zeros))},
                             {"mat3", platform::Value(vertices)}});
    // Emptied before the window is built, so a value already in the session cannot supply the 64
    // colormap rows checked below.
    s.v.mat0.reset();
    const Handle w = tarskel_gui06wait(s);
    EXPECT_EQ(g.get_text(w, "Name"), kWaitName);
    EXPECT_EQ(g.get_text(w, "Tag"), "TMWWaitbar");
    EXPECT_EQ(g.get_text(w, "HandleVisibility"), "callback");
    // The size is 360 by 75 pixels at 0.75 points per pixel, which gives 270 by 56.25.
    EXPECT_NEAR_TOL(g.get_matrix(w, "Position"), row({249, 259.5, 270, 56.25}), {0, 0});
    EXPECT_EQ(g.get_matrix(w, "Colormap").n_rows, 64u);
    const Handle patch = patch_of(w);
    EXPECT_EQ(g.get_text(patch, "Tag"), "Axes1Patch1");
    EXPECT_NEAR_TOL(g.get_matrix(patch, "Vertices"), vertices, {0, 0});
    const Handle axes = g.findobj(w, {{"Type", "axes"s}}).at(0);
    EXPECT_EQ(g.get_text(g.get_number(axes, "Title"), "String"), "Please Wait...");
    EXPECT_NEAR_TOL(g.get_matrix(axes, "XLim"), row({0, 100}), {0, 0});

    // The bar moves on the 0..100 scale, clipped at both ends; the patch spans the segment
    // from the previous end to the new one.
    double previous = 0;
    // The order of the cases matters, because each step starts where the last one ended. The
    // expected rows are {0, 50, 50, 0}, then {50, 0, 0, 50} for -0.2, {0, 100, 100, 0} for 1.7 and
    // {100, 25, 25, 100} for 0.25. The calls pass no handle, so waitbar has to find the open
    // progress window itself.
    for (auto [x, end] : std::vector<std::pair<double, double>>{{0.5, 50}, {-0.2, 0}, {1.7, 100}, {0.25, 25}}) {
        waitbar_call({platform::scalar(x)});
        EXPECT_NEAR_TOL(bar(w), row({previous, end, end, previous}), {1e-15, 1e-12}) << x;
        previous = end;
    }
}

TEST_F(TarskelProgress, WaitbarFormsAndMessages) {
    // One argument and no progress window: a new one titled "Waitbar".
    const auto created = waitbar_call({platform::scalar(0.3)});
    // Through the table the handle comes back as a matrix in the first output; the direct calls
    // below return it as a Handle.
    const Handle made = std::get<arma::mat>(created.at(0))(0);
    EXPECT_EQ(g.get_text(made, "Tag"), "TMWWaitbar");
    const Handle made_axes = g.findobj(made, {{"Type", "axes"s}}).at(0);
    EXPECT_EQ(g.get_text(g.get_number(made_axes, "Title"), "String"), "Waitbar");
    // A new bar starts at 0, so a first value of 0.3 spans 0 to 30.
    EXPECT_NEAR_TOL(bar(made), row({0, 30, 30, 0}), {1e-15, 1e-12});
    EXPECT_NEAR_TOL(g.get_matrix(patch_of(made), "FaceColor"), row({1, 0, 0}), {0, 0});

    // A text second argument: another new window with that title.
    const Handle titled = waitbar(g, {platform::scalar(0.4), std::string("Reading records")});
    EXPECT_NE(titled, made);
    const Handle titled_axes = g.findobj(titled, {{"Type", "axes"s}}).at(0);
    EXPECT_EQ(g.get_text(g.get_number(titled_axes, "Title"), "String"), "Reading records");

    // A handle second argument moves that window's bar, and only that one.
    waitbar(g, {platform::scalar(0.6), platform::scalar(made)});
    EXPECT_NEAR_TOL(bar(made), row({30, 60, 60, 30}), {1e-15, 1e-12});
    // Still at the 0.4 it was created with, which shows that the call with the other handle left
    // this window alone.
    EXPECT_NEAR_TOL(bar(titled), row({0, 40, 40, 0}), {1e-15, 1e-12});

    // One argument moves the first tagged figure the root lists: the newest.
    waitbar(g, {platform::scalar(0.9)});
    EXPECT_NEAR_TOL(bar(titled), row({40, 90, 90, 40}), {1e-15, 1e-12});

    // A text cell is neither a title nor a handle, so it gets the message about the two-argument
    // syntax. Too few or too many arguments get the general message, and a number that is no
    // window's handle gets a third one.
    EXPECT_EQ(waitbar_error({platform::scalar(0.5), platform::TextCell::row({"a"})}),
              "Two-argument syntax requires WAITBAR(X,'title') or WAITBAR(X,H)");
    EXPECT_EQ(waitbar_error({}), "Input arguments not valid.");
    EXPECT_EQ(waitbar_error({platform::scalar(0.1), platform::scalar(made), platform::scalar(1)}),
              "Input arguments not valid.");
    EXPECT_EQ(waitbar_error({platform::scalar(0.5), platform::scalar(12345)}), "Couldn't find waitbar handles.");

    // The error window carries the same Tag but no bar.
    for (Handle f : g.figures()) g.close(f);
    // Opened after every other figure is closed, so it is the only window with the tag. The
    // one-argument form therefore finds it by tag and fails for want of a bar, where with no
    // tagged window at all it would have made a new one.
    tarskel_gui_error(s, 0);
    const Handle error_window = g.allchild(g.root()).at(0);
    EXPECT_EQ(waitbar_error({platform::scalar(0.5), platform::scalar(error_window)}), "Couldn't find waitbar handles.");
    EXPECT_EQ(waitbar_error({platform::scalar(0.5)}), "Couldn't find waitbar handles.");
}

// A title wider than the window widens it to 1.10 title widths (at most the screen) and
// re-centres it; a tall title makes it taller. The title is measured by the graphics layer's
// text measure, here one of known extents.
TEST_F(TarskelProgress, TitleThatDoesNotFitGrowsTheWindow) {
    g.set_screen_size(1280, 1024);  // 960 x 768 points
    const double pt = 0.75;         // points per pixel at 96 pixels per inch
    // Title extents go in and the expected window size comes out, all in points. In the last case
    // the height is 60 + 28.125 + 5 = 93.125, where 28.125 is half of the built height of 56.25.
    struct Case {
        double title_w, title_h;
        double width, height;
    } cases[] = {
        {100, 12, 360 * pt, 75 * pt},               // fits: 270 x 56.25 points as built
        {400, 12, 440, 75 * pt},                    // wider: 1.10 x 400
        {2000, 12, 960, 75 * pt},                   // wider than the screen: the screen width
        {100, 60, 360 * pt, 60 + 0.5 * 75 * pt + 5},  // taller: title + axes bottom and height + 5
    };
    for (const Case& c : cases) {
        // The measure captures the current case by reference, so it is replaced on each pass and
        // removed after the loop, before the cases go out of scope.
        g.set_text_measure([&](const platform::graphics::Graphics&, Handle) { return std::pair<double, double>{c.title_w, c.title_h}; });
        const Handle w = waitbar(g, {platform::scalar(0.5), std::string("A title")});
        const arma::mat p = g.get_matrix(w, "Position");
        EXPECT_NEAR(p(2), c.width, 1e-9) << c.title_w;
        EXPECT_NEAR(p(3), c.height, 1e-9) << c.title_h;
        // The centre stays at (480, 384), half of the 960 by 768 point screen. A window 440 wide
        // therefore starts at x = 260.
        EXPECT_NEAR(p(0), 480 - c.width / 2, 1e-9);
        EXPECT_NEAR(p(1), 384 - c.height / 2, 1e-9);
        const arma::mat a = g.get_matrix(g.findobj(w, {{"Type", "axes"s}}).at(0), "Position");
        // The axes follow the new width with a margin of 5% on each side: for 440 they start at 22
        // and are 396 wide.
        EXPECT_NEAR(a(0), 0.05 * c.width, 1e-9);
        EXPECT_NEAR(a(2), 0.9 * c.width, 1e-9);
        g.close(w);
    }
    g.set_text_measure(nullptr);
}

// With five damping ratios the bar shows 1/6 ... 5/6 of the width in turn, each step painted
// at once; the progress window is gone when the result window opens.
TEST_F(TarskelProgress, BarGrowsWhileTheComputationRuns) {
    write_records();
    start();
    press("OPTION 1 - A SINGLE EARTHQUAKE AND A SET OF DAMPING RATIOS ");
    press("DONE");
    // Created only now, so the log holds events from the last DONE, the one that runs the
    // computation, and none from the input windows.
    BarWatcher watcher(g);
    press("DONE");
    std::vector<std::string> bars;
    // Repaints before the first bar move are left out, because they say nothing about whether the
    // steps were painted.
    std::size_t paints_after_bars = 0;
    for (const auto& e : watcher.events) {
        if (e.rfind("bar ", 0) == 0) bars.push_back(e);
        else if (!bars.empty()) ++paints_after_bars;
    }
    std::vector<std::string> expected;
    // The texts have the six decimals of to_string, from "bar 16.666667" to "bar 83.333333". The
    // divisor is one more than the number of ratios, so the bar does not reach 100 before the
    // window closes.
    for (int i = 1; i <= 5; ++i) expected.push_back("bar " + std::to_string(100.0 * i / 6));
    EXPECT_EQ(bars, expected);
    // A lower bound, so that further repaints during the run do not break the test.
    EXPECT_GE(paints_after_bars, 5u);
    EXPECT_FALSE(window(kWaitName));
    EXPECT_TRUE(window(kOption1Name));
    EXPECT_EQ(s.v.SD.n_rows, 5u);
    EXPECT_EQ(s.v.TIME.n_elem, 1500u);  // Impval1 here holds 1600 samples
}

// A record that cannot be read: the progress window goes, the input window comes back so the
// choice can be corrected, and the failure is reported.
TEST_F(TarskelProgress, UnreadableRecordGivesTheInputWindowBack) {
    folder.write("Impval1", testing_support::test_record(100, 1));
    start();
    press("OPTION 2 - A SET OF EARTHQUAKES AND A SINGLE DAMPING RATIO ");
    press("DONE");
    press("DONE");  // records 5 and 10 are absent
    EXPECT_FALSE(window(kWaitName));
    ASSERT_TRUE(window(kOption2Name));
    // One edit box for each of the three records selected by default, which shows that this is the
    // input window and not the result window of the same name.
    EXPECT_EQ(controls(*window(kOption2Name), "edit").size(), 3u);
    EXPECT_NE(console.text().find("Nridge1.mat"), std::string::npos) << console.text();
    EXPECT_EQ(g.figures().size(), 1u);
    // The failed run must leave no spectra behind in the session.
    EXPECT_TRUE(s.v.SD.is_empty());
}

// ---------------------------------------------------------------------------------------------
// Result windows and figures

class TarskelResults : public TarskelWindowsTest {
protected:
    Handle axes_of(Handle figure) { return g.findobj(figure, {{"Type", "axes"s}}).at(0); }
    // Handles are listed newest first. Reversing them puts the lines in drawing order, so that
    // line i can be compared with row i of the session's arrays.
    std::vector<Handle> lines_of(Handle figure) {
        auto lines = g.findobj(axes_of(figure), {{"Type", "line"s}});
        std::reverse(lines.begin(), lines.end());  // creation order
        return lines;
    }
    // The axes property holds the handle of a text object, not the text, so the string takes a
    // second lookup.
    std::string label(Handle figure, const char* which) {
        return g.get_text(g.get_number(axes_of(figure), which), "String");
    }
    std::vector<std::string> legend(Handle figure) {
        std::vector<std::string> out;
        for (const auto& l : g.get_lines(axes_of(figure), "LegendString")) out.push_back(trimmed(l));
        return out;
    }
    // Reads the optional without a check, so a figure must be open when this is called.
    Handle current() { return *g.current_figure(); }
};

TEST_F(TarskelResults, OptionOneWindowTextsAndButtons) {
    write_records();
    run_option1();
    const auto w = window(kOption1Name);
    ASSERT_TRUE(w);
    EXPECT_EQ(g.get_text(*w, "MenuBar"), "none");
    std::vector<std::string> captions, callbacks;
    for (Handle h : controls(*w)) {
        captions.push_back(g.get_text(h, "String"));
        callbacks.push_back(g.get_text(h, "Callback"));
    }
    // Captions are in creation order, and the first two controls have none. The callback indexes
    // below count them too: 5 is "CLOSE FIG." and 10 is "Spectral Acceleration".
    EXPECT_EQ(captions, (std::vector<std::string>{"", "", "BACK", "QUIT", "Plot FIGURE:", "CLOSE FIG.",
                                                  "Ground Acceleration Time History", "Spectral Displacement",
                                                  "Pseudo Spectral Velocity", "Spectral Velocity",
                                                  "Spectral Acceleration"}));
    EXPECT_EQ(callbacks[5], "tarskel_gui07(3)");
    EXPECT_EQ(callbacks[10], "tarskel_gui07(8)");
    ASSERT_EQ(s.v.LEGEND1.n_elem(), 5u);
    EXPECT_EQ(s.v.LEGEND1[0], "Damping Ratio = 0.02");
    EXPECT_EQ(s.v.LEGEND1[2], "Damping Ratio = 0.1 ");  // rows padded to one width
    EXPECT_EQ(s.v.TITLE1, "Imperial Valley 1");
    // -1 marks a figure that is not open. It is the state right after the result window appears,
    // and again after "CLOSE FIG.".
    for (double h : {s.v.fig_acc1, s.v.fig_sd1, s.v.fig_sa2}) EXPECT_EQ(h, -1);
}

TEST_F(TarskelResults, FiguresOpenOnceWithTheNextNumberAndAreRaisedAfterwards) {
    write_records();
    run_option1();
    const Handle w = *window(kOption1Name);
    // The numbers expected below rest on this: with the result window as 1, the next figures
    // become 2 and 3.
    ASSERT_EQ(w, 1);
    press("Spectral Displacement");
    EXPECT_EQ(s.v.fig_sd1, 2);
    press("Pseudo Spectral Velocity");
    EXPECT_EQ(s.v.fig_psv1, 3);
    EXPECT_EQ(current(), 3);
    press("Spectral Displacement");  // raised, not drawn again
    EXPECT_EQ(current(), 2);
    // The result window and two figures. A redraw in place of a raise would have made a fourth.
    EXPECT_EQ(g.figures().size(), 3u);

    const Handle sd = 2;
    EXPECT_EQ(g.get_text(sd, "Name"), "FIG/TARSKEL: OPTION 1 - Spectral Displacement");
    EXPECT_EQ(g.get_text(sd, "NumberTitle"), "off");
    const Handle axes = axes_of(sd);
    EXPECT_EQ(g.get_text(axes, "XScale"), "log");
    EXPECT_EQ(g.get_text(axes, "YScale"), "log");
    EXPECT_EQ(g.get_text(axes, "XGrid"), "on");
    EXPECT_EQ(g.get_text(axes, "YGrid"), "on");
    const auto lines = lines_of(sd);
    ASSERT_EQ(lines.size(), 5u);
    // Curve i must be row i of SD over the shared periods, with no tolerance, because plotting
    // should not change the values.
    for (arma::uword i = 0; i < 5; ++i) {
        EXPECT_NEAR_TOL(arma::mat(arma::vectorise(g.get_matrix(lines[i], "YData")).t()), arma::mat(s.v.SD.row(i)),
                        {0, 0});
        EXPECT_NEAR_TOL(arma::mat(arma::vectorise(g.get_matrix(lines[i], "XData")).t()), arma::mat(s.v.PERIOD),
                        {0, 0});
    }
    EXPECT_EQ(label(sd, "XLabel"), "Period - seconds");
    EXPECT_EQ(label(sd, "YLabel"), "Spectral Displacement - meters");
    EXPECT_EQ(label(sd, "Title"), "Imperial Valley 1");
    EXPECT_EQ(legend(sd), (std::vector<std::string>{"Damping Ratio = 0.02", "Damping Ratio = 0.05",
                                                    "Damping Ratio = 0.1", "Damping Ratio = 0.15",
                                                    "Damping Ratio = 0.2"}));
    EXPECT_EQ(g.get_number(axes, "LegendLocation"), 4);

    press("Spectral Acceleration");
    // The legend of this figure sits at another location than that of the displacement figure.
    EXPECT_EQ(g.get_number(axes_of(current()), "LegendLocation"), 1);
    EXPECT_EQ(label(current(), "YLabel"), "Spectral Acceleration - meters per second squared");
    press("Ground Acceleration Time History");
    const Handle acc = current();
    EXPECT_EQ(g.get_text(acc, "Name"), "FIG/TARSKEL: OPTION 1 - Acceleration Time History");
    // The ground motion has linear axes and a single line without a legend, unlike the spectra,
    // because option 1 uses one record.
    EXPECT_EQ(g.get_text(axes_of(acc), "XScale"), "linear");
    EXPECT_EQ(lines_of(acc).size(), 1u);
    EXPECT_TRUE(legend(acc).empty());
    EXPECT_EQ(label(acc, "XLabel"), "Time - seconds");
}

TEST_F(TarskelResults, CloseFigClosesThisOptionsFiguresOnly) {
    write_records();
    run_option1();
    const Handle w1 = *window(kOption1Name);
    press("Spectral Velocity");
    press("Spectral Displacement");
    EXPECT_EQ(g.figures().size(), 3u);
    press_in(w1, "CLOSE FIG.");
    EXPECT_EQ(g.figures().size(), 1u);
    EXPECT_EQ(s.v.fig_sv1, -1);
    EXPECT_EQ(s.v.fig_sd1, -1);
    // Works only if closing has also reset the stored handle; otherwise the button would try to
    // raise a figure that is gone. Number 2 is free again and is reused.
    press("Spectral Displacement");
    EXPECT_EQ(s.v.fig_sd1, 2);

    // A second result window forgets the figures already open: they stay, new ones go above.
    tarskel_gui08(s, 0);
    const Handle w2 = *window(kOption2Name);
    // Opening the option 2 window resets the option 1 fields as well, though figure 2 is still on
    // screen.
    EXPECT_EQ(s.v.fig_sd1, -1);
    press_in(w2, "Spectral Velocity");
    EXPECT_GT(s.v.fig_sv2, 2);
    const Handle forgotten = 2, option2_figure = s.v.fig_sv2;
    // The option 1 fields are back at -1, so this press has nothing to close: neither the
    // forgotten figure 2 nor the figure of option 2 may go.
    press_in(w1, "CLOSE FIG.");
    EXPECT_TRUE(g.ishandle(forgotten));
    EXPECT_TRUE(g.ishandle(option2_figure));
    press_in(w2, "CLOSE FIG.");
    EXPECT_FALSE(g.ishandle(option2_figure));
    EXPECT_TRUE(g.ishandle(forgotten));
}

TEST_F(TarskelResults, OptionTwoFiguresShowOneCurvePerRecord) {
    write_records();
    run_option2();
    const Handle w = *window(kOption2Name);
    // This window has the standard figure menu, where the option 1 result window has none.
    EXPECT_EQ(g.get_text(w, "MenuBar"), "figure");
    // The roles are swapped against option 1: the damping ratio is now the title and the record
    // names form the legend.
    EXPECT_EQ(s.v.TITLE2, "Damping Ratio = 0.02");
    press("Ground Acceleration Time History");
    const Handle acc = current();
    EXPECT_EQ(g.get_text(acc, "Name"), "FIG/TARSKEL: OPTION 2 - Acceleration Time History");
    const auto lines = lines_of(acc);
    ASSERT_EQ(lines.size(), 3u);
    for (Handle l : lines) {
        const arma::mat x = g.get_matrix(l, "XData");
        // The fixture records have 1600, 1200 and 1500 samples, yet each curve has 1500 points.
        // The largest time fits 1499 steps of 0.02 s from zero, which is 29.98.
        EXPECT_EQ(x.n_elem, 1500u);
        EXPECT_NEAR(x.max(), 29.98, 1e-9);
    }
    // Record 5 was scaled by 2 (its remembered factor).
    EXPECT_NEAR_TOL(arma::mat(arma::vectorise(g.get_matrix(lines[1], "YData")).t()), arma::mat(s.v.ACCEL.row(1)),
                    {0, 0});
    EXPECT_EQ(legend(acc), (std::vector<std::string>{"Imperial Valley 1", "Northridge 1", "Pacoima Dam 1"}));
    EXPECT_EQ(g.get_number(axes_of(acc), "LegendLocation"), 4);
    EXPECT_EQ(label(acc, "Title"), "Damping Ratio = 0.02");
}

TEST_F(TarskelResults, OneDampingRatioGivesOneCurveAndOneLegendLine) {
    write_records();
    start();
    press("OPTION 1 - A SINGLE EARTHQUAKE AND A SET OF DAMPING RATIOS ");
    // The first edit box of this window sets how many damping ratios are used, so "1" leaves one
    // row in the results. It covers the case where the arrays and the legend shrink to a single
    // line.
    type(controls(*window(kOption1Name), "edit")[0], "1");
    press("DONE");
    press("DONE");
    press("Pseudo Spectral Velocity");
    EXPECT_EQ(lines_of(current()).size(), 1u);
    EXPECT_EQ(legend(current()), (std::vector<std::string>{"Damping Ratio = 0.02"}));
}

// The heading line alone selects no record: the computation and every figure still work.
TEST_F(TarskelResults, NoRecordSelectedStillGivesEveryFigure) {
    write_records();
    start();
    press("OPTION 2 - A SET OF EARTHQUAKES AND A SINGLE DAMPING RATIO ");
    select(controls(*window(kOption2Name), "listbox")[0], {1});
    press("DONE");
    // There is one edit box per selected record, so with no record there are none.
    EXPECT_TRUE(controls(*window(kOption2Name), "edit").empty());
    press("DONE");
    ASSERT_TRUE(window(kOption2Name));
    EXPECT_EQ(s.v.SD.n_rows, 0u);
    for (const char* button : {"Ground Acceleration Time History", "Spectral Displacement", "Pseudo Spectral Velocity",
                               "Spectral Velocity", "Spectral Acceleration"}) {
        press(button);
        EXPECT_TRUE(lines_of(current()).empty()) << button;
        // The spectra keep their logarithmic axes with nothing on them.
        const std::string scale = button == "Ground Acceleration Time History"s ? "linear" : "log";
        EXPECT_EQ(g.get_text(axes_of(current()), "XScale"), scale) << button;
        EXPECT_EQ(g.get_text(axes_of(current()), "YScale"), scale) << button;
    }
    // Only the heading line remains, because there are no curves to write rows for.
    EXPECT_EQ(platform::graphics::plotted_data_csv(g, *window(kOption2Name)),
              "record,scale factor,damping ratio,period (s),SD (m),SV (m/s),PSV (m/s),SA (m/s^2)\n");
    // The result window plus one figure for each of the five buttons.
    EXPECT_EQ(g.figures().size(), 6u);
    // A failure in a callback may show only as text on the console, so the console is searched as
    // well.
    EXPECT_EQ(console.text().find("Error"), std::string::npos) << console.text();
}

TEST_F(TarskelResults, BackLeavesTheFiguresOpenAndQuitEnds) {
    write_records();
    run_option1();
    press("Spectral Velocity");
    press_in(*window(kOption1Name), "BACK");
    EXPECT_EQ(controls(*window(kOption1Name), "edit").size(), 5u);  // the damping ratios window
    // The stored handle must still point to the open figure after BACK, since going back closes
    // only the result window.
    EXPECT_TRUE(g.ishandle(s.v.fig_sv1));
    // Runs the computation again from the input window, which brings back a result window with a
    // QUIT button. The fixture's quit handler only counts, so the test goes on after it.
    press("DONE");
    press_in(*window(kOption1Name), "QUIT");
    EXPECT_EQ(quits, 1);
}

// "Export data as CSV" of a result window writes the spectra it stands for, one row per curve
// and period, each curve named by its record, scale factor and damping ratio.
TEST_F(TarskelResults, ResultWindowsExportTheirSpectraAsCsv) {
    write_records();
    for (int option : {1, 2}) {
        if (option == 1) run_option1();
        else run_option2();
        const Handle w = *window(option == 1 ? kOption1Name : kOption2Name);
        std::istringstream csv(platform::graphics::plotted_data_csv(g, w));
        std::string line;
        std::getline(csv, line);
        EXPECT_EQ(line, "record,scale factor,damping ratio,period (s),SD (m),SV (m/s),PSV (m/s),SA (m/s^2)");
        std::vector<std::string> rows;
        while (std::getline(csv, line)) rows.push_back(line);
        // Rows are grouped by curve and then by period. With 160 periods, the last row of the
        // second curve has index 2 * 160 - 1 = 319, which exists only if there are at least two
        // curves; hence the assertion before it is read.
        const arma::uword curves = s.v.SD.n_rows, periods = s.v.PERIOD.n_elem;
        ASSERT_GE(curves, 2u) << option;
        ASSERT_EQ(periods, 160u);
        ASSERT_EQ(rows.size(), curves * periods) << option;
        // The last period of the second curve, value by value.
        std::istringstream fields(rows[2 * periods - 1]);
        std::vector<std::string> f;
        for (std::string field; std::getline(fields, field, ',');) f.push_back(field);
        // Splitting at commas works because the record names used here contain none, so a row has
        // exactly the eight fields of the heading.
        ASSERT_EQ(f.size(), 8u) << rows[2 * periods - 1];
        // In option 1 the curves share a record and differ in damping, so the second ratio is
        // expected. In option 2 they share the first damping ratio and differ in record and scale
        // factor.
        if (option == 1) {
            EXPECT_EQ(f[0], "Imperial Valley 1");
            EXPECT_DOUBLE_EQ(std::stod(f[2]), s.v.damp(1));
        } else {
            EXPECT_EQ(f[0], "Northridge 1");
            EXPECT_DOUBLE_EQ(std::stod(f[1]), s.v.SCALE2(1));
            EXPECT_DOUBLE_EQ(std::stod(f[2]), s.v.DAMP(0));
        }
        // The comparison allows only a few units in the last place, so the CSV must print enough
        // digits for a double to be read back. The columns put SV before PSV, and the indexes
        // follow that order.
        EXPECT_DOUBLE_EQ(std::stod(f[3]), s.v.PERIOD(periods - 1));
        EXPECT_DOUBLE_EQ(std::stod(f[4]), s.v.SD(1, periods - 1));
        EXPECT_DOUBLE_EQ(std::stod(f[5]), s.v.SV(1, periods - 1));
        EXPECT_DOUBLE_EQ(std::stod(f[6]), s.v.PSV(1, periods - 1));
        EXPECT_DOUBLE_EQ(std::stod(f[7]), s.v.SA(1, periods - 1));
        // Both options run in one session, so the windows of the first are closed before the
        // second starts and cannot be found by its lookups.
        g.close_all();
    }
}
