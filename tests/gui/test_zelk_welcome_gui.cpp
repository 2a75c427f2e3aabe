// zelk_gui's welcome and error windows on real widgets: typed text, clicks, the window frame,
// and snapshots of both windows for people to look at.
#include "platform/graphics/renderer.hpp"
#include "platform/graphics/snapshot.hpp"
#include "zelk_fixture.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <string>
#include <vector>

namespace {

using namespace zelk_test;

class ZelkWindows : public ZelkSessionTest {
protected:
    platform::graphics::Renderer renderer{g};

    ZelkWindows() { g.set_quit_handler([] {}); }
    ~ZelkWindows() override {
        for (QMessageBox* box : renderer.error_boxes()) box->close();
        for (Handle f : g.figures()) g.close(f);
    }

    template <class W>
    W* widget_of(Handle h) {
        auto* w = qobject_cast<W*>(renderer.widget(h));
        EXPECT_NE(w, nullptr) << "no widget of the expected kind for handle " << h;
        return w;
    }
    QLineEdit* storeys_box() { return widget_of<QLineEdit>(s.z.h_ndof(0)); }

    // Replaces the box's text as a user would, then clicks DONE.
    void type_and_click_done(const std::string& typed) {
        QLineEdit* box = storeys_box();
        ASSERT_NE(box, nullptr);
        box->setFocus();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_Delete);
        QTest::keyClicks(box, QString::fromStdString(typed));
        QTest::mouseClick(widget_of<QPushButton>(control(welcome(), "pushbutton", "DONE")), Qt::LeftButton);
    }
    void click_back(Handle error_figure) {
        QTest::mouseClick(widget_of<QPushButton>(control(error_figure, "pushbutton", "BACK")), Qt::LeftButton);
    }
};

TEST_F(ZelkWindows, WelcomeWindowAsLaidOut) {
    start();
    const Handle w = welcome();
    QWidget* window = renderer.window(w);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle().toStdString(), "ZELK: Welcome");
    EXPECT_TRUE(window->isVisible());

    QLineEdit* box = storeys_box();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text().toStdString(), "20");
    EXPECT_TRUE(box->alignment() & Qt::AlignRight);
    EXPECT_TRUE(QFontInfo(box->font()).fixedPitch());
    // 1 point is 4/3 pixels; the box sits 100 points above the bottom of a 438-pixel canvas.
    const QRect r = box->geometry();
    EXPECT_NEAR(r.x(), 185 * 4.0 / 3, 1);
    EXPECT_NEAR(r.width(), 50 * 4.0 / 3, 1);
    EXPECT_NEAR(r.height(), 15 * 4.0 / 3, 1);
    EXPECT_NEAR(r.y() + r.height(), 438 - 100 * 4.0 / 3, 1);

    auto* title = widget_of<QLabel>(control(w, "text", "ZELKARION"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->font().family().toStdString(), "Liberation Serif");
    EXPECT_EQ(title->font().pixelSize(), 32);  // 24 points

    const auto written = platform::graphics::write_snapshots(renderer, ZELK_SNAPSHOT_DIR, "zelk_welcome");
    EXPECT_EQ(written.size(), 1u);
}

TEST_F(ZelkWindows, TypedNumberIsStoredAndTheWindowMovesOn) {
    start();
    type_and_click_done("12.4");
    EXPECT_EQ(s.z.ndof(0), 12);
    EXPECT_EQ(s.z.m.n_elem, 12u);
    EXPECT_TRUE(windows_named("ZELK: Welcome").empty());
    // The system properties window follows (it may take the welcome window's figure number),
    // and no failure is reported.
    const auto next = windows_named("ZELK: SYSTEM PROPERTIES");
    ASSERT_EQ(next.size(), 1u);
    ASSERT_NE(renderer.window(next.front()), nullptr);
    EXPECT_TRUE(renderer.window(next.front())->isVisible());
    EXPECT_TRUE(renderer.error_boxes().empty());
}

TEST_F(ZelkWindows, RefusedEntriesOpenTheErrorWindow) {
    for (const char* typed : {"0.4", "999.5", "abc", "", "3 4"}) {
        SCOPED_TRACE(std::string("typed \"") + typed + "\"");
        start();
        type_and_click_done(typed);
        const auto errors = error_windows();
        ASSERT_EQ(errors.size(), 1u);
        QWidget* error = renderer.window(errors.front());
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->windowTitle().toStdString(), "ZELK: Error");
        EXPECT_TRUE(error->isVisible());
        EXPECT_EQ(s.z.err(0), 1);
        EXPECT_EQ(s.z.ndof(0), 20);
        EXPECT_EQ(storeys_box()->text().toStdString(), typed);

        click_back(errors.front());
        EXPECT_TRUE(error_windows().empty());
        EXPECT_EQ(s.z.err(0), 0);
        EXPECT_NE(renderer.window(welcome()), nullptr);
        g.close(welcome());
    }
}

// However often DONE is pressed on a refused entry, one error window is open, and each press
// brings it to the front; its BACK lets DONE proceed.
TEST_F(ZelkWindows, OneErrorWindowAtATimeComesToTheFrontAgain) {
    start();
    type_and_click_done("x");
    const auto errors = error_windows();
    ASSERT_EQ(errors.size(), 1u);
    for (const char* typed : {"1000", "x", "", "0"}) {
        renderer.window(welcome())->raise();
        type_and_click_done(typed);
        EXPECT_EQ(error_windows(), errors) << "typed \"" << typed << "\"";
    }
    for (int press = 0; press < 100; ++press)
        QTest::mouseClick(widget_of<QPushButton>(control(welcome(), "pushbutton", "DONE")), Qt::LeftButton);
    EXPECT_EQ(error_windows(), errors);
    const auto written = platform::graphics::write_snapshots(renderer, ZELK_SNAPSHOT_DIR, "zelk_error");
    EXPECT_EQ(written.size(), 2u);

    type_and_click_done("5");
    EXPECT_EQ(windows_named("ZELK: Welcome").size(), 1u);  // held while err is 1
    click_back(errors.front());
    EXPECT_TRUE(error_windows().empty());
    type_and_click_done("5");
    EXPECT_TRUE(windows_named("ZELK: Welcome").empty());
    EXPECT_EQ(s.z.ndof(0), 5);
}

// The program ends when the user closes its last window with the window frame.
TEST_F(ZelkWindows, ClosingTheWelcomeWindowEndsTheProgram) {
    g.set_dispatch(nullptr);  // the program installs its own table
    bool closed_by_user = false;
    const platform::graphics::GraphicsStartup startup{
        .initialise =
            [&] {
                QTimer::singleShot(0, [&] {
                    for (Handle f : g.figures())
                        if (QWidget* w = renderer.window(f)) {
                            closed_by_user = true;
                            w->close();
                        }
                });
                return std::vector<std::string>{};
            },
        .terminate = {}};
    EXPECT_EQ(zelk::run_zelk_gui(g, startup), 0);
    EXPECT_TRUE(closed_by_user);
    EXPECT_TRUE(g.figures().empty());
}

}  // namespace
