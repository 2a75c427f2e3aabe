// TARSKEL on real widgets: both options clicked through from the welcome window to the
// spectrum figures, the error window, and the progress bar as it is painted. Every window
// and figure is written to the snapshot folder for people to look at.
#include "tarskel_fixture.hpp"
#include "text_fit.hpp"
#include "platform/core/console.hpp"
#include "platform/graphics/renderer.hpp"
#include "platform/graphics/snapshot.hpp"
#include "tarskel/tarskel_gui.hpp"

#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <QCoreApplication>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

namespace {

using platform::graphics::Handle;
using platform::graphics::ObjectType;
using namespace std::string_literals;

const std::string kOption1Name = "TARSKEL: OPTION 1 - A SINGLE EARTHQUAKE AND A SET OF DAMPING RATIOS";
const std::string kOption2Name = "TARSKEL: OPTION 2 - A SET OF EARTHQUAKES AND A SINGLE DAMPING RATIO";

// The session of the unit tests with the Qt renderer on top: the same program, on widgets.
struct TarskelGui : testing_support::TarskelWindowsTest {
    platform::graphics::Renderer renderer{g};

    TarskelGui() {
        folder.write("Impval1", testing_support::test_record(2689, 31));
        folder.write("Kobe", testing_support::test_record(2566, 34));
    }

    void settle() {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        renderer.flush();
    }

    Handle newest(const std::string& name) {
        auto w = window(name);
        if (!w) ADD_FAILURE() << "no window \"" << name << "\"";
        return w.value_or(-1);
    }

    // Clicks the real button captioned `caption` in `figure`.
    void click(Handle figure, const std::string& caption) {
        for (Handle h : controls(figure, "pushbutton"))
            if (g.get_text(h, "String") == caption) {
                auto* button = qobject_cast<QPushButton*>(renderer.widget(h));
                ASSERT_NE(button, nullptr) << caption;
                QTest::mouseClick(button, Qt::LeftButton);
                settle();
                return;
            }
        FAIL() << "no button \"" << caption << "\"";
    }

    void type(Handle box, const std::string& text) {
        auto* line = qobject_cast<QLineEdit*>(renderer.widget(box));
        ASSERT_NE(line, nullptr);
        QTest::mouseClick(line, Qt::LeftButton);
        QTest::keyClick(line, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(line, QString::fromStdString(text));
        settle();
    }

    // Clicks list rows (1-based) as a user does; in a multiple-selection list a click toggles.
    void click_rows(Handle list, const std::vector<int>& rows) {
        auto* widget = qobject_cast<QListWidget*>(renderer.widget(list));
        ASSERT_NE(widget, nullptr);
        for (int r : rows) {
            widget->scrollToItem(widget->item(r - 1));
            QTest::mouseClick(widget->viewport(), Qt::LeftButton, {}, widget->visualItemRect(widget->item(r - 1)).center());
        }
        settle();
    }

    void open_every_figure(Handle results) {
        for (const char* button : {"Ground Acceleration Time History", "Spectral Displacement",
                                   "Pseudo Spectral Velocity", "Spectral Velocity", "Spectral Acceleration"})
            click(results, button);
    }

    QCustomPlot* plot_of(Handle figure) {
        auto axes = g.findobj(figure, {{"Type", "axes"s}});
        return axes.empty() ? nullptr : renderer.plot(axes.at(0));
    }

    void snapshot(const std::string& prefix) {
        settle();
        EXPECT_FALSE(platform::graphics::write_snapshots(renderer, ZELK_SNAPSHOT_DIR, prefix).empty());
    }
};

// Pixels of the window's picture within `tolerance` of the colour.
int pixels_of_colour(const QImage& image, QColor colour, int tolerance = 12) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) <= tolerance && std::abs(c.green() - colour.green()) <= tolerance &&
                std::abs(c.blue() - colour.blue()) <= tolerance)
                ++n;
        }
    return n;
}

}  // namespace

TEST_F(TarskelGui, OptionOneClickedThroughToTheSpectra) {
    start();
    settle();
    snapshot("tarskel_01_welcome");
    click(newest("TARSKEL: Welcome"), "OPTION 1 - A SINGLE EARTHQUAKE AND A SET OF DAMPING RATIOS ");
    Handle first = newest(kOption1Name);
    snapshot("tarskel_02_option1_first");

    // A refused entry opens the error window; its BACK lets the window go on.
    type(controls(first, "edit")[0], "12");
    click(first, "DONE");
    const Handle error = newest("TARSKEL: Error");
    snapshot("tarskel_03_error");
    click(error, "BACK");
    EXPECT_FALSE(g.ishandle(error));

    type(controls(first, "edit")[0], "3");
    type(controls(first, "edit")[1], "0.5");
    click(first, "DONE");
    const Handle ratios = newest(kOption1Name);
    ASSERT_EQ(controls(ratios, "edit").size(), 3u);
    type(controls(ratios, "edit")[2], "0.3");
    snapshot("tarskel_04_option1_ratios");
    click(ratios, "DONE");
    EXPECT_NEAR(s.v.damp(2), 0.3, 0);
    EXPECT_NEAR(s.v.SCALE1(0), 0.5, 0);

    const Handle results = newest(kOption1Name);
    ASSERT_EQ(s.v.SD.n_rows, 3u);
    snapshot("tarskel_05_option1_results");
    open_every_figure(results);
    QCustomPlot* sd = plot_of(s.v.fig_sd1);
    ASSERT_NE(sd, nullptr);
    EXPECT_EQ(sd->xAxis->scaleType(), QCPAxis::stLogarithmic);
    EXPECT_EQ(sd->yAxis->scaleType(), QCPAxis::stLogarithmic);
    EXPECT_EQ(sd->legend->itemCount(), 3);
    EXPECT_TRUE(sd->legend->visible());
    snapshot("tarskel_06_option1_figures");
}

TEST_F(TarskelGui, OptionTwoClickedThroughToTheSpectra) {
    start();
    settle();
    click(newest("TARSKEL: Welcome"), "OPTION 2 - A SET OF EARTHQUAKES AND A SINGLE DAMPING RATIO ");
    const Handle first = newest(kOption2Name);
    // Rows 6 and 11 (records 5 and 10) off, row 20 (Kobe) on: records 1 and 19 remain.
    click_rows(controls(first, "listbox")[0], {6, 11, 20});
    EXPECT_NEAR(g.get_matrix(controls(first, "listbox")[0], "Value").n_elem, 2, 0);
    type(controls(first, "edit")[0], "0.05");
    snapshot("tarskel_07_option2_first");
    click(first, "DONE");
    const Handle scales = newest(kOption2Name);
    ASSERT_EQ(controls(scales, "edit").size(), 2u);
    type(controls(scales, "edit")[1], "1.5");
    snapshot("tarskel_08_option2_scales");
    click(scales, "DONE");
    EXPECT_NEAR(s.v.SCALE2(1), 1.5, 0);
    EXPECT_NEAR(s.v.EQ_SC(18), 1.5, 0);

    const Handle results = newest(kOption2Name);
    ASSERT_EQ(s.v.SD.n_rows, 2u);
    snapshot("tarskel_09_option2_results");
    open_every_figure(results);
    QCustomPlot* acc = plot_of(s.v.fig_acc2);
    ASSERT_NE(acc, nullptr);
    EXPECT_EQ(acc->legend->itemCount(), 2);
    snapshot("tarskel_10_option2_figures");
    click(results, "CLOSE FIG.");
    EXPECT_EQ(g.figures().size(), 1u);
}

// The bar is drawn as it grows: each step paints more of the bar colour than the last, and
// the painted part at 5/6 is about five times that at 1/6.
TEST_F(TarskelGui, ProgressBarIsSeenToGrow) {
    const Handle w = tarskel::tarskel_gui06wait(s);
    settle();
    snapshot("tarskel_11_progress_empty");
    const QColor bar(64, 128, 128);
    std::vector<int> painted;
    for (int i = 1; i <= 5; ++i) {
        tarskel::waitbar(g, {platform::scalar(i / 6.0)});
        settle();
        painted.push_back(pixels_of_colour(renderer.window(w)->grab().toImage(), bar));
        if (i == 3) snapshot("tarskel_12_progress_half");
    }
    for (std::size_t i = 1; i < painted.size(); ++i) EXPECT_GT(painted[i], painted[i - 1]) << "step " << i + 1;
    EXPECT_GT(painted.front(), 0);
    EXPECT_NEAR(double(painted.back()) / painted.front(), 5.0, 1.0);
}

TEST_F(TarskelGui, EveryCaptionShowsWholeInItsBox) {
    start();
    settle();
    std::vector<std::string> clipped;
    auto check_open_windows = [&] {
        settle();
        for (Handle f : g.figures())
            for (const auto& c : gui_test::captions_that_do_not_fit(renderer, g, f)) clipped.push_back(c);
        for (Handle f : g.figures()) g.close(f);
    };
    check_open_windows();
    for (const char* window : {"tarskel_gui01", "tarskel_gui02", "tarskel_gui03", "tarskel_gui04", "tarskel_gui07",
                               "tarskel_gui08", "tarskel_gui_error"}) {
        table.call(window, {arma::mat{0.0}}, 0);
        check_open_windows();
    }
    // The scale-factor window names each record it lists: every record of the catalogue, nine
    // at a time.
    for (double first : {1.0, 10.0, 19.0}) {
        s.v.EQ = arma::regspace(first, std::min(first + 8, 20.0));
        s.v.numquakes = {double(s.v.EQ.n_elem)};
        table.call("tarskel_gui05", {arma::mat{0.0}}, 0);
        if (first == 1) snapshot("tarskel_13_scale_factors_nine_records");
        check_open_windows();
    }
    std::string all;
    for (const auto& c : clipped) all += c + "\n";
    EXPECT_TRUE(clipped.empty()) << all;
}
