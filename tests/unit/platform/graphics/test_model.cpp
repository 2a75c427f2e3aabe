#include "platform/core/console.hpp"
#include "platform/core/errors.hpp"
#include "platform/graphics/graphics.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace {

using platform::Args;
using platform::Outputs;
using platform::UsageError;
using platform::Value;
using namespace platform::graphics;

std::string text(const char* s) { return s; }

bool is_integer(double x) { return x == std::floor(x); }

// --- figure numbering and the current figure ------------------------------------------------

TEST(Figures, NumberingTakesTheLowestFreePositiveInteger) {
    Graphics g;
    EXPECT_EQ(g.figure(), 1);
    EXPECT_EQ(g.figure(), 2);
    EXPECT_EQ(g.figure(), 3);
    g.close(2);
    EXPECT_EQ(g.figure(), 2) << "a closed number is reused first";
    EXPECT_EQ(g.figure(7.0), 7) << "figure(n) creates n when absent";
    EXPECT_EQ(g.figure(), 4);
    Handle hidden = g.figure({{"IntegerHandle", text("off")}});
    EXPECT_FALSE(is_integer(hidden));
    EXPECT_TRUE(g.ishandle(hidden));
    EXPECT_EQ(g.figure(), 5) << "non-integer handles take no number";
    EXPECT_FALSE(g.ishandle(-1)) << "-1 stays free as the 'no figure' mark";
}

TEST(Figures, FigureOfANumberMakesItCurrentAndRefusesBadNumbers) {
    Graphics g;
    Handle a = g.figure();
    Handle b = g.figure();
    EXPECT_EQ(g.gcf(), b);
    EXPECT_EQ(g.figure(a), a);
    EXPECT_EQ(g.gcf(), a);
    EXPECT_EQ(g.get_number(g.root(), "CurrentFigure"), a);
    for (double bad : {0.0, -3.0, 2.5})
        EXPECT_THROW(g.figure(bad), UsageError) << bad;
    Handle frac = g.figure({{"IntegerHandle", text("off")}});
    EXPECT_EQ(g.figure(frac), frac) << "an existing non-integer handle is accepted";
}

TEST(Figures, ClosingTheCurrentFigureHandsCurrencyToTheMostRecentOther) {
    Graphics g;
    Handle a = g.figure(), b = g.figure(), c = g.figure();
    g.figure(a);  // order now a, c, b
    g.close(a);
    EXPECT_EQ(g.gcf(), c);
    g.close(c);
    EXPECT_EQ(g.gcf(), b);
    g.close(b);
    EXPECT_FALSE(g.current_figure());
    EXPECT_EQ(g.gcf(), 1) << "gcf creates a figure when none is open";
    EXPECT_THROW(g.close(42), UsageError);
}

TEST(Figures, CallbackOnlyFiguresAreCurrentOnlyInsideCallbacks) {
    platform::DispatchTable table;
    Graphics g(&table);
    Handle seen_in_callback = 0;
    table.add({"probe", [&](int, const Args&) {
                   seen_in_callback = g.gcf();
                   return Outputs{};
               },
               1, 0});
    Handle input = g.figure({{"Name", text("input")}});
    Handle error = g.figure({{"HandleVisibility", text("callback")}, {"IntegerHandle", text("off")}});
    Handle back = g.uicontrol(error, {{"Style", text("pushbutton")}, {"Callback", text("probe(1)")}});

    EXPECT_EQ(g.gcf(), input) << "an ordinary call does not see the callback-only figure";
    EXPECT_TRUE(g.get_matrix(g.root(), "Children").is_empty() == false);
    EXPECT_EQ(g.get_matrix(g.root(), "Children").n_elem, 1u);

    g.activate(back);
    EXPECT_EQ(seen_in_callback, error) << "inside its own callback the error window is current";
    EXPECT_FALSE(g.in_callback());
    EXPECT_EQ(g.gcf(), input);
}

// --- search ----------------------------------------------------------------------------------

TEST(Search, FindobjSeesCallbackHandlesAndAllchildSeesEverything) {
    Graphics g;
    Handle plain = g.figure({{"Tag", text("Fig1")}});
    Handle wait = g.figure({{"Tag", text("TMWWaitbar")}, {"HandleVisibility", text("callback")},
                            {"IntegerHandle", text("off")}});
    Handle off = g.figure({{"Tag", text("TMWWaitbar")}, {"HandleVisibility", text("off")}});
    Handle button = g.uicontrol(plain, {{"Tag", text("Pushbutton1")}});
    Handle edit = g.uicontrol(plain, {{"Tag", text("EditText1")}, {"Style", text("edit")}});

    EXPECT_EQ(g.findobj({{"Tag", text("TMWWaitbar")}}), std::vector<Handle>{wait});
    EXPECT_EQ(g.findobj({{"tag", text("Pushbutton1")}}), std::vector<Handle>{button});
    EXPECT_EQ(g.findobj(plain, {{"Type", text("uicontrol")}}), (std::vector<Handle>{edit, button}))
        << "newest first";
    EXPECT_EQ(g.findobj({{"Type", text("uicontrol")}, {"Style", text("EDIT")}}), std::vector<Handle>{edit})
        << "choices compare without case";
    EXPECT_TRUE(g.findobj({{"Tag", text("nothing")}}).empty());

    auto all = g.allchild(g.root());
    EXPECT_EQ(all.size(), 3u);
    EXPECT_EQ(all.front(), off) << "the root lists the current figure first";
    EXPECT_NE(std::find(all.begin(), all.end(), wait), all.end());

    // The axes' title and labels are hidden handles: only allchild shows them.
    Handle ax = g.axes(plain);
    EXPECT_TRUE(g.findobj(ax, {{"Type", text("text")}}).empty());
    EXPECT_EQ(g.allchild(ax).size(), 4u);
}

// --- properties ------------------------------------------------------------------------------

TEST(Properties, NamesAreCaseInsensitiveAndValuesCanonical) {
    Graphics g;
    Handle f = g.figure();
    Handle c = g.uicontrol(f, {{"style", text("Edit")}, {"STRING", text("20")}, {"backgroundcolor", text("w")}});
    EXPECT_EQ(g.get_text(c, "Style"), "edit");
    EXPECT_EQ(g.get_text(c, "String"), "20");
    EXPECT_TRUE(arma::approx_equal(g.get_matrix(c, "BackgroundColor"), arma::mat{{1, 1, 1}}, "absdiff", 0));
    EXPECT_EQ(g.get_text(c, "Type"), "uicontrol");
    EXPECT_EQ(g.get_number(c, "Parent"), f);
    EXPECT_EQ(canonical_property(ObjectType::uicontrol, "listboxtop"), "ListboxTop");
}

TEST(Properties, MisuseGivesItsMessage) {
    Graphics g;
    Handle f = g.figure();
    Handle c = g.uicontrol(f, {});
    struct Case {
        Handle h;
        const char* name;
        Value value;
        const char* message;
    } cases[] = {
        {c, "Colour", text("r"), "Invalid uicontrol property: \"Colour\""},
        {c, "Style", text("slider"), "Bad value for uicontrol property: \"Style\""},
        {c, "Position", row({1, 2, 3}), "Bad value for uicontrol property: \"Position\""},
        {c, "BackgroundColor", row({1, 2, 0}), "Bad value for uicontrol property: \"BackgroundColor\""},
        {f, "Units", text("furlongs"), "Bad value for figure property: \"Units\""},
        {f, "Type", text("axes"), "The figure property \"Type\" is read-only"},
        {f, "DefaultUicontrolColour", text("r"), "Invalid figure property: \"DefaultUicontrolColour\""},
    };
    for (const auto& k : cases) {
        try {
            g.set(k.h, k.name, k.value);
            ADD_FAILURE() << k.name << " was accepted";
        } catch (const UsageError& e) {
            EXPECT_EQ(std::string(e.what()), k.message);
        }
    }
    EXPECT_THROW(g.uicontrol(f, {{"Style", text("knob")}}), UsageError);
    EXPECT_EQ(g.allchild(f).size(), 1u) << "a refused creation leaves nothing behind";
    EXPECT_THROW(g.get(12345, "Tag"), UsageError);
}

TEST(Properties, DefaultsOfTheRootAndTheFigureReachNewControls) {
    Graphics g;
    Value panel = rgb(167, 186, 167);
    g.set(g.root(), "DefaultUicontrolBackgroundColor", panel);
    Handle f1 = g.figure();
    Handle f2 = g.figure({{"DefaultUicontrolBackgroundColor", row({1, 1, 1})}});
    Handle c1 = g.uicontrol(f1, {});
    Handle c2 = g.uicontrol(f2, {});
    Handle c3 = g.uicontrol(f1, {{"BackgroundColor", row({0, 0, 0})}});
    auto same = [](const arma::mat& a, const Value& b) {
        return arma::approx_equal(a, std::get<arma::mat>(b), "absdiff", 1e-15);
    };
    EXPECT_TRUE(same(g.get_matrix(c1, "BackgroundColor"), panel));
    EXPECT_TRUE(same(g.get_matrix(c2, "BackgroundColor"), row({1, 1, 1}))) << "the figure's default is nearer";
    EXPECT_TRUE(same(g.get_matrix(c3, "BackgroundColor"), row({0, 0, 0}))) << "a given value beats defaults";
    EXPECT_TRUE(same(g.get_matrix(f1, "DefaultUicontrolBackgroundColor"), panel));
}

TEST(Properties, UnitsConvertPositionsThroughPixels) {
    Graphics g;
    g.set_screen_size(1280, 1024);
    Handle f = g.figure({{"Units", text("points")}, {"Position", row({249, 219.75, 270, 99.75})}});
    PixelRect fp = g.pixel_position(f);
    EXPECT_DOUBLE_EQ(fp[0], 249 * 96.0 / 72);
    EXPECT_DOUBLE_EQ(fp[3], 99.75 * 96.0 / 72);
    g.set(f, "Units", text("pixels"));
    EXPECT_DOUBLE_EQ(g.get_matrix(f, "Position")(2), 360) << "270 points are 360 pixels";

    g.set(f, "Position", row({0, 0, 400, 200}));
    Handle c = g.uicontrol(f, {{"Units", text("normalized")}, {"Position", row({0.5, 0.25, 0.5, 0.5})}});
    PixelRect cp = g.pixel_position(c);
    EXPECT_DOUBLE_EQ(cp[0], 200);
    EXPECT_DOUBLE_EQ(cp[1], 50);
    EXPECT_DOUBLE_EQ(cp[3], 100);
    g.set(c, "Units", text("points"));
    EXPECT_TRUE(arma::approx_equal(g.get_matrix(c, "Position"), arma::mat{{150, 37.5, 150, 75}}, "absdiff", 1e-12));

    g.set(g.root(), "Units", text("points"));
    arma::mat screen = g.get_matrix(g.root(), "ScreenSize");
    EXPECT_DOUBLE_EQ(screen(2), 960);
    EXPECT_DOUBLE_EQ(screen(3), 768);
}

TEST(Properties, TextLinesComeFromCellsOrSeparators) {
    Graphics g;
    Handle f = g.figure();
    Handle a = g.uicontrol(f, {{"Style", text("listbox")}, {"String", texts({"one", "two"})}});
    Handle b = g.uicontrol(f, {{"Style", text("listbox")}, {"String", text("x|y|z")}});
    EXPECT_EQ(g.get_lines(a, "String"), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(g.get_lines(b, "String"), (std::vector<std::string>{"x", "y", "z"}));
    g.set(a, "String", text(""));
    EXPECT_TRUE(g.get_lines(a, "String").empty());
}

// --- callbacks --------------------------------------------------------------------------------

struct Recorder : Observer {
    std::vector<std::string> events;
    void object_created(Handle h) override { events.push_back("created " + std::to_string(h)); }
    void property_changed(Handle, std::string_view p) override { events.push_back("changed " + std::string(p)); }
    void object_deleting(Handle h) override { events.push_back("deleting " + std::to_string(h)); }
    void figure_raised(Handle h) override { events.push_back("raised " + std::to_string(h)); }
    void callback_failed(std::string_view m) override { events.push_back("failed " + std::string(m)); }
    void busy_changed(bool busy) override { events.push_back(busy ? "busy" : "idle"); }
};

TEST(Callbacks, ActivationMakesTheFigureCurrentThenCallsTheEntry) {
    platform::DispatchTable table;
    Graphics g(&table);
    std::vector<double> calls;
    Handle current_during_call = 0;
    std::string text_during_call;
    Handle edit = 0;
    table.add({"zelk_gui02", [&](int nargout, const Args& a) {
                   EXPECT_EQ(nargout, 0);
                   calls.push_back(std::get<arma::mat>(a.at(0))(0));
                   current_during_call = g.gcf();
                   text_during_call = g.get_text(edit, "String");
                   return Outputs{};
               },
               1, 0});
    Handle first = g.figure();
    edit = g.uicontrol(first, {{"Style", text("edit")}, {"Callback", text("zelk_gui02(3)")}});
    g.figure();
    g.user_action(edit, "String", text("0.6"), true);
    EXPECT_EQ(calls, std::vector<double>{3});
    EXPECT_EQ(current_during_call, first);
    EXPECT_EQ(text_during_call, "0.6") << "the property is stored before the callback runs";
    EXPECT_EQ(g.gcf(), first) << "the clicked window stays current";
}

TEST(Callbacks, FigureTextRaisesAndErrorsAreReportedWithoutStopping) {
    platform::DispatchTable table;
    table.add({"fails", [](int, const Args&) -> Outputs { throw platform::NumericError("record file missing"); },
               1, 0});
    Graphics g(&table);
    Recorder recorder;
    Handle listing = g.figure();
    Handle target = g.figure();
    g.figure(listing);
    Handle to_target = g.uicontrol(listing, {{"Callback", text("figure(2)")}});
    Handle broken = g.uicontrol(listing, {{"Callback", text("fails(1)")}});
    Handle unknown = g.uicontrol(listing, {{"Callback", text("nowhere(1)")}});
    Handle malformed = g.uicontrol(listing, {{"Callback", text("fails(")}});
    g.set_observer(&recorder);

    g.activate(to_target);
    EXPECT_EQ(g.gcf(), target);
    EXPECT_EQ(recorder.events, std::vector<std::string>{"raised " + std::to_string(target)});

    platform::ConsoleCapture console;
    recorder.events.clear();
    g.activate(broken);
    g.activate(unknown);
    g.activate(malformed);
    ASSERT_EQ(console.lines().size(), 3u);
    EXPECT_EQ(console.lines()[0], "record file missing");
    EXPECT_NE(console.lines()[1].find("nowhere"), std::string::npos);
    EXPECT_NE(console.lines()[2].find("fails("), std::string::npos);
    EXPECT_EQ(recorder.events.at(0), "failed record file missing");
    EXPECT_FALSE(g.in_callback()) << "a failed callback leaves the callback state";
    g.set_observer(nullptr);
}

TEST(Callbacks, ObserverHearsCreationChangesAndDeletion) {
    Graphics g;
    Recorder r;
    g.set_observer(&r);
    Handle f = g.figure({{"Name", text("a")}});
    Handle c = g.uicontrol(f, {});
    g.set(c, "string", text("x"));
    g.close(f);
    EXPECT_EQ(r.events, (std::vector<std::string>{"created " + std::to_string(f), "created " + std::to_string(c),
                                                  "changed String", "deleting " + std::to_string(f)}));
    EXPECT_FALSE(g.ishandle(c)) << "closing a figure removes its controls";
}

TEST(Callbacks, CloseAllSparesFiguresTheCallerCannotSee) {
    Graphics g;
    g.figure();
    g.figure();
    Handle hidden = g.figure({{"HandleVisibility", text("callback")}});
    g.close_all();
    EXPECT_EQ(g.figures(), std::vector<Handle>{hidden});
}

TEST(Callbacks, QuitGoesThroughTheHandler) {
    Graphics g;
    int quits = 0;
    g.set_quit_handler([&] { ++quits; });
    g.quit();
    EXPECT_EQ(quits, 1);
    g.figure();
    g.wait_for_figures();  // without a renderer nothing can close the figure: returns at once
    EXPECT_EQ(g.figures().size(), 1u);
}

// Nested busy marks reach the renderer once: busy when the outermost starts, idle when it
// ends, also when the computation inside ends with an error.
TEST(Callbacks, BusyMarksNestAndEndWithTheirScope) {
    Graphics g;
    Recorder r;
    g.set_observer(&r);
    try {
        const Graphics::BusyScope outer(g);
        {
            const Graphics::BusyScope inner(g);
            EXPECT_TRUE(g.busy());
        }
        EXPECT_TRUE(g.busy());
        throw std::runtime_error("the run failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(g.busy());
    EXPECT_EQ(r.events, (std::vector<std::string>{"busy", "idle"}));
    g.set_observer(nullptr);
}

// --- axes and plotting -----------------------------------------------------------------------

TEST(Plot, SeriesBecomeLinesWithTheirStyles) {
    Graphics g;
    Handle ax = g.gca();
    EXPECT_EQ(g.gca(), ax) << "gca reuses the current axes";
    arma::mat x = {{1, 2, 3}};
    struct Case {
        const char* style;
        const char* line;
        const char* marker;
        arma::mat color;
    } cases[] = {
        {"-b", "-", "none", {{0, 0, 1}}},  {":r", ":", "none", {{1, 0, 0}}},  {"-.k", "-.", "none", {{0, 0, 0}}},
        {"*", "none", "*", {{0, 0, 1}}},   {"+", "none", "+", {{0, 0.5, 0}}}, {"s", "none", "s", {{1, 0, 0}}},
        {"b", "-", "none", {{0, 0, 1}}},   {"", "-", "none", {{0, 0.75, 0.75}}},
    };
    std::vector<Series> series;
    for (const auto& k : cases) series.push_back({x, x, k.style});
    auto lines = g.plot(ax, series);
    ASSERT_EQ(lines.size(), std::size(cases));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(g.get_text(lines[i], "LineStyle"), cases[i].line) << cases[i].style;
        EXPECT_EQ(g.get_text(lines[i], "Marker"), cases[i].marker) << cases[i].style;
        EXPECT_TRUE(arma::approx_equal(g.get_matrix(lines[i], "Color"), cases[i].color, "absdiff", 0))
            << "style \"" << cases[i].style << "\": uncoloured series take the colour order in turn";
    }
    EXPECT_THROW(g.plot(ax, {{x, x, "-q"}}), UsageError);
    EXPECT_EQ(g.findobj(ax, {{"Type", text("line")}}).size(), lines.size()) << "a refused plot changes nothing";
}

TEST(Plot, AMatrixIsDrawnOneCurvePerRowOrColumn) {
    Graphics g;
    Handle ax = g.gca();
    arma::mat t = {{0, 0.02, 0.04, 0.06}};
    arma::mat three_rows = arma::randu(3, 4);
    auto by_rows = g.plot(ax, {{t, three_rows, ""}});
    ASSERT_EQ(by_rows.size(), 3u);
    EXPECT_TRUE(arma::approx_equal(g.get_matrix(by_rows[1], "YData"), arma::mat(three_rows.row(1)), "absdiff", 0));
    arma::mat four_by_two = arma::randu(4, 2);
    auto by_cols = g.plot(ax, {{t, four_by_two, ""}});
    ASSERT_EQ(by_cols.size(), 2u);
    EXPECT_TRUE(arma::approx_equal(g.get_matrix(by_cols[1], "YData"), arma::mat(four_by_two.col(1).t()),
                                   "absdiff", 0));
    // A profile: values against node numbers, the vector on the vertical axis.
    arma::mat nodes = {{1, 2, 3, 4}};
    auto profile = g.plot(ax, {{four_by_two, nodes, "-b"}});
    ASSERT_EQ(profile.size(), 2u);
    EXPECT_TRUE(arma::approx_equal(g.get_matrix(profile[0], "YData"), nodes, "absdiff", 0));
    EXPECT_THROW(g.plot(ax, {{t, arma::mat{{1, 2}}, ""}}), UsageError);
    auto implicit = g.plot(ax, {{arma::mat(), arma::mat{{5, 6, 7}}, ""}});
    EXPECT_TRUE(arma::approx_equal(g.get_matrix(implicit[0], "XData"), arma::mat{{1, 2, 3}}, "absdiff", 0));
}

TEST(Plot, ANewPlotReplacesTheOldOneUnlessHeld) {
    Graphics g;
    Handle ax = g.gca();
    arma::mat x = {{1, 10, 100}};
    g.loglog(ax, {{x, x, ""}});
    g.set(ax, {{"XGrid", text("on")}, {"YTick", row({1, 4, 7})}});
    g.legend(ax, {"a"}, 4);
    EXPECT_EQ(g.get_text(ax, "XScale"), "log");
    EXPECT_EQ(g.get_text(ax, "YTickMode"), "manual");
    Handle title = g.get_number(ax, "Title");
    g.set(title, "String", text("old"));

    auto lines = g.plot(ax, {{x, x, ""}});
    EXPECT_EQ(g.findobj(ax, {{"Type", text("line")}}), lines);
    EXPECT_EQ(g.get_text(ax, "XScale"), "linear");
    EXPECT_EQ(g.get_text(ax, "XGrid"), "off");
    EXPECT_EQ(g.get_text(ax, "YTickMode"), "auto");
    EXPECT_TRUE(g.get_lines(ax, "LegendString").empty());
    EXPECT_EQ(g.get_text(title, "String"), "");
    EXPECT_TRUE(g.ishandle(title)) << "the title object survives a new plot";

    g.set(ax, "NextPlot", text("add"));
    g.plot(ax, {{x, x, ""}});
    EXPECT_EQ(g.findobj(ax, {{"Type", text("line")}}).size(), 2u);
    EXPECT_THROW(g.legend(ax, {"a"}, 7), UsageError);
}

TEST(Plot, AxesBelongToTheirFigureAndPatchesKeepBothForms) {
    Graphics g;
    Handle f = g.figure();
    Handle a1 = g.axes(f, {{"Tag", text("Axes1")}});
    Handle a2 = g.axes(f);
    EXPECT_EQ(g.gca(), a2);
    g.delete_object(a2);
    EXPECT_EQ(g.gca(), a1) << "the remaining axes become current";
    Handle p = g.patch(a1, {{"Vertices", arma::mat{{0, 0}, {50, 0}, {50, 1}, {0, 1}}}, {"Faces", row({1, 2, 3, 4})}});
    EXPECT_TRUE(arma::approx_equal(g.get_matrix(p, "XData"), arma::mat(arma::vec{0, 50, 50, 0}), "absdiff", 0));
    g.set(p, "XData", arma::mat(arma::vec{0, 75, 75, 0}));
    EXPECT_DOUBLE_EQ(g.get_matrix(p, "Vertices")(1, 0), 75);
    EXPECT_THROW(g.line(f, {}), UsageError) << "a line lives in an axes";
}

}  // namespace
