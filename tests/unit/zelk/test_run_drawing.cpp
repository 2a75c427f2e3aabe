// Drawing figure descriptions into the graphics model: listing window, buttons, names,
// labels, ticks, legends and the current figure afterwards.
#include "zelk/run_drawing.hpp"
#include "platform/core/errors.hpp"
#include "tolerance.hpp"

#include <gtest/gtest.h>

using namespace engine;
using zelk::draw_figures;
using zelk::zelk_gui08_entry;
namespace gr = platform::graphics;

namespace {

std::vector<FigureDescription> two_figures() {
    FigureDescription a;
    a.number = 2;
    a.title = "Modal displacement profile - real part - structure";
    a.name = "FIG/ZELK:" + a.title;
    a.xlabel = "amplitude";
    a.ylabel = "node number";
    a.ytick = arma::regspace<arma::rowvec>(1, 1, 3);
    a.series = {{arma::rowvec{0.2, 0.6, 1}, arma::rowvec{1, 2, 3}, "-b"}, {arma::rowvec{1, 0, -1}, arma::rowvec{1, 2, 3}, "-r"}};
    a.legend = Legend{{"First mode", "Second mode"}, 4};
    FigureDescription b;
    b.number = 3;
    b.title = "Element internodal displacement measures - structure";  // keeps the default title
    b.xlabel = "iteration number";
    b.ylabel = "mean and standard deviation";
    b.xtick = arma::rowvec{0, 1};
    b.series = {{arma::rowvec{0, 1}, arma::rowvec{0.01, 0.008}, ""}};
    return {a, b};
}

}  // namespace

TEST(Draw, ListingButtonsNamesAndLabels) {
    gr::Graphics g;
    const gr::Handle control = g.figure({{"IntegerHandle", std::string("off")}, {"Name", std::string("ZELK: GUI CONTROL")}});
    draw_figures(g, two_figures(), control);

    EXPECT_EQ(g.get_text(1.0, "Name"), "LISTING OF FIGURES");
    EXPECT_EQ(g.get_text(1.0, "NumberTitle"), "off");
    std::vector<std::string> labels, callbacks;
    for (gr::Handle h : g.findobj(1.0, {{"Type", std::string("uicontrol")}})) {
        labels.push_back(g.get_text(h, "String"));
        callbacks.push_back(g.get_text(h, "Callback"));
    }
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_NE(std::find(labels.begin(), labels.end(), two_figures()[1].title), labels.end());
    EXPECT_NE(std::find(callbacks.begin(), callbacks.end(), "figure(2)"), callbacks.end());
    EXPECT_NE(std::find(callbacks.begin(), callbacks.end(), "figure(3)"), callbacks.end());

    EXPECT_EQ(g.get_text(2.0, "Name"), "FIG/ZELK:Modal displacement profile - real part - structure");
    EXPECT_EQ(g.get_text(2.0, "NumberTitle"), "off");
    EXPECT_EQ(g.get_text(3.0, "Name"), "");  // the platform's default window title
    const gr::Handle ax = g.findobj(2.0, {{"Type", std::string("axes")}}).front();
    EXPECT_NEAR_TOL(g.get_matrix(ax, "YTick"), arma::mat{{1, 2, 3}});
    EXPECT_EQ(g.get_text(ax, "XGrid"), "on");
    EXPECT_EQ(g.get_text(g.get_number(ax, "XLabel"), "String"), "amplitude");
    EXPECT_EQ(g.get_text(g.get_number(ax, "Title"), "String"), two_figures()[0].title);
    EXPECT_EQ(g.findobj(ax, {{"Type", std::string("line")}}).size(), 2u);
    ASSERT_TRUE(g.current_figure().has_value());
    EXPECT_EQ(*g.current_figure(), control);
}

TEST(Draw, RunEntryDeclaresSixtyNineInputs) {
    gr::Graphics g;
    const platform::DispatchEntry entry = zelk_gui08_entry(g);
    EXPECT_EQ(entry.name, "zelk_gui08");
    EXPECT_EQ(entry.inputs, 69);
    EXPECT_EQ(entry.outputs, 0);
    platform::DispatchTable table;
    table.add(entry);
    EXPECT_THROW(table.call("zelk_gui08", platform::Args(70), 0), platform::UsageError);
}
