#include "platform/core/errors.hpp"
#include "platform/graphics/plot_helpers.hpp"

#include <gtest/gtest.h>

namespace {

using platform::Args;
using platform::UsageError;
using platform::Value;
using namespace platform::graphics;

std::string text(const char* s) { return s; }

TEST(PlotHelpers, FignumberNamesFiguresOneToThirtySix) {
    EXPECT_EQ(fignumber(1), "figure(1)");
    EXPECT_EQ(fignumber(7), "figure(7)");
    EXPECT_EQ(fignumber(36), "figure(36)");
    for (double bad : {0.0, 37.0, -1.0, 2.5}) {
        try {
            fignumber(bad);
            ADD_FAILURE() << bad << " was accepted";
        } catch (const UsageError& e) {
            EXPECT_STREQ(e.what(), "One or more output arguments not assigned during call to 'fignumber'.");
        }
    }
}

TEST(PlotHelpers, ButtonGuiStacksFullWidthButtonsInTheListingWindow) {
    Graphics g;
    g.figure();                // the listing window
    Handle result = g.figure();  // a result figure is current while its button is added
    Handle b2 = button_gui(g, 2, fignumber(2), "Modal displacement profile");
    Handle b33 = button_gui(g, 33, fignumber(33), "last");
    EXPECT_EQ(g.parent(b2), 1);
    EXPECT_EQ(g.gcf(), 1) << "the listing window becomes current";
    EXPECT_EQ(g.get_text(g.gca(), "Visible"), "off") << "its axes are switched off";
    EXPECT_NEAR(g.get_matrix(b2, "Position")(1), 0.969, 1e-12);
    EXPECT_NEAR(g.get_matrix(b33, "Position")(1), 0.008, 1e-12);
    EXPECT_EQ(g.get_matrix(b2, "Position")(2), 1);
    EXPECT_NEAR(g.get_matrix(b2, "Position")(3), 0.029, 1e-15);
    EXPECT_EQ(g.get_text(b2, "Units"), "normalized");
    EXPECT_EQ(g.get_text(b2, "String"), "Modal displacement profile");
    EXPECT_EQ(g.get_text(b2, "Callback"), "figure(2)");
    EXPECT_EQ(g.get_text(b2, "FontWeight"), "bold");
    EXPECT_NEAR(g.get_matrix(b2, "BackgroundColor")(0), 227.0 / 255, 1e-15);

    g.activate(b2);
    EXPECT_EQ(g.gcf(), 2) << "pressing the button brings figure 2 to the front";
    EXPECT_TRUE(g.ishandle(result));
}

TEST(PlotHelpers, GridTogglesEachAxisOrSetsAll) {
    Graphics g;
    Handle ax = g.gca();
    g.set(ax, "XGrid", text("on"));
    grid(g);
    EXPECT_EQ(g.get_text(ax, "XGrid"), "off");
    EXPECT_EQ(g.get_text(ax, "YGrid"), "on");
    EXPECT_EQ(g.get_text(ax, "ZGrid"), "on");
    grid(g, "off");
    for (const char* p : {"XGrid", "YGrid", "ZGrid"}) EXPECT_EQ(g.get_text(ax, p), "off");
    grid(g, "on");
    for (const char* p : {"XGrid", "YGrid", "ZGrid"}) EXPECT_EQ(g.get_text(ax, p), "on");
    for (const char* bad : {"minor", "ON", ""}) {
        try {
            grid(g, bad);
            ADD_FAILURE() << bad;
        } catch (const UsageError& e) {
            EXPECT_STREQ(e.what(), "Unknown command option.");
        }
    }
    EXPECT_EQ(g.get_text(ax, "XGrid"), "on") << "a refused option changes nothing";
}

TEST(PlotHelpers, LabelsTakeTheAxesFontThenTheirPairs) {
    Graphics g;
    Handle ax = g.gca();
    g.set(ax, {{"FontName", text("Time")}, {"FontSize", platform::scalar(14)}, {"FontWeight", text("bold")},
               {"FontAngle", text("italic")}});
    Handle x = axes_label(g, AxesLabel::x, text("x"), {{"Color", row({1, 0, 0})}});
    EXPECT_EQ(x, g.get_number(ax, "XLabel"));
    EXPECT_EQ(g.get_text(x, "String"), "x");
    EXPECT_EQ(g.get_text(x, "FontName"), "Time");
    EXPECT_EQ(g.get_number(x, "FontSize"), 14);
    EXPECT_EQ(g.get_text(x, "FontWeight"), "bold");
    EXPECT_EQ(g.get_text(x, "FontAngle"), "italic");
    EXPECT_TRUE(arma::approx_equal(g.get_matrix(x, "Color"), arma::mat{{1, 0, 0}}, "absdiff", 0));
    // The pairs come after the axes font, so they win.
    Handle t = axes_label(g, AxesLabel::title, text("T"), {{"FontSize", platform::scalar(9)}});
    EXPECT_EQ(t, g.get_number(ax, "Title"));
    EXPECT_EQ(g.get_number(t, "FontSize"), 9);
    Handle y = axes_label(g, AxesLabel::y, text("node number"));
    EXPECT_EQ(y, g.get_number(ax, "YLabel"));
    EXPECT_EQ(g.get_text(y, "String"), "node number");
}

TEST(PlotHelpers, DispatchEntriesCheckCountsAndArguments) {
    Graphics g;
    platform::DispatchTable table;
    const auto entries = plot_helper_entries(g);
    for (const char* name : {"ylabel", "xlabel", "title", "grid", "fignumber", "button_gui"})
        table.add(platform::entry_named(entries, name));
    EXPECT_THROW(platform::entry_named(entries, "legend"), UsageError);

    auto out = table.call("fignumber", {platform::scalar(7)}, 1);
    EXPECT_EQ(std::get<std::string>(out.at(0)), "figure(7)");

    auto h = table.call("title", {text("T")}, 1);
    EXPECT_EQ(std::get<arma::mat>(h.at(0))(0), g.get_number(g.gca(), "Title"));
    EXPECT_TRUE(table.call("title", {text("T"), text("Color"), text("r")}, 0).empty())
        << "no handle unless asked for";

    struct Case {
        const char* name;
        Args args;
        int nargout;
        const char* message;
    } cases[] = {
        {"xlabel", {text("x"), text("Color")}, 0, "Incorrect number of input arguments"},
        {"ylabel", {text("y"), text("Color"), row({1, 0, 0}), text("FontSize")}, 0,
         "Incorrect number of input arguments"},
        {"grid", {text("sideways")}, 0, "Unknown command option."},
        {"title", {text("T")}, 2,
         "Run-time Error: File: title Line: 1 Column: 0 The function \"title\" was called with more than the "
         "declared number of outputs (1)"},
        {"fignumber", {platform::scalar(37)}, 1,
         "One or more output arguments not assigned during call to 'fignumber'."},
        {"grid", {text("on"), text("off")}, 0,
         "Run-time Error: File: grid Line: 1 Column: 0 The function \"grid\" was called with more than the "
         "declared number of inputs (1)"},
    };
    for (const auto& k : cases) {
        try {
            table.call(k.name, k.args, k.nargout);
            ADD_FAILURE() << k.name << " accepted its arguments";
        } catch (const UsageError& e) {
            EXPECT_STREQ(e.what(), k.message) << k.name;
        }
    }
    Handle x = g.get_number(g.gca(), "XLabel");
    table.call("xlabel", {text("x"), text("Color"), row({1, 0, 0})}, 0);
    EXPECT_EQ(g.get_text(x, "String"), "x");
    EXPECT_TRUE(arma::approx_equal(g.get_matrix(x, "Color"), arma::mat{{1, 0, 0}}, "absdiff", 0));
}

}  // namespace
