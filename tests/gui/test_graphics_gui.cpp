// The renderer driven as a user drives it: clicks, typed text and list selections on real
// widgets, checked against the model and the callbacks they reach.
#include "platform/core/console.hpp"
#include "platform/core/errors.hpp"
#include "platform/graphics/figure_window.hpp"
#include "platform/graphics/plot_helpers.hpp"
#include "platform/graphics/renderer.hpp"
#include "platform/graphics/snapshot.hpp"

#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QDir>
#include <QKeySequence>
#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>

namespace {

using platform::Args;
using platform::Outputs;
using platform::Value;
using namespace platform::graphics;

std::string text(const char* s) { return s; }

// A program in miniature: a dispatch table whose entries record their calls, the model and
// its renderer.
struct Program : ::testing::Test {
    platform::DispatchTable table;
    Graphics g{&table};
    Renderer renderer{g};
    std::vector<std::pair<std::string, double>> calls;

    Program() { g.set_quit_handler([] {}); }

    // An entry that records its calls and then runs `body`.
    void add_entry(const std::string& name, std::function<void(double)> body = {}) {
        table.add({name, [this, name, body](int, const Args& a) {
                       double call = std::get<arma::mat>(a.at(0))(0);
                       calls.emplace_back(name, call);
                       if (body) body(call);
                       return Outputs{};
                   },
                   1, 0});
    }

    template <class W>
    W* widget_of(Handle h) {
        auto* w = qobject_cast<W*>(renderer.widget(h));
        EXPECT_NE(w, nullptr);
        return w;
    }

    void settle() {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        renderer.flush();
    }
};

// The welcome window of the first program, as its window function builds it.
Handle welcome_window(Graphics& g, Handle* edit, Handle* done) {
    g.set(g.root(), "DefaultUicontrolBackgroundColor", rgb(167, 186, 167));
    Handle fig = g.figure({{"Tag", text("Fig1")},
                           {"Name", text("ZELK: Welcome")},
                           {"NumberTitle", text("off")},
                           {"MenuBar", text("none")},
                           {"ToolBar", text("none")},
                           {"Color", rgb(0, 64, 64)},
                           {"Position", row({232, 258, 560, 438})}});
    auto control = [&](Properties p) {
        p.emplace_back("Units", text("points"));
        p.emplace_back("ListboxTop", platform::scalar(0));
        return g.uicontrol(fig, p);
    };
    control({{"Style", text("frame")}, {"Position", row({20, 170, 380, 130})}});
    control({{"Style", text("frame")}, {"Position", row({20, 85, 380, 65})}});
    control({{"Style", text("text")}, {"String", text("ZELKARION")}, {"Position", row({111.75, 248.25, 193.5, 33})},
             {"FontName", text("Time")}, {"FontSize", platform::scalar(24)}, {"FontWeight", text("light")}});
    control({{"Style", text("text")}, {"String", text("Version as of January, 2001")},
             {"Position", row({124.5, 205.5, 167.25, 15})}, {"FontName", text("Time")},
             {"FontSize", platform::scalar(9.5)}, {"FontWeight", text("light")}});
    control({{"Style", text("text")}, {"String", text("Specify Number of DOF (not including TMD):")},
             {"Position", row({100.5, 120, 280, 19.5})}, {"FontName", text("Time")},
             {"FontSize", platform::scalar(11)}, {"HorizontalAlignment", text("left")}});
    *edit = control({{"Style", text("edit")}, {"String", text("20")}, {"Position", row({185, 100, 50, 15})},
                     {"FontName", text("fixedsys")}, {"FontSize", platform::scalar(11)},
                     {"HorizontalAlignment", text("right")}, {"BackgroundColor", row({1, 1, 1})}});
    control({{"Style", text("frame")}, {"Position", row({20, 20, 380, 45})}});
    *done = control({{"Style", text("pushbutton")}, {"String", text("DONE")}, {"Position", row({160, 30, 100, 25})},
                     {"FontName", text("Time")}, {"FontSize", platform::scalar(10)},
                     {"BackgroundColor", rgb(227, 224, 219)}, {"Callback", text("zelk_gui01(1)")}});
    return fig;
}

TEST_F(Program, ControlsSitInPointsFromTheBottomLeftWithTheirFontsAndColours) {
    Handle edit = 0, done = 0;
    Handle fig = welcome_window(g, &edit, &done);
    settle();
    auto* window = dynamic_cast<FigureWindow*>(renderer.window(fig));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "ZELK: Welcome");
    EXPECT_FALSE(window->has_menu_bar());
    EXPECT_FALSE(window->has_tool_bar());
    EXPECT_EQ(window->canvas()->size(), QSize(560, 438));

    // [185 100 50 15] points: 96/72 pixels each, y measured up from the bottom of the canvas.
    auto* line = widget_of<QLineEdit>(edit);
    EXPECT_EQ(line->geometry(), QRect(247, 438 - 153, 67, 20));
    EXPECT_EQ(line->text(), "20");
    EXPECT_TRUE(line->alignment() & Qt::AlignRight);
    EXPECT_EQ(QFontInfo(line->font()).family(), "DejaVu Sans Mono");
    EXPECT_TRUE(QFontInfo(line->font()).fixedPitch());
    EXPECT_EQ(line->palette().color(QPalette::Base), QColor(Qt::white));

    auto* button = widget_of<QPushButton>(done);
    EXPECT_EQ(button->geometry(), QRect(213, 438 - 73, 133, 33));
    EXPECT_EQ(QFontInfo(button->font()).family(), "Liberation Serif");
    EXPECT_EQ(button->palette().color(QPalette::Button), QColor(227, 224, 219));

    auto frames = g.findobj(fig, {{"Style", text("frame")}});
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(renderer.widget(frames[0])->palette().color(QPalette::Window), QColor(167, 186, 167))
        << "the root's default control colour";
    auto titles = g.findobj(fig, {{"String", text("ZELKARION")}});
    ASSERT_EQ(titles.size(), 1u);
    auto* label = widget_of<QLabel>(titles[0]);
    EXPECT_EQ(label->font().pixelSize(), 32) << "24 points";
    EXPECT_EQ(label->font().weight(), QFont::Light);

    write_snapshots(renderer, ZELK_SNAPSHOT_DIR, "graphics_welcome");
}

TEST_F(Program, TypedTextReachesStringAndAClickRunsTheCallback) {
    Handle edit = 0, done = 0;
    std::string seen;
    Handle next = 0;
    add_entry("zelk_gui01", [&](double call) {
        if (call != 1) return;
        seen = g.get_text(edit, "String");
        g.close(g.gcf());  // the window leaves by closing itself inside its own callback
        next = g.figure({{"Name", text("ZELK: System Properties")}, {"NumberTitle", text("off")}});
    });
    Handle fig = welcome_window(g, &edit, &done);
    settle();
    QPointer<QWidget> old_window = renderer.window(fig);
    auto* line = widget_of<QLineEdit>(edit);
    line->setFocus();
    QTest::keyClick(line, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(line, "0.6");
    EXPECT_EQ(g.get_text(edit, "String"), "0.6") << "typed text is in the model before any button";
    platform::ConsoleCapture console;
    QTest::mouseClick(widget_of<QPushButton>(done), Qt::LeftButton);
    EXPECT_EQ(console.text(), "");
    EXPECT_EQ(seen, "0.6");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (std::pair<std::string, double>{"zelk_gui01", 1}));
    settle();
    EXPECT_TRUE(old_window.isNull()) << "the closed window is gone";
    EXPECT_FALSE(g.ishandle(edit));
    EXPECT_EQ(next, fig) << "the freed number is taken again";
    ASSERT_NE(renderer.window(next), nullptr);
    EXPECT_EQ(renderer.window(next)->windowTitle(), "ZELK: System Properties");
}

TEST_F(Program, EditCallbackRunsWhenTheEntryIsFinished) {
    add_entry("zelk_gui02");
    Handle fig = g.figure();
    Handle edit = g.uicontrol(fig, {{"Style", text("edit")}, {"Callback", text("zelk_gui02(7)")}});
    settle();
    auto* line = widget_of<QLineEdit>(edit);
    line->setFocus();
    QTest::keyClicks(line, "1500");
    EXPECT_TRUE(calls.empty()) << "no callback per keystroke";
    QTest::keyClick(line, Qt::Key_Return);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].second, 7);
    EXPECT_EQ(g.get_text(edit, "String"), "1500");
    QTest::keyClick(line, Qt::Key_Return);
    EXPECT_EQ(calls.size(), 1u) << "an unchanged entry runs no callback";
    g.set(edit, "String", text("20"));
    EXPECT_EQ(line->text(), "20") << "the program's value shows";
    EXPECT_EQ(calls.size(), 1u) << "a value set by the program runs no callback";
}

TEST_F(Program, ListBoxesReportTheirSelectedRows) {
    add_entry("zelk_gui04");
    Handle fig = g.figure({{"Position", row({100, 100, 400, 300})}});
    Handle single = g.uicontrol(fig, {{"Style", text("listbox")},
                                      {"String", texts({"El Centro", "Kobe", "Northridge", "Loma Prieta"})},
                                      {"Value", platform::scalar(2)},
                                      {"Position", row({10, 10, 180, 200})},
                                      {"Callback", text("zelk_gui04(1)")}});
    Handle multi = g.uicontrol(fig, {{"Style", text("listbox")},
                                     {"String", text("1|2|3|4|5|6")},
                                     {"Max", platform::scalar(2)},
                                     {"Value", arma::mat()},
                                     {"Position", row({200, 10, 180, 200})},
                                     {"Callback", text("zelk_gui04(2)")}});
    settle();
    auto* list = widget_of<QListWidget>(single);
    ASSERT_EQ(list->count(), 4);
    EXPECT_TRUE(list->item(1)->isSelected()) << "Value 2 selects the second row";
    auto click_row = [](QListWidget* l, int row) {
        QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, l->visualItemRect(l->item(row)).center());
    };
    click_row(list, 3);
    EXPECT_EQ(g.get_number(single, "Value"), 4);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].second, 1);

    auto* many = widget_of<QListWidget>(multi);
    click_row(many, 0);
    click_row(many, 2);
    click_row(many, 4);
    EXPECT_TRUE(arma::approx_equal(g.get_matrix(multi, "Value"), arma::mat{{1, 3, 5}}, "absdiff", 0));
    click_row(many, 2);
    EXPECT_TRUE(arma::approx_equal(g.get_matrix(multi, "Value"), arma::mat{{1, 5}}, "absdiff", 0))
        << "a second click deselects";

    std::size_t before = calls.size();
    g.set(single, "Value", platform::scalar(1));
    EXPECT_TRUE(list->item(0)->isSelected());
    EXPECT_FALSE(list->item(3)->isSelected());
    EXPECT_EQ(calls.size(), before) << "the program's selection runs no callback";
}

TEST_F(Program, RadioButtonsNeverToggleEachOther) {
    Handle a = 0, b = 0;
    add_entry("zelk_gui03", [&](double call) {
        // As the window functions do: the pressed button on, its partner off.
        g.set(call == 1 ? a : b, "Value", platform::scalar(1));
        g.set(call == 1 ? b : a, "Value", platform::scalar(0));
    });
    Handle fig = g.figure();
    a = g.uicontrol(fig, {{"Style", text("radiobutton")}, {"String", text("conventional")},
                          {"Value", platform::scalar(1)}, {"Position", row({10, 10, 120, 20})}});
    b = g.uicontrol(fig, {{"Style", text("radiobutton")}, {"String", text("modal")}, {"Value", platform::scalar(1)},
                          {"Position", row({10, 40, 120, 20})}});
    Handle check = g.uicontrol(fig, {{"Style", text("checkbox")}, {"String", text("control")},
                                     {"Position", row({10, 70, 120, 20})}, {"Callback", text("zelk_gui03(3)")}});
    settle();
    auto* ra = widget_of<QRadioButton>(a);
    auto* rb = widget_of<QRadioButton>(b);
    EXPECT_TRUE(ra->isChecked() && rb->isChecked()) << "both may be on: nothing groups them";
    QTest::mouseClick(ra, Qt::LeftButton);
    EXPECT_EQ(g.get_number(a, "Value"), 0) << "a click flips the button itself";
    EXPECT_EQ(g.get_number(b, "Value"), 1) << "and leaves its partner alone";

    g.set(a, "Callback", text("zelk_gui03(1)"));
    g.set(b, "Callback", text("zelk_gui03(2)"));
    QTest::mouseClick(rb, Qt::LeftButton);
    EXPECT_EQ(g.get_number(b, "Value"), 1);
    EXPECT_EQ(g.get_number(a, "Value"), 0);
    EXPECT_TRUE(rb->isChecked());
    EXPECT_FALSE(ra->isChecked());

    QTest::mouseClick(widget_of<QCheckBox>(check), Qt::LeftButton);
    EXPECT_EQ(g.get_number(check, "Value"), 1);
    EXPECT_EQ(calls.back(), (std::pair<std::string, double>{"zelk_gui03", 3}));
}

TEST_F(Program, AFailedCallbackIsShownAndTheProgramGoesOn) {
    int runs = 0;
    add_entry("zelk_gui08", [&](double) {
        if (++runs == 1) throw platform::NumericError("File not found: record 21");
    });
    Handle fig = g.figure();
    Handle run = g.uicontrol(fig, {{"String", text("RUN")}, {"Callback", text("zelk_gui08(1)")}});
    settle();
    platform::ConsoleCapture console;
    QTest::mouseClick(widget_of<QPushButton>(run), Qt::LeftButton);
    ASSERT_EQ(console.lines().size(), 1u);
    EXPECT_EQ(console.lines()[0], "File not found: record 21");
    auto boxes = renderer.error_boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0]->text(), "File not found: record 21");
    EXPECT_TRUE(boxes[0]->isVisible());
    EXPECT_FALSE(boxes[0]->isModal()) << "the windows stay usable";
    QTest::mouseClick(widget_of<QPushButton>(run), Qt::LeftButton);
    EXPECT_EQ(runs, 2) << "the next click runs again";
    EXPECT_EQ(console.lines().size(), 1u);
}

TEST_F(Program, ListingButtonsBringTheirFigureToTheFront) {
    g.figure();  // listing window
    Handle result = g.figure();
    g.plot(g.gca(), {{arma::mat{{1, 2, 3}}, arma::mat{{1, 4, 9}}, "-b"}});
    button_gui(g, 2, fignumber(2), "Squares");
    EXPECT_EQ(g.gcf(), 1);
    settle();
    auto buttons = g.findobj(1.0, {{"Style", text("pushbutton")}});
    ASSERT_EQ(buttons.size(), 1u);
    auto* button = widget_of<QPushButton>(buttons[0]);
    QWidget* canvas = button->parentWidget();
    EXPECT_EQ(button->width(), canvas->width()) << "full width";
    EXPECT_LE(button->y(), 1);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(g.gcf(), result);
    EXPECT_TRUE(renderer.window(result)->isVisible());
}

TEST_F(Program, TheWaitEndsWhenTheUserClosesTheLastWindow) {
    Handle a = g.figure();
    Handle b = g.figure({{"HandleVisibility", text("callback")}, {"IntegerHandle", text("off")}});
    settle();
    QTimer::singleShot(0, [&] { renderer.window(a)->close(); });
    QTimer::singleShot(10, [&] { renderer.window(b)->close(); });
    QTimer failsafe;
    failsafe.setSingleShot(true);
    bool timed_out = false;
    QObject::connect(&failsafe, &QTimer::timeout, [&] {
        timed_out = true;
        g.close_all();
        for (Handle f : g.figures()) g.close(f);
    });
    failsafe.start(5000);
    g.wait_for_figures();
    EXPECT_FALSE(timed_out);
    EXPECT_TRUE(g.figures().empty());
}

TEST_F(Program, TheWaitOutlastsAnErrorMessageShownAfterTheLastWindowClosed) {
    // A callback closes its own window and then fails: the program ends only once the user has
    // dismissed the message, not while it is on the screen.
    add_entry("zelk_gui01", [&](double) {
        g.close_all();
        throw platform::UsageError("zelk_gui02: the window could not be built");
    });
    Handle fig = g.figure();
    Handle done = g.uicontrol(fig, {{"String", text("DONE")}, {"Callback", text("zelk_gui01(1)")}});
    settle();
    platform::ConsoleCapture console;
    bool box_seen_while_waiting = false, closed_by_test = false;
    QTimer::singleShot(0, [&] { QTest::mouseClick(widget_of<QPushButton>(done), Qt::LeftButton); });
    QTimer::singleShot(200, [&] {
        auto boxes = renderer.error_boxes();
        box_seen_while_waiting = boxes.size() == 1 && boxes[0]->isVisible() && g.figures().empty();
        if (!boxes.empty()) boxes[0]->accept();
        closed_by_test = true;
    });
    QTimer failsafe;
    failsafe.setSingleShot(true);
    QObject::connect(&failsafe, &QTimer::timeout, [&] {
        for (QMessageBox* box : renderer.error_boxes()) box->close();
    });
    failsafe.start(5000);
    g.wait_for_figures();
    EXPECT_TRUE(box_seen_while_waiting);
    EXPECT_TRUE(closed_by_test) << "the wait ended before the message was dismissed";
    EXPECT_EQ(console.lines().size(), 1u);
}

TEST_F(Program, PlotsShowStylesLogAxesTicksLegendsAndGrids) {
    g.figure({{"NumberTitle", text("off")}, {"Name", text("FIG/TARSKEL: OPTION 1 - Spectral Displacement")}});
    Handle ax = g.gca();
    arma::mat period = arma::linspace<arma::rowvec>(0.1, 8.05, 160);
    arma::mat sd = arma::join_cols(0.01 * period, 0.02 * arma::square(period), arma::zeros<arma::rowvec>(160));
    sd(0, 5) = 0;  // a zero cannot be shown on a log axis
    g.loglog(ax, {{period, sd, ""}});
    grid(g, "on");
    axes_label(g, AxesLabel::x, text("Period - seconds"));
    axes_label(g, AxesLabel::y, text("Spectral Displacement - meters"));
    axes_label(g, AxesLabel::title, text("Imperial Valley 1"));
    g.legend(ax, {"Damping Ratio = 0.02", "Damping Ratio = 0.05", "Damping Ratio = 1"}, 4);
    g.drawnow();

    QCustomPlot* plot = renderer.plot(ax);
    ASSERT_NE(plot, nullptr);
    EXPECT_EQ(plot->xAxis->scaleType(), QCPAxis::stLogarithmic);
    EXPECT_EQ(plot->yAxis->scaleType(), QCPAxis::stLogarithmic);
    EXPECT_TRUE(plot->xAxis->grid()->visible());
    EXPECT_EQ(plot->xAxis->label(), "Period - seconds");
    // The third curve has nothing a log axis can show, and still has its legend line.
    ASSERT_EQ(plot->legend->itemCount(), 3);
    for (int i = 0; i < 3; ++i) {
        auto* item = qobject_cast<QCPPlottableLegendItem*>(plot->legend->item(i));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->plottable()->name(), QString("Damping Ratio = %1").arg(i == 0 ? "0.02" : i == 1 ? "0.05" : "1"));
    }
    EXPECT_TRUE(plot->legend->visible());
    EXPECT_EQ(plot->axisRect()->insetLayout()->insetAlignment(0), Qt::AlignBottom | Qt::AlignRight);
    // The zero splits the first curve: two pieces of 5 and 154 points, none of them at 0.
    int pieces = 0;
    for (int i = 0; i < plot->plottableCount(); ++i) {
        auto* curve = qobject_cast<QCPCurve*>(plot->plottable(i));
        ASSERT_NE(curve, nullptr);
        for (auto it = curve->data()->constBegin(); it != curve->data()->constEnd(); ++it) EXPECT_GT(it->value, 0);
        ++pieces;
    }
    EXPECT_EQ(pieces, 4) << "two pieces, one whole curve, one empty curve for the legend";
    EXPECT_DOUBLE_EQ(plot->xAxis->range().lower, 0.1);
    EXPECT_DOUBLE_EQ(plot->xAxis->range().upper, 10);
    plot->replot();
    EXPECT_EQ(plot->xAxis->tickVectorLabels(), QVector<QString>({"0.1", "1", "10"}));
    // Zoomed by the user to part of a decade, the labels still read as their ticks.
    plot->xAxis->setRange(0.25, 2.6);
    plot->replot();
    EXPECT_EQ(plot->xAxis->tickVector(), QVector<double>({0.5, 1, 2}));
    EXPECT_EQ(plot->xAxis->tickVectorLabels(), QVector<QString>({"0.5", "1", "2"}));
    plot->xAxis->setRange(0.9, 1.3);
    plot->replot();
    EXPECT_EQ(plot->xAxis->tickVectorLabels(),
              QVector<QString>({"0.9", "0.95", "1", "1.05", "1.1", "1.15", "1.2", "1.25", "1.3"}));

    // A profile with manual ticks and styled series, on linear axes.
    g.figure();
    Handle ax2 = g.gca();
    arma::mat nodes = arma::regspace<arma::rowvec>(1, 45);
    g.plot(ax2, {{arma::sin(nodes / 10), nodes, "-b"}, {arma::cos(nodes / 10), nodes, ":r"},
                 {0.5 * arma::ones<arma::rowvec>(45), nodes, "*"}});
    g.set(ax2, "YTick", arma::mat(arma::regspace<arma::rowvec>(1, 3, 45)));
    g.legend(ax2, {"First mode", "Second mode"}, 1);
    g.drawnow();
    QCustomPlot* plot2 = renderer.plot(ax2);
    auto ticker = plot2->yAxis->ticker().dynamicCast<QCPAxisTickerText>();
    ASSERT_TRUE(ticker);
    EXPECT_EQ(ticker->ticks().size(), 15);
    EXPECT_EQ(ticker->ticks().value(43), "43");
    EXPECT_EQ(plot2->legend->itemCount(), 2) << "the third series is not named";
    EXPECT_EQ(plot2->axisRect()->insetLayout()->insetAlignment(0), Qt::AlignTop | Qt::AlignRight);
    auto* dotted = qobject_cast<QCPCurve*>(plot2->plottable(1));
    EXPECT_EQ(dotted->pen().style(), Qt::DotLine);
    EXPECT_EQ(dotted->pen().color(), QColor(255, 0, 0));
    auto* stars = qobject_cast<QCPCurve*>(plot2->plottable(2));
    EXPECT_EQ(stars->scatterStyle().shape(), QCPScatterStyle::ssStar);
    EXPECT_EQ(stars->lineStyle(), QCPCurve::lsNone);

    // Axes switched off: no axis lines, the plotted data still shows.
    g.set(ax2, "Visible", text("off"));
    g.drawnow();
    EXPECT_FALSE(plot2->xAxis->visible());
    EXPECT_EQ(plot2->plottableCount(), 3);

    auto written = write_snapshots(renderer, ZELK_SNAPSHOT_DIR, "graphics_plots");
    EXPECT_EQ(written.size(), 2u);
    for (const auto& path : written) EXPECT_GT(QFileInfo(QString::fromStdString(path)).size(), 1000);
}

TEST_F(Program, FiguresWithAMenuSaveAndExportWhatTheyShow) {
    Handle plain = g.figure({{"MenuBar", text("none")}});
    Handle result = g.figure({{"Position", row({100, 100, 480, 360})}});
    Handle ax = g.gca();
    g.plot(ax, {{arma::mat{{0, 1, 2}}, arma::mat{{0, 1, 4}}, "-k"}});
    settle();
    auto* bare = dynamic_cast<FigureWindow*>(renderer.window(plain));
    auto* full = dynamic_cast<FigureWindow*>(renderer.window(result));
    ASSERT_TRUE(bare && full);
    EXPECT_FALSE(bare->has_menu_bar());
    EXPECT_FALSE(bare->has_tool_bar());
    EXPECT_TRUE(full->has_menu_bar());
    EXPECT_TRUE(full->has_tool_bar());
    EXPECT_EQ(full->canvas()->size(), QSize(480, 360)) << "menus come on top of the figure's area";
    QStringList menus;
    for (QAction* a : full->menuBar()->actions()) menus << a->text();
    EXPECT_EQ(menus, (QStringList{"&File", "&View"}));
    for (const char* name : {"Save as PNG...", "Save as PDF...", "Save as SVG...", "Export data as CSV...", "Close",
                             "Zoom", "Pan", "Reset view"})
        EXPECT_NE(full->action(name), nullptr) << name;

    QTemporaryDir dir;
    for (const char* file : {"f.png", "f.pdf", "f.svg"}) {
        QString path = dir.filePath(file);
        EXPECT_TRUE(save_figure(renderer, result, path)) << file;
        EXPECT_GT(QFileInfo(path).size(), 200) << file;
    }
    EXPECT_EQ(QImage(dir.filePath("f.png")).size(), QSize(480, 360));
    EXPECT_FALSE(save_figure(renderer, result, dir.filePath("f.bmpx")));
    QString csv = dir.filePath("f.csv");
    ASSERT_TRUE(export_figure_csv(g, result, csv));
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), plotted_data_csv(g, result));

    // Zoom changes the view, reset brings back the model's limits.
    QCustomPlot* plot = renderer.plot(ax);
    full->action("Zoom")->trigger();
    EXPECT_EQ(full->plot_mode(), PlotMode::zoom);
    EXPECT_TRUE(plot->interactions().testFlag(QCP::iRangeZoom));
    plot->xAxis->setRange(0.5, 1.0);
    full->action("Pan")->trigger();
    EXPECT_TRUE(plot->interactions().testFlag(QCP::iRangeDrag));
    EXPECT_FALSE(full->action("Zoom")->isChecked());
    full->action("Reset view")->trigger();
    arma::mat xlim = g.get_matrix(ax, "XLim");
    EXPECT_DOUBLE_EQ(plot->xAxis->range().lower, xlim(0));
    EXPECT_DOUBLE_EQ(plot->xAxis->range().upper, xlim(1));
}

// The file actions carry the platform's keys; a save dialog proposes a name made from the
// figure's title in the folder saved into last, and its name box takes no more characters
// than a path can have.
TEST_F(Program, SaveDialogsProposeANameRememberTheFolderAndBoundTheNameBox) {
    Handle result = g.figure({{"Position", row({100, 100, 480, 360})}});
    g.plot(g.gca(), {{arma::mat{{0, 1, 2}}, arma::mat{{0, 1, 4}}, "-k"}});
    axes_label(g, AxesLabel::title, text("Modal damping ratio: T = 1/f"));
    settle();
    auto* window = dynamic_cast<FigureWindow*>(renderer.window(result));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->action("Save as PNG...")->shortcut(), QKeySequence(QKeySequence::Save));
    EXPECT_EQ(window->action("Save as PDF...")->shortcut(), QKeySequence(QKeySequence::SaveAs));
    EXPECT_EQ(window->action("Close")->shortcut(), QKeySequence(QKeySequence::Close));
    QStringList file_menu;
    for (QAction* a : window->menuBar()->actions().front()->menu()->actions())
        if (!a->isSeparator()) file_menu << a->text();
    EXPECT_EQ(file_menu, (QStringList{"Save as PNG...", "Save as PDF...", "Save as SVG...", "Export data as CSV...",
                                      "Close"}));

    QTemporaryDir first, second;
    renderer.set_save_folder(first.path());
    struct Seen {
        QString directory, proposed;
        int longest = 0;
        bool asked = false;
    };
    // Answers the next save dialog with `file` (empty: cancel), noting what it offered.
    auto answer = [](Seen& seen, const QString& file) {
        QTimer::singleShot(0, [&seen, file] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            seen.asked = true;
            seen.directory = dialog->directory().absolutePath();
            auto* box = dialog->findChild<QLineEdit*>("fileNameEdit");
            if (box) {
                seen.proposed = box->text();
                seen.longest = box->maxLength();
                QTest::keyClicks(box, QString(5000, 'x'));
                seen.longest = std::min<int>(seen.longest, int(box->text().size()));
            }
            if (file.isEmpty()) {
                dialog->reject();
            } else {
                dialog->selectFile(file);
                QMetaObject::invokeMethod(dialog, "accept");
            }
        });
    };
    Seen pdf;
    answer(pdf, second.filePath("chosen.pdf"));
    window->action("Save as PDF...")->trigger();
    ASSERT_TRUE(pdf.asked);
    EXPECT_EQ(pdf.directory, QDir(first.path()).absolutePath());
    EXPECT_EQ(pdf.proposed, "Modal_damping_ratio_T_1_f.pdf");
    EXPECT_EQ(pdf.longest, longest_file_name);
    EXPECT_GT(QFileInfo(second.filePath("chosen.pdf")).size(), 200);
    EXPECT_EQ(renderer.save_folder(), QDir(second.path()).absolutePath());

    Seen csv;
    answer(csv, {});
    window->action("Export data as CSV...")->trigger();
    ASSERT_TRUE(csv.asked);
    EXPECT_EQ(csv.directory, QDir(second.path()).absolutePath()) << "the dialog opens where the last save went";
    EXPECT_EQ(csv.proposed, "Modal_damping_ratio_T_1_f.csv");

    window->action("Close")->trigger();
    EXPECT_FALSE(g.ishandle(result));
}

TEST_F(Program, ProposedFileNamesComeFromTheTitle) {
    const std::vector<std::pair<QString, QString>> cases{
        {"Ground Acceleration Time History for Kobe", "Ground_Acceleration_Time_History_for_Kobe.png"},
        {"  max. nodal displacement / g  ", "max._nodal_displacement_g.png"},
        {"../../etc/passwd", "etc_passwd.png"},
        {"", "figure.png"},
        {"***", "figure.png"},
        {QString(200, 'a'), QString(80, 'a') + ".png"},
    };
    for (const auto& [title, name] : cases) EXPECT_EQ(proposed_file_name(title, "png"), name) << title.toStdString();
}

// A figure the user shrinks stops at a size where its plot stays readable; one made smaller
// than that keeps its own size as its least; a fixed-size window stays fixed.
TEST_F(Program, FiguresShrinkNoFurtherThanTheirPlotsStayReadable) {
    Handle big = g.figure({{"Position", row({100, 100, 560, 420})}});
    g.plot(g.gca(), {{arma::mat{{0, 1, 2}}, arma::mat{{0, 1, 4}}, "-k"}});
    axes_label(g, AxesLabel::title, text("Profile of the max. nodal relative displacement - structure"));
    axes_label(g, AxesLabel::y, text("Ground Acceleration - meters per second squared"));
    Handle small = g.figure({{"Position", row({100, 100, 300, 200})}});
    settle();
    for (Handle f : {big, small}) {
        auto* window = dynamic_cast<FigureWindow*>(renderer.window(f));
        ASSERT_NE(window, nullptr);
        window->resize(50, 50);
        settle();
        const QSize least = f == big ? QSize(480, 360) : QSize(300, 200);
        EXPECT_EQ(window->canvas()->size(), least) << f;
    }
    write_snapshots(renderer, ZELK_SNAPSHOT_DIR, "graphics_smallest_figure");
}

TEST_F(Program, TextsAreMeasuredInTheirOwnFont) {
    // The model alone can only estimate by character count; the renderer measures the glyphs:
    // narrow letters take less room than wide ones, a larger size more than a smaller one.
    Handle f = g.figure();
    Handle ax = g.axes(f);
    Handle narrow = g.text(ax, {{"String", text("iiiiiiiiiiiiiiii")}, {"FontName", text("Time")}, {"FontSize", row({11})}});
    Handle wide = g.text(ax, {{"String", text("WWWWWWWWWWWWWWWW")}, {"FontName", text("Time")}, {"FontSize", row({11})}});
    Handle large = g.text(ax, {{"String", text("WWWWWWWWWWWWWWWW")}, {"FontName", text("Time")}, {"FontSize", row({22})}});
    const auto [nw, nh] = g.text_extent(narrow);
    const auto [ww, wh] = g.text_extent(wide);
    const auto [lw, lh] = g.text_extent(large);
    EXPECT_LT(2.5 * nw, ww);
    EXPECT_NEAR(nh, wh, 1e-9);
    EXPECT_NEAR(lw / ww, 2.0, 0.15);
    EXPECT_GT(lh, 1.8 * wh);
}

TEST_F(Program, FigureGeometryFollowsPositionUnitsAndUserResizes) {
    g.set_screen_size(1280, 1024);
    Handle error = g.figure({{"Units", text("points")}, {"Position", row({249, 219.75, 270, 99.75})},
                             {"MenuBar", text("none")}, {"Resize", text("off")}, {"Name", text("ZELK: Error")},
                             {"NumberTitle", text("off")}});
    Handle numbered = g.figure({{"Name", text("Squares")}});
    settle();
    auto* window = dynamic_cast<FigureWindow*>(renderer.window(error));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->canvas()->size(), QSize(360, 133));
    EXPECT_EQ(renderer.window(numbered)->windowTitle(), "Figure 2: Squares");

    Handle normalized = g.uicontrol(numbered, {{"Units", text("normalized")}, {"Position", row({0, 0.5, 1, 0.5})}});
    settle();
    auto* resizable = dynamic_cast<FigureWindow*>(renderer.window(numbered));
    resizable->resize(resizable->width() + 100, resizable->height());
    settle();
    EXPECT_DOUBLE_EQ(g.get_matrix(numbered, "Position")(2), resizable->canvas()->width())
        << "a user resize reaches the model";
    EXPECT_EQ(renderer.widget(normalized)->width(), resizable->canvas()->width())
        << "normalized controls follow the window";
}

}  // namespace

namespace {

// Pixels of `colour` (give or take anti-aliasing) along one arm of a marker drawn at `centre`.
int arm_pixels(const QImage& image, QPoint centre, QPoint step, int length, QColor colour) {
    int found = 0;
    for (int i = 2; i <= length; ++i) {
        QPoint p = centre + step * i;
        if (!image.rect().contains(p)) continue;
        QColor c = image.pixelColor(p);
        if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) + std::abs(c.blue() - colour.blue()) < 120)
            ++found;
    }
    return found;
}

}  // namespace

TEST_F(Program, MarkersOnTheAxisLimitsAreDrawnWholeOverTheAxisLines) {
    Handle fig = g.figure({{"Color", rgb(200, 200, 200)}});
    Handle ax = g.gca();
    // A marker-only series with points in the corners, on every edge and inside.
    arma::mat x = {{1, 1, 4, 4, 2.5, 1, 2.5, 2.5}}, y = {{0, 1.5, 0, 1.5, 0, 0.75, 1.5, 0.75}};
    g.plot(ax, {{x, y, "+r"}});
    g.set(ax, "XLim", row({1, 4}));
    g.set(ax, "YLim", row({0, 1.5}));
    g.set(ax, "Box", text("on"));
    g.set(g.allchild(ax).front(), "MarkerSize", platform::scalar(12));
    g.drawnow();
    renderer.flush();
    QWidget* window = renderer.window(fig);
    ASSERT_NE(window, nullptr);
    QCustomPlot* plot = renderer.plot(ax);
    ASSERT_NE(plot, nullptr);
    QImage image = plot->toPixmap().toImage();
    const int arm = 6;  // half of 12 points at 96/72 is 8 pixels; look at most of it
    for (arma::uword i = 0; i < x.n_elem; ++i) {
        QPoint centre(int(std::lround(plot->xAxis->coordToPixel(x(i)))), int(std::lround(plot->yAxis->coordToPixel(y(i)))));
        for (QPoint step : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)})
            EXPECT_GE(arm_pixels(image, centre, step, arm, QColor(255, 0, 0)), arm - 2)
                << "point (" << x(i) << ", " << y(i) << ") arm " << step.x() << "," << step.y();
    }
    // A zoom that leaves a point outside the limits does not draw it over the frame.
    plot->xAxis->setRange(1.5, 4);
    plot->replot();
    image = plot->toPixmap().toImage();
    QPoint outside(int(std::lround(plot->xAxis->coordToPixel(1))), int(std::lround(plot->yAxis->coordToPixel(0.75))));
    EXPECT_EQ(arm_pixels(image, outside, QPoint(-1, 0), 40, QColor(255, 0, 0)), 0);
}

TEST_F(Program, NearlyFlatSeriesLongTitlesAndLabelsStayReadableInTheWindow) {
    // Three forces equal to 14 digits, in a small window with a title wider than the window.
    Handle fig = g.figure({{"Position", row({100, 100, 300, 250})}, {"Color", rgb(200, 200, 200)}});
    Handle ax = g.gca();
    g.plot(ax, {{arma::mat{{1, 2, 3}}, arma::mat{{59.07510000000001, 59.07510000000003, 59.07510000000002}}, "sk"}});
    axes_label(g, AxesLabel::y, text("maximum control force magnitude"));
    axes_label(g, AxesLabel::title,
               text("Modal damping ratio with and without contin. or discr. feedback - no saturation limit"));
    g.set(g.get_number(ax, "YLabel"), "Color", row({1, 0, 0}));
    g.set(g.get_number(ax, "Title"), "Color", row({0, 0, 1}));
    g.drawnow();
    renderer.flush();
    QCustomPlot* plot = renderer.plot(ax);
    ASSERT_NE(plot, nullptr);
    plot->replot();
    auto labels = plot->yAxis->tickVectorLabels();
    ASSERT_GE(labels.size(), 2);
    for (int i = 1; i < labels.size(); ++i) EXPECT_NE(labels[i], labels[i - 1]);

    QImage image = plot->toPixmap().toImage();
    auto extent_of = [&](QColor colour) {
        QRect found;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                QColor c = image.pixelColor(x, y);
                if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                        std::abs(c.blue() - colour.blue()) < 200)
                    found |= QRect(x, y, 1, 1);
            }
        return found;
    };
    QRect label = extent_of(QColor(255, 0, 0)), title = extent_of(QColor(0, 0, 255));
    ASSERT_FALSE(label.isEmpty());
    ASSERT_FALSE(title.isEmpty());
    QRect inside = image.rect().adjusted(1, 1, -1, -1);
    EXPECT_TRUE(inside.contains(label)) << "the axis label reaches the window's edge";
    EXPECT_TRUE(inside.contains(title)) << "the title reaches the window's edge";
    EXPECT_GT(title.height(), 20) << "a title wider than the window is wrapped onto lines";
    EXPECT_LE(title.bottom(), plot->axisRect()->top()) << "the title lies above the box";
    EXPECT_EQ(write_snapshots(renderer, ZELK_SNAPSHOT_DIR, "graphics_flat").size(), 1u);
    (void)fig;
}

// A figure as a report takes it: log axes zoomed by the user, a title, axis labels, a legend
// and a control on the canvas.
TEST_F(Program, FiguresSavedAsPdfOrSvgAreVectorArtWhoseTextsAreTextAtTheZoomShown) {
    Handle result = g.figure({{"Position", row({100, 100, 560, 420})}});
    Handle ax = g.gca();
    g.loglog(ax, {{arma::mat{{0.1, 0.5, 1, 2, 8}}, arma::mat{{0.01, 0.08, 0.1, 0.3, 1}}, "-b"},
                  {arma::mat{{0.1, 8}}, arma::mat{{0.02, 0.9}}, ":r"}});
    g.legend(ax, {"Damping Ratio = 0.02", "Damping Ratio = 0.05"}, 4);
    axes_label(g, AxesLabel::x, text("Period - seconds"));
    axes_label(g, AxesLabel::y, text("Spectral Displacement - meters"));
    axes_label(g, AxesLabel::title, text("Imperial Valley 1"));
    g.uicontrol(result, {{"Style", text("pushbutton")}, {"String", text("PRINT")}, {"Units", text("points")},
                         {"Position", row({10, 10, 60, 20})}});
    settle();
    auto* window = dynamic_cast<FigureWindow*>(renderer.window(result));
    ASSERT_NE(window, nullptr);
    // Wheel zooms: the x axis from 1 to 1.45, the y axis from 0.1 to 0.15.
    QCustomPlot* plot = renderer.plot(ax);
    plot->xAxis->setRange(1, 1.45);
    plot->yAxis->setRange(0.1, 0.15);
    plot->replot();
    QStringList tick_labels;
    for (QCPAxis* axis : {plot->xAxis, plot->yAxis}) {
        for (const QString& l : axis->tickVectorLabels())
            if (!l.isEmpty()) tick_labels << l;
        EXPECT_GE(axis->tickVectorLabels().size(), 3) << "the zoomed stretch is labelled";
    }

    const QString svg = QString::fromUtf8(vector_figure(*window, "svg"));
    ASSERT_FALSE(svg.isEmpty());
    EXPECT_FALSE(svg.contains("<image")) << "nothing drawn as a picture";
    EXPECT_TRUE(svg.contains("<path") || svg.contains("<polyline")) << "lines as paths";
    // Every text as text, the tick labels of the zoomed ranges among them.
    QStringList texts{"Imperial Valley 1", "Period - seconds", "Spectral Displacement - meters",
                      "Damping Ratio = 0.02", "Damping Ratio = 0.05", "PRINT"};
    texts << tick_labels;
    for (const QString& t : texts) EXPECT_TRUE(svg.contains(">" + t + "<")) << t.toStdString() << " is not a text";

    const QByteArray pdf = vector_figure(*window, "pdf");
    ASSERT_TRUE(pdf.startsWith("%PDF"));
    EXPECT_FALSE(pdf.contains("/Subtype /Image")) << "nothing drawn as a picture";
    EXPECT_FALSE(pdf.contains("/DCTDecode")) << "no JPEG";
    EXPECT_TRUE(pdf.contains("/FontFile2")) << "the fonts travel with the document";
    EXPECT_TRUE(pdf.contains("/ToUnicode")) << "the texts can be searched and copied";

    // The window's menu writes the same: the view as zoomed, never reset to the model's limits.
    QTemporaryDir dir;
    ASSERT_TRUE(save_figure(renderer, result, dir.filePath("f.svg")));
    QFile file(dir.filePath("f.svg"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), svg);
    EXPECT_DOUBLE_EQ(plot->xAxis->range().upper, 1.45);
    EXPECT_EQ(vector_figure(*window, "bmp"), QByteArray());
    for (const char* format : {"pdf", "svg"}) {
        const auto written = write_snapshots(renderer, ZELK_SNAPSHOT_DIR, "graphics_vector", format);
        ASSERT_EQ(written.size(), 1u);
        EXPECT_TRUE(written.front().ends_with(std::string("_1_Figure_1.") + format)) << written.front();
    }
    EXPECT_THROW(write_snapshots(renderer, ZELK_SNAPSHOT_DIR, "graphics_vector", "bmp"), platform::Error);
}

// Counts show events of a window and records whether its plots were drawn at their final size
// by then.
struct ShowWatch : QObject {
    int shown = 0;
    bool plots_ready = true;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            ++shown;
            for (QCustomPlot* p : watched->findChildren<QCustomPlot*>())
                plots_ready = plots_ready && !p->testAttribute(Qt::WA_PendingResizeEvent) &&
                              p->size() == QSize(400, 300) && p->size() == p->parentWidget()->size() &&
                              p->viewport() == p->rect();
        }
        return false;
    }
};

TEST_F(Program, FiguresMadeWhileTheProgramIsBusyAppearDrawn) {
    ShowWatch watch;
    std::vector<Handle> made;
    bool hidden_while_busy = true;
    add_entry("run", [&](double) {
        const Graphics::BusyScope busy(g);
        for (int i = 0; i < 3; ++i) {
            Handle f = g.figure({{"Position", row({100.0 + 10 * i, 100, 400, 300})}});
            renderer.window(f)->installEventFilter(&watch);
            g.plot(g.gca(), {{arma::mat{{0, 1, 2}}, arma::mat{{0, 1, 4 + double(i)}}, "-k"}});
            axes_label(g, AxesLabel::title, text("result"));
            made.push_back(f);
        }
        for (Handle f : made) hidden_while_busy = hidden_while_busy && !renderer.window(f)->isVisible();
    });
    Handle start = g.figure({{"Position", row({100, 100, 200, 100})}});
    Handle go = g.uicontrol(start, {{"Style", text("pushbutton")}, {"String", text("RUN")}, {"Callback", text("run(1)")}});
    settle();
    EXPECT_TRUE(renderer.window(start)->isVisible()) << "a window made when the program is idle shows at once";
    QTest::mouseClick(widget_of<QPushButton>(go), Qt::LeftButton);
    ASSERT_EQ(made.size(), 3u);
    EXPECT_TRUE(hidden_while_busy) << "no window on the screen before it can be painted";
    for (Handle f : made) EXPECT_TRUE(renderer.window(f)->isVisible()) << "figure " << f;
    EXPECT_EQ(watch.shown, 3);
    EXPECT_TRUE(watch.plots_ready) << "the plots were laid out and drawn before their window showed";
    EXPECT_EQ(g.gcf(), made.back());
}

TEST_F(Program, ListBoxesShowEveryColumnAndWholeRowsInTheirBox) {
    // A record list as the loading window shows it: a heading and records, columns padded to
    // one width, in a box 309 by 62 points.
    const std::string longest = "Northridge, Arleta and Nordhoff Fire Station, Jan.17,1994, 90degr.";
    auto line = [&](std::string number, std::string description, std::string rest) {
        number.resize(4, ' ');
        description.resize(longest.size() + 1, ' ');
        return number + description + rest;
    };
    std::vector<std::string> rows{line("Num", "Description", "Acc(cm/s2) Vel(cm/s) Disp(cm) Points")};
    for (int i = 1; i <= 21; ++i)
        rows.push_back(line(std::to_string(i), i % 2 ? longest : "Kobe NS Component", "-1148.1    -113.23   -19.783  4000  "));
    Handle fig = g.figure({{"Position", row({232, 69, 560, 627})}});
    Handle list = g.uicontrol(fig, {{"Style", text("listbox")}, {"String", texts(rows)}, {"Units", text("points")},
                                    {"Position", row({70, 319, 309, 62})}, {"FontName", text("Fixedsys")},
                                    {"FontSize", platform::scalar(9)}, {"Value", platform::scalar(5)},
                                    {"ListboxTop", platform::scalar(5)}});
    settle();
    auto* box = widget_of<QListWidget>(list);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->geometry().size(), QSize(412, 83)) << "the box stays where it is placed";
    EXPECT_EQ(box->font().family(), "DejaVu Sans Mono");
    EXPECT_GE(box->font().pixelSize(), 10) << "still readable";
    EXPECT_GE(box->font().stretch(), 50) << "still readable";
    EXPECT_FALSE(box->horizontalScrollBar()->isVisible());
    EXPECT_EQ(box->horizontalScrollBar()->maximum(), 0) << "nothing to scroll to sideways";
    for (int i = 0; i < box->count(); ++i) {
        const QRect text = box->fontMetrics().boundingRect(box->item(i)->text());
        EXPECT_LE(text.width() + 2, box->viewport()->width()) << "row " << i + 1 << " is cut";
    }
    const int row_height = box->visualItemRect(box->item(0)).height();
    ASSERT_GT(row_height, 0);
    EXPECT_GE(box->viewport()->height() / row_height, 4);
    EXPECT_EQ(box->viewport()->height() % row_height, 0) << "no row cut at the bottom";
    for (int top : {1, 10, 15}) {
        g.set(list, "ListboxTop", platform::scalar(top));
        EXPECT_EQ(box->indexAt(QPoint(2, 1)).row(), top - 1) << "a whole row at the top";
    }
    write_snapshots(renderer, ZELK_SNAPSHOT_DIR, "graphics_record_list");
}

TEST_F(Program, ListBoxesKeepTheirScrollPositionWhileTheUserClicks) {
    add_entry("pick");
    Handle fig = g.figure({{"Position", row({100, 100, 400, 300})}});
    // Enough rows below row 13 to fill a box that starts there: a list shows whole rows and
    // does not scroll past its last one.
    std::vector<std::string> rows{"Record list heading"};
    for (int i = 1; i <= 30; ++i) rows.push_back("record " + std::to_string(i));
    // A several-records list as the spectra program shows it, and a one-record list that
    // opens scrolled to its selection.
    Handle multi = g.uicontrol(fig, {{"Style", text("listbox")}, {"String", texts(rows)},
                                     {"Min", platform::scalar(1)}, {"Max", platform::scalar(9)},
                                     {"Value", arma::mat{{2, 3}}}, {"Units", text("points")},
                                     {"Position", row({10, 10, 180, 100})}, {"Callback", text("pick(1)")}});
    Handle single = g.uicontrol(fig, {{"Style", text("listbox")}, {"String", texts(rows)},
                                      {"Value", platform::scalar(13)}, {"ListboxTop", platform::scalar(13)},
                                      {"Units", text("points")}, {"Position", row({200, 10, 180, 100})},
                                      {"Callback", text("pick(2)")}});
    settle();
    auto click_row = [](QListWidget* l, int row) {
        QRect r = l->visualItemRect(l->item(row));
        ASSERT_TRUE(l->viewport()->rect().contains(r.center())) << "row " << row << " is not in view";
        QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, r.center());
    };
    auto* many = widget_of<QListWidget>(multi);
    many->scrollToItem(many->item(13), QAbstractItemView::PositionAtTop);
    const int scrolled = many->verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0);
    for (int row : {15, 16, 15}) {
        click_row(many, row);
        EXPECT_EQ(many->verticalScrollBar()->value(), scrolled) << "after a click on row " << row + 1;
    }
    EXPECT_TRUE(arma::approx_equal(g.get_matrix(multi, "Value"), arma::mat{{2, 3, 17}}, "absdiff", 0))
        << "rows 16 and 17 added, row 16 clicked again and so deselected";
    EXPECT_EQ(g.get_number(multi, "ListboxTop"), many->indexAt(QPoint(1, 1)).row() + 1)
        << "the model reads the row the user scrolled to the top";
    EXPECT_GT(g.get_number(multi, "ListboxTop"), 1);

    auto* one = widget_of<QListWidget>(single);
    EXPECT_EQ(one->indexAt(QPoint(2, 2)).row(), 12) << "opened with row 13 at the top";
    one->scrollToTop();
    click_row(one, 0);
    EXPECT_EQ(one->verticalScrollBar()->value(), 0) << "the heading line stays in view";
    EXPECT_EQ(g.get_number(single, "Value"), 1);
    // The program can still scroll the list.
    g.set(single, "ListboxTop", platform::scalar(5));
    EXPECT_EQ(one->indexAt(QPoint(2, 2)).row(), 4);
}

TEST_F(Program, PushButtonsShowTheirCaptionWhereAlignedOnAFlatFace) {
    Handle fig = g.figure({{"Position", row({100, 100, 400, 300})}});
    struct Case {
        const char* alignment;
        double expect_centre;  // of the caption, as a fraction of the button's width
    } cases[] = {{"left", 0.1}, {"center", 0.5}, {"right", 0.9}};
    for (const auto& c : cases) {
        Handle b = g.uicontrol(fig, {{"Style", text("pushbutton")}, {"String", text("QUIT")},
                                     {"HorizontalAlignment", text(c.alignment)},
                                     {"BackgroundColor", row({0.8, 0.9, 0.7})}, {"ForegroundColor", row({0, 0, 0})},
                                     {"Position", row({10, 10 + 40.0 * (&c - cases), 200, 30})}});
        settle();
        auto* button = widget_of<QPushButton>(b);
        QImage image = button->grab().toImage();
        QRect caption;
        for (int y = 4; y < image.height() - 4; ++y)
            for (int x = 4; x < image.width() - 4; ++x)
                if (qGray(image.pixel(x, y)) < 90) caption |= QRect(x, y, 1, 1);
        ASSERT_FALSE(caption.isEmpty()) << c.alignment;
        EXPECT_NEAR(caption.center().x() / double(image.width()), c.expect_centre, 0.1) << c.alignment;
        // One colour over the face, top to bottom, away from the caption and the edge.
        const QColor face(204, 230, 179);
        for (int y : {4, image.height() / 2, image.height() - 5}) {
            QColor seen = image.pixelColor(c.alignment == std::string("left") ? image.width() - 10 : 8, y);
            EXPECT_LE(std::abs(seen.red() - face.red()) + std::abs(seen.green() - face.green()) +
                          std::abs(seen.blue() - face.blue()), 3)
                << c.alignment << " row " << y;
        }
    }
}
