// zelk_gui's input windows on real widgets, from the system properties window to the run
// control window: a user types, clicks arrows, radio buttons, check boxes, list rows, DONE,
// BACK and QUIT, and runs an eigenvalue analysis and time histories; the tests read what the
// widgets show and what the program stored.
#include "engine/figures.hpp"
#include "engine/run.hpp"
#include "zelk/parameters.hpp"
#include "zelk/window_checks.hpp"
#include "zelk/window_rules.hpp"
#include "platform/core/errors.hpp"
#include "platform/core/text.hpp"
#include "platform/graphics/renderer.hpp"
#include "platform/graphics/snapshot.hpp"
#include "text_fit.hpp"
#include "tolerance.hpp"
#include "zelk_fixture.hpp"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace zelk_test;
using zelk::Zelk;

arma::mat one(double value) { return arma::mat(1, 1, arma::fill::value(value)); }

const char* const system_properties = "ZELK: SYSTEM PROPERTIES";
const char* const analysis_type = "ZELK: ANALYSIS TYPE";
const char* const run_control = "ZELK: GUI CONTROL";
const char* const loading = "ZELK: LOADING";
const char* const control_options = "ZELK: CONTROL";
const char* const time_history = "ZELK: TIME HISTORY DATA";

class ZelkInputWindows : public ZelkSessionTest {
public:
    platform::graphics::Renderer renderer{g};
    int quits = 0;

    ZelkInputWindows() { g.set_quit_handler([this] { ++quits; }); }
    ~ZelkInputWindows() override {
        for (QMessageBox* box : renderer.error_boxes()) box->close();
        for (Handle f : g.figures()) g.close(f);
    }

    Handle only(const std::string& name) {
        const auto found = windows_named(name);
        EXPECT_EQ(found.size(), 1u) << name;
        return found.empty() ? -1 : found.front();
    }
    QWidget* widget(Handle h) {
        QWidget* w = renderer.widget(h);
        EXPECT_NE(w, nullptr) << "no widget for handle " << h;
        return w;
    }
    bool visible(Handle h) {
        QWidget* w = renderer.widget(h);
        return w && w->isVisible();
    }
    // A user can only click what is shown.
    void click(Handle h) {
        QWidget* w = widget(h);
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(w->isVisible()) << "clicking a hidden control " << h;
        QTest::mouseClick(w, Qt::LeftButton);
    }
    void click(Handle figure, const std::string& caption) { click(control(figure, "pushbutton", caption)); }
    void type(Handle edit, const std::string& typed) {
        auto* box = qobject_cast<QLineEdit*>(widget(edit));
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(box->isVisible());
        box->setFocus();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_Delete);
        QTest::keyClicks(box, QString::fromStdString(typed));
    }
    std::string shows(Handle h) {
        QWidget* w = widget(h);
        if (auto* box = qobject_cast<QLineEdit*>(w)) return box->text().toStdString();
        if (auto* label = qobject_cast<QLabel*>(w)) return label->text().toStdString();
        if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text().toStdString();
        return "?";
    }
    bool checked(Handle h) {
        auto* b = qobject_cast<QAbstractButton*>(widget(h));
        return b && b->isChecked();
    }
    void dismiss_errors() {
        for (Handle e : error_windows()) click(e, "BACK");
        EXPECT_EQ(s.z.err(0), 0);
    }

    // The journey to each window, from the start of the program.
    void open_system_properties(const std::string& storeys = "20") {
        start();
        type(s.z.h_ndof(0), storeys);
        click(welcome(), "DONE");
        ASSERT_EQ(windows_named(system_properties).size(), 1u);
    }
    void fit_dampers(const std::string& count) {
        click(s.z.h_tmdamp);
        type(s.z.h_numtmd, count);
    }
    void open_analysis_type() {
        click(only(system_properties), "DONE");
        ASSERT_EQ(windows_named(analysis_type).size(), 1u);
    }
    // `choose` acts in the window before its DONE.
    void open_loading(const std::string& storeys = "20", const std::function<void()>& choose = {}) {
        open_system_properties(storeys);
        open_analysis_type();
        if (choose) choose();
        click(only(analysis_type), "DONE");
        ASSERT_EQ(windows_named(loading).size(), 1u);
    }
    void open_control(const std::string& storeys = "20", const std::function<void()>& choose = {}) {
        open_loading(storeys);
        if (choose) choose();
        click(only(loading), "DONE");
        ASSERT_EQ(windows_named(control_options).size(), 1u);
    }
    void open_time_history(const std::function<void()>& choose = {}) {
        open_control();
        if (choose) choose();
        click(only(control_options), "DONE");
        ASSERT_EQ(windows_named(time_history).size(), 1u);
    }

    void switch_control_on() { click(s.z.h_control); }

    // Clicks row `row` (1-based) of a list box as a user does.
    void click_row(Handle list, int row) {
        auto* box = qobject_cast<QListWidget*>(widget(list));
        ASSERT_NE(box, nullptr);
        box->scrollToItem(box->item(row - 1));
        QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, box->visualItemRect(box->item(row - 1)).center());
    }

    // "<" and ">" of one indexed row of the open window, with three items, at both bounds.
    void step_through_row(const struct ArrowCase& c);

    // Where a control sits, in points from the bottom left of a canvas `height` pixels high
    // (1 point is 4/3 pixels).
    void expect_placed(Handle h, std::array<double, 4> points, double height) {
        const QRect r = widget(h)->geometry();
        EXPECT_NEAR(r.x(), points[0] * 4 / 3, 1) << h;
        EXPECT_NEAR(r.y() + r.height(), height - points[1] * 4 / 3, 1) << h;
        EXPECT_NEAR(r.width(), points[2] * 4 / 3, 1) << h;
        EXPECT_NEAR(r.height(), points[3] * 4 / 3, 1) << h;
    }
};

// --- system properties --------------------------------------------------------------------

TEST_F(ZelkInputWindows, SystemPropertiesWindowAsLaidOut) {
    open_system_properties();
    const Handle w = only(system_properties);
    QWidget* window = renderer.window(w);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle().toStdString(), system_properties);
    EXPECT_EQ(g.allchild(w).size(), 61u);

    // Model 2 by default: constant mass, base stiffness, constant damping, no index controls.
    const Zelk& z = s.z;
    EXPECT_TRUE(checked(z.h_prop2));
    for (Handle other : {z.h_prop1, z.h_prop3, z.h_prop4, z.h_prop5}) EXPECT_FALSE(checked(other));
    EXPECT_EQ(shows(z.h_m_txt), "constant nodal mass");
    EXPECT_EQ(shows(z.h_k_txt), "base stiffness");
    EXPECT_EQ(shows(z.h_c_txt), "constant element damping");
    EXPECT_EQ(shows(z.h_m), "1000");
    EXPECT_EQ(shows(z.h_k), "3400000");
    EXPECT_EQ(shows(z.h_c), "10000");
    for (Handle h : {z.h_m_idx, z.h_m_prev, z.h_m_next, z.h_c_idx, z.h_c_prev, z.h_c_next}) EXPECT_FALSE(visible(h));
    // No dampers: the check box and its caption only.
    EXPECT_FALSE(checked(z.h_tmdamp));
    EXPECT_EQ(shows(z.h_numtmd_txt), "tuned mass dampers");
    for (Handle h : {z.h_numtmd, z.h_nodloc, z.h_nodloc_txt, z.h_md, z.h_md_txt, z.h_kd_unit, z.h_cd_prev})
        EXPECT_FALSE(visible(h));

    // Positions in points from the bottom left of the 627-pixel canvas; 1 point is 4/3 pixels.
    const struct {
        Handle h;
        std::array<double, 4> points;
    } placed[] = {{z.h_m, {210, 280, 72, 15}}, {z.h_k_unit, {293, 260, 39, 14.25}}, {z.h_prop5, {40, 307, 17.25, 13.5}},
                  {z.h_tmdamp, {40, 190, 17.25, 13.5}}, {control(w, "pushbutton", "DONE"), {280, 30, 100, 25}}};
    for (const auto& p : placed) {
        const QRect r = widget(p.h)->geometry();
        EXPECT_NEAR(r.x(), p.points[0] * 4 / 3, 1) << p.h;
        EXPECT_NEAR(r.y() + r.height(), 627 - p.points[1] * 4 / 3, 1) << p.h;
        EXPECT_NEAR(r.width(), p.points[2] * 4 / 3, 1) << p.h;
    }
    platform::graphics::write_snapshots(renderer, ZELK_SNAPSHOT_DIR, "zelk_system_properties");
}

// What each model's radio button shows, and where the three boxes store their entries.
struct ModelCase {
    int prop;
    std::array<const char*, 3> labels;
    std::array<const char*, 3> units;
    std::array<bool, 3> indexed;  // the row shows an element index with its arrows
    std::function<std::array<double, 3>(const Zelk&)> stored;
};

const ModelCase model_cases[] = {
    {1, {"constant nodal mass", "constant element stiffness", "constant element damping"}, {"kg", "N/m", "Ns/m"},
     {false, false, false}, [](const Zelk& z) { return std::array{z.conmass(0), z.constiff(0), z.condamp(0)}; }},
    {2, {"constant nodal mass", "base stiffness", "constant element damping"}, {"kg", "N/m", "Ns/m"},
     {false, false, false}, [](const Zelk& z) { return std::array{z.conmass(0), z.kbase(0), z.condamp(0)}; }},
    {3, {"constant nodal mass", "base stiffness", "proportionality factor"}, {"kg", "N/m", "s"},
     {false, false, false}, [](const Zelk& z) { return std::array{z.conmass(0), z.kbase(0), z.alpha(0)}; }},
    {4, {"nodal mass values", "element stiffness values", "proportionality factor"}, {"kg", "N/m", "s"},
     {true, true, false}, [](const Zelk& z) { return std::array{z.m(0), z.k(0), z.alpha(0)}; }},
    {5, {"nodal mass values", "element stiffnes values", "element damping values"}, {"kg", "N/m", "Ns/m"},
     {true, true, true}, [](const Zelk& z) { return std::array{z.m(0), z.k(0), z.c(0)}; }},
};

TEST_F(ZelkInputWindows, EachModelShowsItsValuesAndStoresTheEntries) {
    open_system_properties();
    const Zelk& z = s.z;
    const Handle radios[] = {z.h_prop1, z.h_prop2, z.h_prop3, z.h_prop4, z.h_prop5};
    double typed = 100;
    for (const ModelCase& c : model_cases) {
        SCOPED_TRACE(c.prop);
        click(radios[c.prop - 1]);
        EXPECT_EQ(z.prop(0), c.prop);
        for (int model = 1; model <= 5; ++model) EXPECT_EQ(checked(radios[model - 1]), model == c.prop);
        const Handle labels[] = {z.h_m_txt, z.h_k_txt, z.h_c_txt}, boxes[] = {z.h_m, z.h_k, z.h_c},
                     units[] = {z.h_m_unit, z.h_k_unit, z.h_c_unit}, indices[] = {z.h_m_idx, z.h_k_idx, z.h_c_idx},
                     nexts[] = {z.h_m_next, z.h_k_next, z.h_c_next};
        const std::array<double, 3> before = c.stored(z);
        for (int row = 0; row < 3; ++row) {
            EXPECT_EQ(shows(labels[row]), c.labels[row]);
            EXPECT_EQ(shows(units[row]), c.units[row]);
            EXPECT_EQ(shows(boxes[row]), platform::num2str(before[row]));  // the box shows what is stored
            EXPECT_EQ(visible(indices[row]), c.indexed[row]);
            EXPECT_EQ(visible(nexts[row]), c.indexed[row]);
            if (c.indexed[row]) {
                EXPECT_EQ(shows(indices[row]), std::string(1, "mkc"[row]) + "1");
            }
            // Per-element boxes move right to leave room for the index and "<".
            EXPECT_NEAR(widget(boxes[row])->geometry().x(), (c.indexed[row] ? 248 : 210) * 4.0 / 3, 1);
        }
        // Entries typed under this model are stored under it when the model is chosen again.
        const std::array<double, 3> entries{typed + 1, typed + 2, typed + 3};
        for (int row = 0; row < 3; ++row) type(boxes[row], platform::num2str(entries[row]));
        click(radios[c.prop - 1]);
        EXPECT_EQ(c.stored(z), entries);
        EXPECT_TRUE(error_windows().empty());
        typed += 100;
    }
}

// Choosing another model first stores what the model shown so far displays.
TEST_F(ZelkInputWindows, ChoosingAModelStoresTheEntriesOfTheModelShown) {
    open_system_properties();
    const Zelk& z = s.z;
    click(z.h_prop1);
    type(z.h_m, "1500");
    type(z.h_k, "2000000");
    type(z.h_c, "0");
    click(z.h_prop4);
    EXPECT_EQ(z.conmass(0), 1500);
    EXPECT_EQ(z.constiff(0), 2000000);
    EXPECT_EQ(z.condamp(0), 0);
    EXPECT_EQ(shows(z.h_m), "1000");  // m(1), built when the storeys were confirmed
    EXPECT_EQ(shows(z.h_c), "0.017");  // alpha
}

// Accepted and refused entries of the structure and damper boxes: each is stored by choosing
// the current model again, which checks every shown box.
struct EntryCase {
    const char* box;  // "m", "k", "c", "nodloc", "md", "kd", "cd", "numtmd"
    const char* typed;
    std::optional<double> stored;  // nullopt: refused with one error window
};

const EntryCase entry_cases[] = {
    {"m", "2500", 2500},  {"m", "0", {}},        {"m", "-5", {}},         {"m", "abc", {}},   {"m", "", {}},
    {"m", "1 2", {}},     {"m", "1e3", 1000},    {"k", "0", {}},          {"k", "3e6", 3e6},  {"c", "0", 0},
    {"c", "-1", {}},      {"c", "2,3", {}},      {"c", "12.5", 12.5},     {"nodloc", "7", 7}, {"nodloc", "0", {}},
    {"nodloc", "21", {}}, {"nodloc", "2.5", {}}, {"nodloc", "20", 20},    {"md", "0", {}},    {"md", "50", 50},
    {"kd", "0", {}},      {"kd", "800", 800},    {"cd", "0", 0},          {"cd", "-2", {}},   {"numtmd", "999", 999},
    {"numtmd", "1000", {}}, {"numtmd", "999.5", {}}, {"numtmd", "0.4", {}}, {"numtmd", "2.6", 3}, {"numtmd", "1 2", {}},
};

TEST_F(ZelkInputWindows, AcceptedAndRefusedEntries) {
    open_system_properties();
    Zelk& z = s.z;
    click(z.h_prop5);
    fit_dampers("1");
    click(z.h_prop5);
    const auto box_of = [&z](const std::string& name) -> std::pair<Handle, arma::mat*> {
        if (name == "m") return {z.h_m, &z.m};
        if (name == "k") return {z.h_k, &z.k};
        if (name == "c") return {z.h_c, &z.c};
        if (name == "nodloc") return {z.h_nodloc, &z.nodloc};
        if (name == "md") return {z.h_md, &z.md};
        if (name == "kd") return {z.h_kd, &z.kd};
        if (name == "cd") return {z.h_cd, &z.cd};
        return {z.h_numtmd, &z.numtmd};
    };
    for (const EntryCase& c : entry_cases) {
        SCOPED_TRACE(std::string(c.box) + " \"" + c.typed + "\"");
        const auto [box, stored] = box_of(c.box);
        const double before = (*stored)(0);
        type(box, c.typed);
        click(z.h_prop5);
        if (c.stored) {
            EXPECT_TRUE(error_windows().empty());
            EXPECT_EQ((*stored)(0), *c.stored);
        } else {
            EXPECT_EQ(error_windows().size(), 1u);
            EXPECT_EQ((*stored)(0), before);
            dismiss_errors();
        }
        // Back to one damper for the next case.
        type(z.h_numtmd, "1");
        click(z.h_prop5);
    }
}

// Failed checks open one error window, however many fail; the entries that pass are stored
// all the same.
TEST_F(ZelkInputWindows, FailedChecksOpenOneErrorWindow) {
    open_system_properties();
    Zelk& z = s.z;
    fit_dampers("2");
    type(z.h_m, "0");
    type(z.h_k, "5000000");
    type(z.h_c, "-1");
    type(z.h_nodloc, "30");
    type(z.h_kd, "70");
    click(only(system_properties), "DONE");
    EXPECT_EQ(error_windows().size(), 1u);
    EXPECT_EQ(z.kbase(0), 5000000);
    EXPECT_EQ(z.conmass(0), 1000);
    EXPECT_EQ(z.condamp(0), 10000);
    EXPECT_NEAR_TOL(z.nodloc, (arma::mat{{20, 20}}));
    EXPECT_NEAR_TOL(z.kd, (arma::mat{{70, 1}}));
    EXPECT_EQ(z.numtmd(0), 2);
    // DONE stays while an error window is pending; the user's text remains.
    EXPECT_EQ(windows_named(system_properties).size(), 1u);
    EXPECT_EQ(shows(z.h_m), "0");
    // Dismissing one error window is enough for the next DONE with valid entries.
    click(error_windows().front(), "BACK");
    type(z.h_m, "900");
    type(z.h_c, "0");
    type(z.h_nodloc, "19");
    click(only(system_properties), "DONE");
    EXPECT_EQ(windows_named(analysis_type).size(), 1u);
    EXPECT_EQ(z.conmass(0), 900);
    EXPECT_NEAR_TOL(z.nodloc, (arma::mat{{19, 20}}));
}

// "<" and ">" of every indexed row at both bounds: the shown entry is stored before the index
// moves, and at a bound only stored.
struct ArrowCase {
    const char* row;
    std::function<Handle(const Zelk&, int)> control;  // 0 box, 1 index label, 2 "<", 3 ">"
    std::function<const arma::mat&(const Zelk&)> values;
    std::function<double(const Zelk&)> index;
    const char* letters;
};

const ArrowCase arrow_cases[] = {
    {"m", [](const Zelk& z, int i) { return std::array{z.h_m, z.h_m_idx, z.h_m_prev, z.h_m_next}[i]; },
     [](const Zelk& z) -> const arma::mat& { return z.m; }, [](const Zelk& z) { return z.i_m; }, "m"},
    {"k", [](const Zelk& z, int i) { return std::array{z.h_k, z.h_k_idx, z.h_k_prev, z.h_k_next}[i]; },
     [](const Zelk& z) -> const arma::mat& { return z.k; }, [](const Zelk& z) { return z.i_k; }, "k"},
    {"c", [](const Zelk& z, int i) { return std::array{z.h_c, z.h_c_idx, z.h_c_prev, z.h_c_next}[i]; },
     [](const Zelk& z) -> const arma::mat& { return z.c; }, [](const Zelk& z) { return z.i_c; }, "c"},
    {"nodloc",
     [](const Zelk& z, int i) { return std::array{z.h_nodloc, z.h_nodloc_idx, z.h_nodloc_prev, z.h_nodloc_next}[i]; },
     [](const Zelk& z) -> const arma::mat& { return z.nodloc; }, [](const Zelk& z) { return z.i_nodloc; }, "n"},
    {"md", [](const Zelk& z, int i) { return std::array{z.h_md, z.h_md_idx, z.h_md_prev, z.h_md_next}[i]; },
     [](const Zelk& z) -> const arma::mat& { return z.md; }, [](const Zelk& z) { return z.i_md; }, "md"},
    {"kd", [](const Zelk& z, int i) { return std::array{z.h_kd, z.h_kd_idx, z.h_kd_prev, z.h_kd_next}[i]; },
     [](const Zelk& z) -> const arma::mat& { return z.kd; }, [](const Zelk& z) { return z.i_kd; }, "kd"},
    {"cd", [](const Zelk& z, int i) { return std::array{z.h_cd, z.h_cd_idx, z.h_cd_prev, z.h_cd_next}[i]; },
     [](const Zelk& z) -> const arma::mat& { return z.cd; }, [](const Zelk& z) { return z.i_cd; }, "cd"},
};

void ZelkInputWindows::step_through_row(const ArrowCase& c) {
    SCOPED_TRACE(c.row);
    Zelk& z = s.z;
    const Handle box = c.control(z, 0), idx = c.control(z, 1), prev = c.control(z, 2), next = c.control(z, 3);
    const auto label = [&](int i) { return std::string(c.letters) + std::to_string(i); };
    ASSERT_EQ(c.index(z), 1);
    EXPECT_EQ(shows(idx), label(1));
    // At the lower bound "<" stores the entry and stays.
    type(box, "2");
    click(prev);
    EXPECT_EQ(c.index(z), 1);
    EXPECT_EQ(c.values(z)(0), 2);
    // Up through the row, each entry stored before the step.
    type(box, "1");
    click(next);
    type(box, "3");
    click(next);
    EXPECT_EQ(c.index(z), 3);
    EXPECT_EQ(shows(idx), label(3));
    // At the upper bound ">" stores the entry and stays.
    type(box, "2");
    click(next);
    EXPECT_EQ(c.index(z), 3);
    EXPECT_NEAR_TOL(c.values(z), (arma::mat{{1, 3, 2}}));
    // Back down: the box shows the stored entry of the new index.
    click(prev);
    EXPECT_EQ(shows(idx), label(2));
    EXPECT_EQ(shows(box), "3");
    // A refused entry keeps the index where it is.
    type(box, "x");
    click(next);
    EXPECT_EQ(c.index(z), 2);
    EXPECT_EQ(error_windows().size(), 1u);
    dismiss_errors();
    type(box, "3");
    click(prev);
    EXPECT_EQ(c.index(z), 1);
    EXPECT_TRUE(error_windows().empty());
}

// Three storeys and three dampers: every row has three entries.
TEST_F(ZelkInputWindows, ArrowsStepThroughEveryRowWithinItsBounds) {
    open_system_properties("3");
    Zelk& z = s.z;
    click(z.h_prop5);
    fit_dampers("3");
    click(z.h_prop5);  // stores the number of dampers
    for (const ArrowCase& c : arrow_cases) step_through_row(c);
    // Every build of the window starts the indices at 1 again.
    click(z.h_m_next);
    open_analysis_type();
    click(only(analysis_type), "BACK");
    EXPECT_EQ(z.i_m, 1);
    EXPECT_EQ(shows(z.h_m_idx), "m1");
}

// The indexed rows of the loading and control windows, by the controls a user sees: box, index
// label, "<" and ">".
ArrowCase indexed_row(const char* row, std::array<double Zelk::*, 4> controls, arma::mat Zelk::*values,
                      double Zelk::*index, const char* letters) {
    return {row, [controls](const Zelk& z, int i) { return z.*controls[static_cast<std::size_t>(i)]; },
            [values](const Zelk& z) -> const arma::mat& { return z.*values; },
            [index](const Zelk& z) { return z.*index; }, letters};
}

// Three storeys and three harmonic components, single forces, force pairs, modes and weighted
// elements: every row has three entries, and each pair of arrows steps its own row.
TEST_F(ZelkInputWindows, ArrowsOfTheLoadingAndControlWindowsStepTheirOwnRows) {
    Zelk& z = s.z;
    open_loading("3");
    click(z.h_periodic);
    type(z.h_num, "3");
    for (const ArrowCase& c :
         {indexed_row("pmax", {&Zelk::h_pmax, &Zelk::h_pmax_idx, &Zelk::h_pmax_prev, &Zelk::h_pmax_next}, &Zelk::pmax,
                      &Zelk::i_pmax, "L"),
          indexed_row("Tf", {&Zelk::h_Tf, &Zelk::h_Tf_idx, &Zelk::h_Tf_prev, &Zelk::h_Tf_next}, &Zelk::Tf, &Zelk::i_Tf,
                      "L"),
          indexed_row("phase", {&Zelk::h_phase, &Zelk::h_phase_idx, &Zelk::h_phase_prev, &Zelk::h_phase_next},
                      &Zelk::phase, &Zelk::i_phase, "L")})
        step_through_row(c);

    click(only(loading), "DONE");
    ASSERT_EQ(windows_named(control_options).size(), 1u);
    switch_control_on();
    click(z.h_singl);
    type(z.h_numsingle, "3");
    type(z.h_selfeq, "3");
    const std::array weights{&Zelk::h_weight, &Zelk::h_weight_idx, &Zelk::h_weight_prev, &Zelk::h_weight_next};
    for (const ArrowCase& c :
         {indexed_row("Esingle", {&Zelk::h_Esingle, &Zelk::h_Esingle_idx, &Zelk::h_Esingle_prev, &Zelk::h_Esingle_next},
                      &Zelk::Esingle, &Zelk::i_Esingle, "n"),
          indexed_row("wsingle", {&Zelk::h_wsingle, &Zelk::h_wsingle_idx, &Zelk::h_wsingle_prev, &Zelk::h_wsingle_next},
                      &Zelk::wsingle, &Zelk::i_wsingle, "w"),
          indexed_row("weq", {&Zelk::h_weq, &Zelk::h_weq_idx, &Zelk::h_weq_prev, &Zelk::h_weq_next}, &Zelk::weq,
                      &Zelk::i_weq, "w"),
          indexed_row("wmod", weights, &Zelk::wmod, &Zelk::i_wmod, "w")})
        step_through_row(c);
    // The nodes and the weights of the single forces each keep their own index.
    EXPECT_EQ(z.i_Esingle, 1);
    EXPECT_EQ(z.i_wsingle, 1);
    click(z.h_wsingle_next);
    EXPECT_EQ(z.i_wsingle, 2);
    EXPECT_EQ(z.i_Esingle, 1);
    EXPECT_EQ(shows(z.h_Esingle_idx), "n1");

    click(z.h_defweight1);
    for (const ArrowCase& c :
         {indexed_row("eldefm", {&Zelk::h_eldefm, &Zelk::h_eldefm_idx, &Zelk::h_eldefm_prev, &Zelk::h_eldefm_next},
                      &Zelk::eldefm, &Zelk::i_eldefm, "e"),
          indexed_row("weight", weights, &Zelk::weight, &Zelk::i_weight, "w")})
        step_through_row(c);
}

// Switching the control force system off hides every option of the window, whatever was shown:
// only the panels, the title, the bottom bar and the switch with its caption stay.
TEST_F(ZelkInputWindows, ControlOffHidesEveryOption) {
    open_control();
    Zelk& z = s.z;
    const Handle window = only(control_options);
    switch_control_on();
    click(z.h_singl);
    click(z.h_control);
    std::vector<Handle> shown;
    for (Handle h : g.allchild(window)) {
        const std::string caption = g.get_text(h, "String");
        const bool stays = g.get_text(h, "Style") == "frame" || h == z.h_control || caption == "BACK" ||
                           caption == "QUIT" || caption == "DONE" || caption == "Select CONTROL Options:" ||
                           caption == "CONTROL FORCE SYSTEM";
        if (!stays && visible(h)) shown.push_back(h);
    }
    std::string named;
    for (Handle h : shown) named += " " + platform::num2str(h) + " \"" + g.get_text(h, "String") + "\"";
    EXPECT_TRUE(shown.empty()) << "still shown:" << named;
    // Each kind of option was shown before, so hiding is what is checked.
    click(z.h_control);
    for (Handle h : {z.h_Esingle_next, z.h_Eselfeq_prev, z.h_Eselfeq2, z.h_weight_next, z.h_maxF_unit})
        EXPECT_TRUE(visible(h)) << h;
}

TEST_F(ZelkInputWindows, RaisingAndLoweringTheNumberOfDampers) {
    open_system_properties();
    Zelk& z = s.z;
    fit_dampers("1");
    type(z.h_md, "5");
    type(z.h_nodloc, "12");
    click(z.h_md_next);
    EXPECT_NEAR_TOL(z.md, one(5));

    // Raised to 3: the new dampers hang at the top storey with unit values.
    type(z.h_numtmd, "3");
    click(z.h_md_next);
    EXPECT_EQ(z.numtmd(0), 3);
    EXPECT_NEAR_TOL(z.nodloc, (arma::mat{{12, 20, 20}}));
    EXPECT_NEAR_TOL(z.md, (arma::mat{{5, 1, 1}}));
    EXPECT_NEAR_TOL(z.kd, (arma::mat{{1, 1, 1}}));
    EXPECT_NEAR_TOL(z.cd, (arma::mat{{1, 1, 1}}));
    EXPECT_EQ(z.i_md, 2);
    click(z.h_md_next);
    EXPECT_EQ(shows(z.h_md_idx), "md3");

    // Lowered to 1 while the third damper's mass is shown: the rows are cut, the index moves
    // back to the last damper and the typed mass is dropped.
    type(z.h_numtmd, "1");
    type(z.h_md, "9");
    click(z.h_md_prev);
    EXPECT_NEAR_TOL(z.nodloc, one(12));
    EXPECT_NEAR_TOL(z.md, one(5));
    EXPECT_NEAR_TOL(z.kd, one(1));
    EXPECT_NEAR_TOL(z.cd, one(1));
    EXPECT_EQ(z.i_md, 1);
    EXPECT_EQ(shows(z.h_md_idx), "md1");
    EXPECT_EQ(shows(z.h_md), "5");
    EXPECT_TRUE(error_windows().empty());
}

// The damper check box stores nothing; with dampers off their boxes are never read.
TEST_F(ZelkInputWindows, DamperBoxesCountOnlyWhileDampersAreFitted) {
    open_system_properties();
    Zelk& z = s.z;
    fit_dampers("4");
    type(z.h_md, "bad");
    click(z.h_tmdamp);  // off: the display is refreshed, nothing is stored
    EXPECT_EQ(z.tmdamp(0), 0);
    EXPECT_EQ(z.numtmd(0), 1);
    EXPECT_FALSE(visible(z.h_md));
    click(z.h_tmdamp);  // on again: the box shows the stored values, the count keeps its text
    EXPECT_EQ(shows(z.h_md), "1");
    EXPECT_EQ(shows(z.h_numtmd), "4");
    type(z.h_md, "bad");
    click(z.h_tmdamp);
    open_analysis_type();
    EXPECT_TRUE(error_windows().empty());
    EXPECT_EQ(z.numtmd(0), 1);
}

// The number of modes never exceeds the degrees of freedom: switching the dampers off lowers it.
TEST_F(ZelkInputWindows, SwitchingDampersOffLowersTheNumberOfModes) {
    open_system_properties("30");
    Zelk& z = s.z;
    fit_dampers("5");
    open_analysis_type();
    EXPECT_EQ(shows(z.h_num_txt), "Specify Number of MODES [35 max.]:");
    type(z.h_num, "33");
    click(only(analysis_type), "BACK");
    EXPECT_EQ(z.nummode(0), 33);
    click(z.h_tmdamp);
    open_analysis_type();
    EXPECT_EQ(z.nummode(0), 30);
    EXPECT_EQ(shows(z.h_num), "30");
    EXPECT_EQ(shows(z.h_num_txt), "Specify Number of MODES [30 max.]:");
}

// --- analysis type ------------------------------------------------------------------------

TEST_F(ZelkInputWindows, AnalysisTypeWindowAsLaidOut) {
    open_system_properties();
    open_analysis_type();
    const Handle w = only(analysis_type);
    const Zelk& z = s.z;
    EXPECT_EQ(renderer.window(w)->windowTitle().toStdString(), analysis_type);
    EXPECT_EQ(g.allchild(w).size(), 16u);
    EXPECT_EQ(shows(z.h_num_txt), "Specify Number of MODES [20 max.]:");
    EXPECT_EQ(shows(z.h_num), "4");
    EXPECT_TRUE(checked(z.h_typ1));
    EXPECT_TRUE(checked(z.h_typ2));
    EXPECT_FALSE(checked(z.h_modal0));
    EXPECT_TRUE(checked(z.h_modal1));
    for (Handle h : {z.h_modal0, z.h_modal0_txt, z.h_modal1, z.h_modal1_txt, z.h_num, z.h_num_txt})
        EXPECT_TRUE(visible(h));
    const QRect r = widget(z.h_num)->geometry();
    EXPECT_NEAR(r.x(), 260 * 4.0 / 3, 1);
    EXPECT_NEAR(r.y() + r.height(), 438 - 122 * 4.0 / 3, 1);
    platform::graphics::write_snapshots(renderer, ZELK_SNAPSHOT_DIR, "zelk_analysis_type");
}

// Each switch of the window, in a sequence a user might click, with what is stored and shown
// after it.
struct SwitchStep {
    const char* what;
    std::function<Handle(const Zelk&)> control;
    double typ1, typ2, modal;
    bool modal0_shown, modal1_shown, modes_shown;
};

const SwitchStep switch_steps[] = {
    {"conventional", [](const Zelk& z) { return z.h_modal0; }, 1, 1, 0, true, true, true},
    {"modal", [](const Zelk& z) { return z.h_modal1; }, 1, 1, 1, true, true, true},
    // Without the eigenvalue analysis the formulation can only be conventional.
    {"eigenvalue off", [](const Zelk& z) { return z.h_typ1; }, 0, 1, 0, true, false, false},
    {"eigenvalue on again", [](const Zelk& z) { return z.h_typ1; }, 1, 1, 0, true, true, true},
    {"modal again", [](const Zelk& z) { return z.h_modal1; }, 1, 1, 1, true, true, true},
    {"time history off", [](const Zelk& z) { return z.h_typ2; }, 1, 0, 1, false, false, true},
    {"eigenvalue off too", [](const Zelk& z) { return z.h_typ1; }, 0, 0, 0, false, false, false},
    {"time history on", [](const Zelk& z) { return z.h_typ2; }, 0, 1, 0, true, false, false},
};

TEST_F(ZelkInputWindows, AnalysisSwitchesHideAndForce) {
    open_system_properties();
    open_analysis_type();
    const Zelk& z = s.z;
    for (const SwitchStep& step : switch_steps) {
        SCOPED_TRACE(step.what);
        click(step.control(z));
        EXPECT_EQ(z.typ1(0), step.typ1);
        EXPECT_EQ(z.typ2(0), step.typ2);
        EXPECT_EQ(z.modal(0), step.modal);
        EXPECT_EQ(checked(z.h_modal0), step.modal == 0);
        EXPECT_EQ(checked(z.h_modal1), step.modal == 1);
        EXPECT_EQ(visible(z.h_modal0), step.modal0_shown);
        EXPECT_EQ(visible(z.h_modal0_txt), step.modal0_shown);
        EXPECT_EQ(visible(z.h_modal1), step.modal1_shown);
        EXPECT_EQ(visible(z.h_modal1_txt), step.modal1_shown);
        EXPECT_EQ(visible(z.h_num), step.modes_shown);
        EXPECT_EQ(visible(z.h_num_txt), step.modes_shown);
        EXPECT_TRUE(error_windows().empty());  // switches store no entry
    }
}

// The number of modes with 20 storeys, with and without 2 dampers; BACK stores it as DONE does.
TEST_F(ZelkInputWindows, AcceptedAndRefusedNumbersOfModes) {
    const struct {
        bool dampers;
        const char* typed;
        std::optional<double> stored;
    } cases[] = {
        {true, "22", 22},   {true, "23", {}},    {true, "1", 1},      {false, "21", {}}, {false, "20", 20},
        {false, "0.4", {}}, {false, "3.6", 4},   {false, "0", {}},    {false, "abc", {}}, {false, "", {}},
        {false, "2 3", {}}, {false, "-1", {}},   {true, "21.5", 22},  {true, "22.5", {}},
    };
    open_system_properties();
    Zelk& z = s.z;
    fit_dampers("2");
    click(z.h_tmdamp);  // dampers off, two of them kept
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.dampers ? "with dampers, " : "without dampers, ") + "\"" + c.typed + "\"");
        if (c.dampers != (z.tmdamp(0) == 1)) click(z.h_tmdamp);
        open_analysis_type();
        const double before = z.nummode(0);
        type(z.h_num, c.typed);
        click(only(analysis_type), "BACK");
        if (c.stored) {
            EXPECT_EQ(z.nummode(0), *c.stored);
            ASSERT_EQ(windows_named(system_properties).size(), 1u);
        } else {
            EXPECT_EQ(z.nummode(0), before);
            EXPECT_EQ(error_windows().size(), 1u);
            dismiss_errors();
            // The window stays with the user's text; a valid number lets it go.
            EXPECT_EQ(shows(z.h_num), c.typed);
            type(z.h_num, "1");
            click(only(analysis_type), "BACK");
            ASSERT_EQ(windows_named(system_properties).size(), 1u);
        }
    }
}

TEST_F(ZelkInputWindows, NoAnalysisSelectedIsRefusedByDoneAndBack) {
    open_system_properties();
    open_analysis_type();
    const Zelk& z = s.z;
    click(z.h_typ1);
    click(z.h_typ2);
    for (const char* button : {"DONE", "BACK"}) {
        SCOPED_TRACE(button);
        click(only(analysis_type), button);
        EXPECT_EQ(error_windows().size(), 1u);
        EXPECT_EQ(windows_named(analysis_type).size(), 1u);
        dismiss_errors();
    }
}

// The number box is read while it is hidden: bad text left in it still holds the window.
TEST_F(ZelkInputWindows, HiddenNumberBoxWithBadTextStillFailsDone) {
    open_system_properties();
    open_analysis_type();
    const Zelk& z = s.z;
    type(z.h_num, "many");
    click(z.h_typ1);
    ASSERT_FALSE(visible(z.h_num));
    click(only(analysis_type), "DONE");
    EXPECT_EQ(error_windows().size(), 1u);
    EXPECT_EQ(windows_named(analysis_type).size(), 1u);
    EXPECT_EQ(z.nummode(0), 4);
}

// With a time history analysis DONE goes on to the loading window.
TEST_F(ZelkInputWindows, TimeHistoryAnalysisLeadsToTheLoadingWindow) {
    open_loading();
    EXPECT_TRUE(windows_named(analysis_type).empty());
    EXPECT_TRUE(renderer.error_boxes().empty());
}

// --- loading ------------------------------------------------------------------------------

TEST_F(ZelkInputWindows, LoadingWindowAsLaidOut) {
    open_loading();
    const Handle w = only(loading);
    QWidget* window = renderer.window(w);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle().toStdString(), loading);
    EXPECT_EQ(g.allchild(w).size(), 42u);

    // An earthquake load by default: record 4 selected and shown as the list's first row.
    const Zelk& z = s.z;
    EXPECT_TRUE(checked(z.h_quake));
    EXPECT_FALSE(checked(z.h_periodic));
    EXPECT_FALSE(checked(z.h_freevib));
    EXPECT_TRUE(visible(z.h_Earthquake));
    EXPECT_EQ(g.get_number(z.h_Earthquake, "Value"), 5);
    EXPECT_EQ(g.get_number(z.h_Earthquake, "ListboxTop"), 5);
    auto* records = qobject_cast<QListWidget*>(widget(z.h_Earthquake));
    ASSERT_NE(records, nullptr);
    EXPECT_EQ(records->count(), 22);
    ASSERT_EQ(records->selectedItems().size(), 1);
    EXPECT_EQ(records->row(records->selectedItems().front()), 4);
    EXPECT_EQ(records->row(records->itemAt(2, 2)), 4);
    EXPECT_EQ(shows(z.h_scale_txt), "scale factor for earthquake");
    EXPECT_EQ(shows(z.h_scale), "1");
    for (Handle h : {z.h_pmax, z.h_Tf_next, z.h_phase_idx, z.h_num, z.h_num_txt, z.h_lddistr1, z.h_nod_con})
        EXPECT_FALSE(visible(h)) << h;

    const struct {
        Handle h;
        std::array<double, 4> points;
    } placed[] = {{z.h_Earthquake, {70, 319, 309, 62}}, {z.h_scale, {248, 299, 50, 15}},
                  {z.h_freevib, {40, 105, 17.25, 13.5}}, {z.h_pmax_next, {320.5, 232, 12, 14.25}},
                  {control(w, "pushbutton", "BACK"), {160, 30, 100, 25}}};
    for (const auto& p : placed) expect_placed(p.h, p.points, 627);
    platform::graphics::write_snapshots(renderer, ZELK_SNAPSHOT_DIR, "zelk_loading");
}

// The check boxes show and hide the rows of their load; the distribution radio buttons move
// the node box of the concentrated force in and out.
TEST_F(ZelkInputWindows, LoadSwitchesHideAndShowTheirRows) {
    open_loading();
    Zelk& z = s.z;
    const auto harmonic = [&z] {
        return std::vector<Handle>{z.h_lddistr1_txt, z.h_lddistr2, z.h_pmax_txt, z.h_pmax, z.h_Tf, z.h_phase,
                                   z.h_pmax_idx, z.h_Tf_prev, z.h_phase_next, z.h_phase_unit, z.h_num, z.h_num_txt};
    };
    click(z.h_periodic);
    EXPECT_EQ(z.periodic(0), 1);
    for (Handle h : harmonic()) EXPECT_TRUE(visible(h)) << h;
    EXPECT_EQ(shows(z.h_num), "2");
    EXPECT_EQ(shows(z.h_pmax), "1000");
    EXPECT_EQ(shows(z.h_Tf), "1");
    EXPECT_EQ(shows(z.h_phase), "0");
    EXPECT_EQ(shows(z.h_Tf_idx), "L1");
    platform::graphics::write_snapshots(renderer, ZELK_SNAPSHOT_DIR, "zelk_loading_harmonic");

    const struct {
        Handle radio;
        int lddistr;
        bool node_box;
        const char* caption;
        double caption_width;
    } distributions[] = {{z.h_lddistr1, 1, false, "one concentrated nodal force", 292},
                         {z.h_lddistr3, 3, true, "one concentrated nodal force on node", 233},
                         {z.h_lddistr2, 2, false, "one concentrated nodal force", 292}};
    // The default is the concentrated force.
    EXPECT_TRUE(checked(z.h_lddistr3));
    EXPECT_TRUE(visible(z.h_nod_con));
    for (const auto& d : distributions) {
        SCOPED_TRACE(d.lddistr);
        click(d.radio);
        EXPECT_EQ(z.lddistr(0), d.lddistr);
        const Handle radios[] = {z.h_lddistr1, z.h_lddistr2, z.h_lddistr3};
        for (int i = 1; i <= 3; ++i) EXPECT_EQ(checked(radios[i - 1]), i == d.lddistr);
        EXPECT_EQ(visible(z.h_nod_con), d.node_box);
        EXPECT_EQ(shows(z.h_lddistr3_txt), d.caption);
        expect_placed(z.h_lddistr3_txt, {87, 132, d.caption_width, 13.5}, 627);
    }

    click(z.h_quake);
    EXPECT_EQ(z.quake(0), 0);
    for (Handle h : {z.h_Earthquake, z.h_scale, z.h_scale_txt}) EXPECT_FALSE(visible(h));
    click(z.h_periodic);
    for (Handle h : harmonic()) EXPECT_FALSE(visible(h)) << h;
    click(z.h_freevib);
    EXPECT_EQ(z.freevib(0), 1);
    click(z.h_quake);
    for (Handle h : {z.h_Earthquake, z.h_scale, z.h_scale_txt}) EXPECT_TRUE(visible(h));
}

// What each box of the loading window accepts, stored by the "<" of the first amplitude,
// which stores without moving.
enum class Outcome { stored, refused, ignored };

struct BoxCase {
    const char* box;
    std::function<Handle(const Zelk&)> edit;
    const char* typed;
    Outcome outcome;
    std::function<double(const Zelk&)> stored;
    double expected;  // the value stored when the entry is accepted
};

const BoxCase loading_cases[] = {
    {"scale", [](const Zelk& z) { return z.h_scale; }, "2.5", Outcome::stored, [](const Zelk& z) { return z.scale(0); }, 2.5},
    {"scale", [](const Zelk& z) { return z.h_scale; }, "-3", Outcome::stored, [](const Zelk& z) { return z.scale(0); }, -3},
    {"scale", [](const Zelk& z) { return z.h_scale; }, "abc", Outcome::refused, [](const Zelk& z) { return z.scale(0); }, 0},
    {"scale", [](const Zelk& z) { return z.h_scale; }, "1 2", Outcome::refused, [](const Zelk& z) { return z.scale(0); }, 0},
    {"scale", [](const Zelk& z) { return z.h_scale; }, "", Outcome::refused, [](const Zelk& z) { return z.scale(0); }, 0},
    {"numfreq", [](const Zelk& z) { return z.h_num; }, "0", Outcome::refused, [](const Zelk& z) { return z.numfreq(0); }, 0},
    {"numfreq", [](const Zelk& z) { return z.h_num; }, "1000", Outcome::refused, [](const Zelk& z) { return z.numfreq(0); }, 0},
    {"numfreq", [](const Zelk& z) { return z.h_num; }, "two", Outcome::refused, [](const Zelk& z) { return z.numfreq(0); }, 0},
    {"numfreq", [](const Zelk& z) { return z.h_num; }, "2.6", Outcome::stored, [](const Zelk& z) { return z.numfreq(0); }, 3},
    {"pmax", [](const Zelk& z) { return z.h_pmax; }, "-250", Outcome::stored, [](const Zelk& z) { return z.pmax(0); }, -250},
    {"pmax", [](const Zelk& z) { return z.h_pmax; }, "0", Outcome::stored, [](const Zelk& z) { return z.pmax(0); }, 0},
    {"pmax", [](const Zelk& z) { return z.h_pmax; }, "x", Outcome::refused, [](const Zelk& z) { return z.pmax(0); }, 0},
    {"pmax", [](const Zelk& z) { return z.h_pmax; }, "5,6", Outcome::refused, [](const Zelk& z) { return z.pmax(0); }, 0},
    {"Tf", [](const Zelk& z) { return z.h_Tf; }, "0", Outcome::refused, [](const Zelk& z) { return z.Tf(0); }, 0},
    {"Tf", [](const Zelk& z) { return z.h_Tf; }, "-1", Outcome::refused, [](const Zelk& z) { return z.Tf(0); }, 0},
    {"Tf", [](const Zelk& z) { return z.h_Tf; }, "0.5", Outcome::stored, [](const Zelk& z) { return z.Tf(0); }, 0.5},
    {"phase", [](const Zelk& z) { return z.h_phase; }, "6.283185307179586", Outcome::refused, [](const Zelk& z) { return z.phase(0); }, 0},
    {"phase", [](const Zelk& z) { return z.h_phase; }, "-6.283185307179586", Outcome::refused, [](const Zelk& z) { return z.phase(0); }, 0},
    {"phase", [](const Zelk& z) { return z.h_phase; }, "6.28", Outcome::stored, [](const Zelk& z) { return z.phase(0); }, 6.28},
    {"phase", [](const Zelk& z) { return z.h_phase; }, "-6.28", Outcome::stored, [](const Zelk& z) { return z.phase(0); }, -6.28},
    {"nod_con", [](const Zelk& z) { return z.h_nod_con; }, "21", Outcome::refused, [](const Zelk& z) { return z.nod_con(0); }, 0},
    {"nod_con", [](const Zelk& z) { return z.h_nod_con; }, "0", Outcome::refused, [](const Zelk& z) { return z.nod_con(0); }, 0},
    {"nod_con", [](const Zelk& z) { return z.h_nod_con; }, "3.4", Outcome::stored, [](const Zelk& z) { return z.nod_con(0); }, 3},
    {"nod_con", [](const Zelk& z) { return z.h_nod_con; }, "3.5", Outcome::stored, [](const Zelk& z) { return z.nod_con(0); }, 4},
    {"nod_con", [](const Zelk& z) { return z.h_nod_con; }, "20", Outcome::stored, [](const Zelk& z) { return z.nod_con(0); }, 20},
};

TEST_F(ZelkInputWindows, LoadingAcceptedAndRefusedEntries) {
    open_loading();
    Zelk& z = s.z;
    click(z.h_periodic);
    for (const BoxCase& c : loading_cases) {
        SCOPED_TRACE(std::string(c.box) + " \"" + c.typed + "\"");
        const double before = c.stored(z);
        type(c.edit(z), c.typed);
        click(z.h_pmax_prev);
        if (c.outcome == Outcome::stored) {
            EXPECT_TRUE(error_windows().empty());
            EXPECT_EQ(c.stored(z), c.expected);
        } else {
            EXPECT_EQ(error_windows().size(), 1u);
            EXPECT_EQ(c.stored(z), before);
            dismiss_errors();
            type(c.edit(z), platform::num2str(before));
        }
    }
}

// The heading row of the record list names no record.
TEST_F(ZelkInputWindows, EarthquakeHeadingRowIsRefused) {
    open_loading();
    const Zelk& z = s.z;
    click_row(z.h_Earthquake, 1);
    click(only(loading), "DONE");
    EXPECT_EQ(error_windows().size(), 1u);
    EXPECT_EQ(z.Earthquake(0), 4);
    EXPECT_EQ(windows_named(loading).size(), 1u);
    dismiss_errors();
    click_row(z.h_Earthquake, 8);
    click(only(loading), "DONE");
    EXPECT_EQ(z.Earthquake(0), 7);
    EXPECT_EQ(windows_named(control_options).size(), 1u);
}

// Raising the number of components appends silent ones; lowering it cuts the rows and moves an
// index beyond them to the last component, dropping the text shown for it.
TEST_F(ZelkInputWindows, RaisingAndLoweringTheNumberOfComponents) {
    open_loading();
    Zelk& z = s.z;
    click(z.h_periodic);
    type(z.h_num, "5");
    click(z.h_Tf_next);
    EXPECT_EQ(z.numfreq(0), 5);
    EXPECT_NEAR_TOL(z.pmax, (arma::mat{{1000, 1000, 0, 0, 0}}));
    EXPECT_NEAR_TOL(z.Tf, (arma::mat{{1, 2, 1, 1, 1}}));
    EXPECT_NEAR_TOL(z.phase, (arma::mat{{0, 0, 0, 0, 0}}));
    EXPECT_EQ(z.i_Tf, 2);
    EXPECT_EQ(shows(z.h_Tf), "2");

    for (int i = 0; i < 5; ++i) click(z.h_pmax_next);
    EXPECT_EQ(z.i_pmax, 5);
    EXPECT_EQ(shows(z.h_pmax_idx), "L5");
    type(z.h_pmax, "77");
    type(z.h_num, "3");
    click(z.h_phase_next);
    EXPECT_EQ(z.numfreq(0), 3);
    EXPECT_NEAR_TOL(z.pmax, (arma::mat{{1000, 1000, 0}}));
    EXPECT_EQ(z.Tf.n_elem, 3u);
    EXPECT_EQ(z.phase.n_elem, 3u);
    EXPECT_EQ(z.i_pmax, 3);
    EXPECT_EQ(shows(z.h_pmax_idx), "L3");
    EXPECT_EQ(shows(z.h_pmax), "0");

    // ">" on the last component stores what is shown and stays.
    type(z.h_pmax, "5");
    click(z.h_pmax_next);
    EXPECT_EQ(z.i_pmax, 3);
    EXPECT_NEAR_TOL(z.pmax, (arma::mat{{1000, 1000, 5}}));
    // A refused period keeps every index where it is.
    type(z.h_Tf, "0");
    click(z.h_pmax_prev);
    EXPECT_EQ(z.i_pmax, 3);
    EXPECT_EQ(error_windows().size(), 1u);
}

// Failed checks open one error window; what passes is stored all the same, and DONE stays.
TEST_F(ZelkInputWindows, FailedLoadChecksOpenOneErrorWindow) {
    open_loading();
    Zelk& z = s.z;
    click(z.h_periodic);
    click_row(z.h_Earthquake, 1);
    type(z.h_scale, "x");
    type(z.h_num, "4");
    type(z.h_pmax, "12");
    type(z.h_Tf, "0");
    type(z.h_phase, "7");
    click(only(loading), "DONE");
    EXPECT_EQ(error_windows().size(), 1u);
    EXPECT_EQ(windows_named(loading).size(), 1u);
    EXPECT_EQ(z.numfreq(0), 4);
    EXPECT_EQ(z.pmax(0), 12);
    EXPECT_EQ(z.Tf(0), 1);
    EXPECT_EQ(z.phase(0), 0);
    EXPECT_EQ(z.scale(0), 1);
    EXPECT_EQ(z.Earthquake(0), 4);
}

TEST_F(ZelkInputWindows, NoLoadSelectedIsRefused) {
    open_loading();
    click(s.z.h_quake);
    for (const char* button : {"DONE", "BACK"}) {
        SCOPED_TRACE(button);
        click(only(loading), button);
        EXPECT_EQ(error_windows().size(), 1u);
        EXPECT_EQ(windows_named(loading).size(), 1u);
        dismiss_errors();
    }
    click(s.z.h_freevib);
    click(only(loading), "DONE");
    EXPECT_EQ(windows_named(control_options).size(), 1u);
}

// --- control ------------------------------------------------------------------------------

TEST_F(ZelkInputWindows, ControlWindowAsLaidOut) {
    open_control();
    const Handle w = only(control_options);
    QWidget* window = renderer.window(w);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle().toStdString(), control_options);
    EXPECT_EQ(g.allchild(w).size(), 60u);

    // Control is off by default: its check box and caption only.
    Zelk& z = s.z;
    EXPECT_FALSE(checked(z.h_control));
    EXPECT_TRUE(visible(z.h_control));
    for (Handle h : {z.h_riccati, z.h_finite_txt, z.h_maxF, z.h_singl, z.h_equ_txt, z.h_selfeq, z.h_defweight0,
                     z.h_weight, z.h_wscale, z.h_Eselfeq1, z.h_weq_next, z.h_large_txt})
        EXPECT_FALSE(visible(h)) << h;
    platform::graphics::write_snapshots(renderer, ZELK_SNAPSHOT_DIR, "zelk_control_off");

    // Switched on: Riccati design, force pairs with their first pair, modal weights.
    click(z.h_control);
    EXPECT_EQ(z.control(0), 1);
    EXPECT_TRUE(checked(z.h_riccati));
    EXPECT_FALSE(checked(z.h_finite));
    EXPECT_EQ(shows(z.h_maxF), "10000");
    EXPECT_FALSE(checked(z.h_singl));
    EXPECT_EQ(shows(z.h_singl_txt), "single (global) control forces");
    EXPECT_TRUE(checked(z.h_equ));
    EXPECT_EQ(shows(z.h_equ_txt), "self equilibrating force pairs, number:");
    EXPECT_EQ(shows(z.h_selfeq), "3");
    EXPECT_EQ(shows(z.h_Eselfeq1), "20");
    EXPECT_EQ(shows(z.h_Eselfeq2), "19");
    EXPECT_EQ(shows(z.h_Eselfeq_idx), "n1");
    EXPECT_EQ(shows(z.h_weq), "1");
    EXPECT_TRUE(checked(z.h_defweight0));
    EXPECT_EQ(shows(z.h_defweight1_txt), "weighting of element deformation");
    EXPECT_EQ(shows(z.h_weight_txt), "modal weight factors");
    EXPECT_EQ(shows(z.h_weight), "0");
    EXPECT_EQ(shows(z.h_weight_idx), "w1");
    for (Handle h : {z.h_Esingle, z.h_numsingle, z.h_numdefm, z.h_eldefm, z.h_wscale, z.h_wscale_txt, z.h_large_txt})
        EXPECT_FALSE(visible(h)) << h;
    const struct {
        Handle h;
        std::array<double, 4> points;
    } placed[] = {{z.h_maxF, {259, 327, 72, 15}}, {z.h_Eselfeq2, {295, 227, 36, 15}},
                  {z.h_equ_txt, {77, 247, 254, 13.5}}, {z.h_weight_next, {331, 127, 12, 14.25}},
                  {z.h_singl_txt, {77, 307, 302, 13.5}}};
    for (const auto& p : placed) expect_placed(p.h, p.points, 627);
    platform::graphics::write_snapshots(renderer, ZELK_SNAPSHOT_DIR, "zelk_control");
}

// The switches of the control window in a user's order, each showing and hiding its rows.
TEST_F(ZelkInputWindows, ControlSwitchesHideAndShow) {
    open_control();
    Zelk& z = s.z;
    click(z.h_control);

    click(z.h_finite);
    EXPECT_EQ(z.Riccati(0), 0);
    EXPECT_FALSE(checked(z.h_riccati));
    EXPECT_TRUE(checked(z.h_finite));

    click(z.h_singl);
    EXPECT_EQ(z.singl(0), 1);
    EXPECT_EQ(shows(z.h_singl_txt), "single (global) control forces, number:");
    expect_placed(z.h_singl_txt, {77, 307, 254, 13.5}, 627);
    for (Handle h : {z.h_numsingle, z.h_Esingle_txt, z.h_Esingle, z.h_Esingle_next, z.h_wsingle, z.h_wsingle_prev})
        EXPECT_TRUE(visible(h)) << h;
    EXPECT_EQ(shows(z.h_Esingle), "20");
    EXPECT_EQ(shows(z.h_Esingle_idx), "n1");
    EXPECT_EQ(shows(z.h_wsingle_idx), "w1");

    click(z.h_equ);
    EXPECT_EQ(z.equ(0), 0);
    EXPECT_EQ(shows(z.h_equ_txt), "self equilibrating force pairs");
    for (Handle h : {z.h_selfeq, z.h_Eselfeq_txt, z.h_Eselfeq1, z.h_Eselfeq2, z.h_weq, z.h_weq_idx, z.h_weq_next})
        EXPECT_FALSE(visible(h)) << h;

    click(z.h_defweight1);
    EXPECT_EQ(z.defweight(0), 1);
    EXPECT_TRUE(checked(z.h_defweight1));
    EXPECT_FALSE(checked(z.h_defweight0));
    EXPECT_EQ(shows(z.h_defweight1_txt), "weighting of element deformation, number:");
    EXPECT_EQ(shows(z.h_numdefm), "3");
    EXPECT_EQ(shows(z.h_eldefm), "20");
    EXPECT_EQ(shows(z.h_eldefm_idx), "e1");
    EXPECT_EQ(shows(z.h_weight_txt), "element weight factors");
    EXPECT_EQ(shows(z.h_wscale_txt), "uniform scale factor");
    EXPECT_EQ(shows(z.h_wscale), "0.02");
    expect_placed(z.h_wscale_txt, {80, 107, 132, 13.5}, 627);
    platform::graphics::write_snapshots(renderer, ZELK_SNAPSHOT_DIR, "zelk_control_elements");

    click(z.h_control);
    EXPECT_EQ(z.control(0), 0);
    for (Handle h : {z.h_riccati_txt, z.h_maxF_unit, z.h_singl, z.h_numsingle, z.h_Esingle, z.h_defweight1,
                     z.h_eldefm, z.h_weight, z.h_wscale})
        EXPECT_FALSE(visible(h)) << h;
}

// Without the modal formulation the nodal velocities are weighted, by a factor whose rule
// depends on whether the eigenvalue analysis is selected.
TEST_F(ZelkInputWindows, NodalVelocityWeightFollowsTheAnalysisType) {
    const struct {
        const char* name;
        bool eigen;  // keep the eigenvalue analysis (then choose the conventional formulation)
        const char* shown;
        bool large;
        std::function<double(const Zelk&)> stored;
        bool zero_accepted;
    } cases[] = {
        {"eigenvalue analysis", true, "0.02", false, [](const Zelk& z) { return z.scale_v(0); }, true},
        {"no eigenvalue analysis", false, "5000000000", true, [](const Zelk& z) { return z.scale_vel(0); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (Handle f : g.figures()) g.close(f);
        s.z = Zelk{};
        open_system_properties();
        open_analysis_type();
        click(c.eigen ? s.z.h_modal0 : s.z.h_typ1);
        click(only(analysis_type), "DONE");
        click(only(loading), "DONE");
        Zelk& z = s.z;
        ASSERT_EQ(z.modal(0), 0);
        click(z.h_control);
        EXPECT_FALSE(visible(z.h_weight));
        EXPECT_FALSE(visible(z.h_weight_next));
        EXPECT_EQ(shows(z.h_wscale_txt), "nodal velocity weight factor");
        expect_placed(z.h_wscale_txt, {80, 107, 169, 13.5}, 627);
        EXPECT_EQ(shows(z.h_wscale), c.shown);
        EXPECT_EQ(visible(z.h_large_txt), c.large);
        if (c.large) {
            EXPECT_EQ(shows(z.h_large_txt), "large!");
        }
        type(z.h_wscale, "0");
        click(only(control_options), "DONE");
        if (c.zero_accepted) {
            EXPECT_EQ(c.stored(z), 0);
            EXPECT_EQ(windows_named(time_history).size(), 1u);
        } else {
            EXPECT_EQ(error_windows().size(), 1u);
            EXPECT_EQ(c.stored(z), 5000000000);
            dismiss_errors();
        }
    }
}

// What each box of the control window accepts (ten storeys), stored by the "<" of the first
// single force, which stores without moving.
const BoxCase control_cases[] = {
    {"maxF", [](const Zelk& z) { return z.h_maxF; }, "0", Outcome::refused, [](const Zelk& z) { return z.maxF(0); }, 0},
    {"maxF", [](const Zelk& z) { return z.h_maxF; }, "-1", Outcome::refused, [](const Zelk& z) { return z.maxF(0); }, 0},
    {"maxF", [](const Zelk& z) { return z.h_maxF; }, "1e4 2", Outcome::refused, [](const Zelk& z) { return z.maxF(0); }, 0},
    {"maxF", [](const Zelk& z) { return z.h_maxF; }, "5e3", Outcome::stored, [](const Zelk& z) { return z.maxF(0); }, 5000},
    {"numsingle", [](const Zelk& z) { return z.h_numsingle; }, "0", Outcome::refused, [](const Zelk& z) { return z.numsingle(0); }, 0},
    {"numsingle", [](const Zelk& z) { return z.h_numsingle; }, "1000", Outcome::refused, [](const Zelk& z) { return z.numsingle(0); }, 0},
    {"numsingle", [](const Zelk& z) { return z.h_numsingle; }, "2", Outcome::stored, [](const Zelk& z) { return z.numsingle(0); }, 2},
    {"Esingle", [](const Zelk& z) { return z.h_Esingle; }, "11", Outcome::refused, [](const Zelk& z) { return z.Esingle(0); }, 0},
    {"Esingle", [](const Zelk& z) { return z.h_Esingle; }, "0", Outcome::refused, [](const Zelk& z) { return z.Esingle(0); }, 0},
    {"Esingle", [](const Zelk& z) { return z.h_Esingle; }, "3.4", Outcome::stored, [](const Zelk& z) { return z.Esingle(0); }, 3},
    {"wsingle", [](const Zelk& z) { return z.h_wsingle; }, "0", Outcome::refused, [](const Zelk& z) { return z.wsingle(0); }, 0},
    {"wsingle", [](const Zelk& z) { return z.h_wsingle; }, "2.5", Outcome::stored, [](const Zelk& z) { return z.wsingle(0); }, 2.5},
    {"selfeq", [](const Zelk& z) { return z.h_selfeq; }, "-1", Outcome::refused, [](const Zelk& z) { return z.selfeq(0); }, 0},
    {"selfeq", [](const Zelk& z) { return z.h_selfeq; }, "2", Outcome::stored, [](const Zelk& z) { return z.selfeq(0); }, 2},
    {"Eselfeq", [](const Zelk& z) { return z.h_Eselfeq1; }, "11", Outcome::refused, [](const Zelk& z) { return z.Eselfeq(0, 0); }, 0},
    {"Eselfeq", [](const Zelk& z) { return z.h_Eselfeq2; }, "0", Outcome::ignored, [](const Zelk& z) { return z.Eselfeq(0, 1); }, 0},
    {"Eselfeq", [](const Zelk& z) { return z.h_Eselfeq2; }, "-4", Outcome::ignored, [](const Zelk& z) { return z.Eselfeq(0, 1); }, 0},
    {"Eselfeq", [](const Zelk& z) { return z.h_Eselfeq2; }, "x", Outcome::ignored, [](const Zelk& z) { return z.Eselfeq(0, 1); }, 0},
    {"Eselfeq", [](const Zelk& z) { return z.h_Eselfeq2; }, "5", Outcome::stored, [](const Zelk& z) { return z.Eselfeq(0, 1); }, 5},
    {"weq", [](const Zelk& z) { return z.h_weq; }, "0", Outcome::refused, [](const Zelk& z) { return z.weq(0); }, 0},
    {"weq", [](const Zelk& z) { return z.h_weq; }, "4", Outcome::stored, [](const Zelk& z) { return z.weq(0); }, 4},
    {"wmod", [](const Zelk& z) { return z.h_weight; }, "-1", Outcome::refused, [](const Zelk& z) { return z.wmod(0); }, 0},
    {"wmod", [](const Zelk& z) { return z.h_weight; }, "2", Outcome::stored, [](const Zelk& z) { return z.wmod(0); }, 2},
    {"wmod", [](const Zelk& z) { return z.h_weight; }, "0", Outcome::stored, [](const Zelk& z) { return z.wmod(0); }, 0},
};

// The same with element weighting.
const BoxCase element_weighting_cases[] = {
    {"numdefm", [](const Zelk& z) { return z.h_numdefm; }, "0", Outcome::refused, [](const Zelk& z) { return z.numdefm(0); }, 0},
    {"numdefm", [](const Zelk& z) { return z.h_numdefm; }, "4", Outcome::stored, [](const Zelk& z) { return z.numdefm(0); }, 4},
    {"eldefm", [](const Zelk& z) { return z.h_eldefm; }, "11", Outcome::refused, [](const Zelk& z) { return z.eldefm(0); }, 0},
    {"eldefm", [](const Zelk& z) { return z.h_eldefm; }, "2", Outcome::stored, [](const Zelk& z) { return z.eldefm(0); }, 2},
    {"weight", [](const Zelk& z) { return z.h_weight; }, "0", Outcome::refused, [](const Zelk& z) { return z.weight(0); }, 0},
    {"weight", [](const Zelk& z) { return z.h_weight; }, "3", Outcome::stored, [](const Zelk& z) { return z.weight(0); }, 3},
    {"scale_el", [](const Zelk& z) { return z.h_wscale; }, "0", Outcome::refused, [](const Zelk& z) { return z.scale_el(0); }, 0},
    {"scale_el", [](const Zelk& z) { return z.h_wscale; }, "0.5", Outcome::stored, [](const Zelk& z) { return z.scale_el(0); }, 0.5},
};

TEST_F(ZelkInputWindows, ControlAcceptedAndRefusedEntries) {
    open_control("10");
    Zelk& z = s.z;
    click(z.h_control);
    click(z.h_singl);
    const auto run = [&](const BoxCase& c) {
        SCOPED_TRACE(std::string(c.box) + " \"" + c.typed + "\"");
        const double before = c.stored(z);
        type(c.edit(z), c.typed);
        click(z.h_Esingle_prev);
        if (c.outcome == Outcome::refused) {
            EXPECT_EQ(error_windows().size(), 1u);
            EXPECT_EQ(c.stored(z), before);
            dismiss_errors();
        } else {
            EXPECT_TRUE(error_windows().empty());
            EXPECT_EQ(c.stored(z), c.outcome == Outcome::stored ? c.expected : before);
        }
        type(c.edit(z), platform::num2str(c.stored(z)));
    };
    for (const BoxCase& c : control_cases) run(c);
    click(z.h_defweight1);
    for (const BoxCase& c : element_weighting_cases) run(c);
}

// Raising a count appends new forces, pairs and elements at the top storey; lowering it cuts
// the rows and moves an index beyond them to the last item, dropping the text shown for it.
TEST_F(ZelkInputWindows, RaisingAndLoweringForcesPairsAndElements) {
    open_control("10");
    Zelk& z = s.z;
    click(z.h_control);
    click(z.h_singl);
    click(z.h_defweight1);
    type(z.h_numsingle, "3");
    type(z.h_Esingle, "4");
    type(z.h_selfeq, "1");
    type(z.h_Eselfeq1, "5");
    type(z.h_Eselfeq2, "4");
    type(z.h_numdefm, "1");
    type(z.h_eldefm, "7");
    type(z.h_weight, "2");
    click(z.h_Esingle_prev);
    ASSERT_TRUE(error_windows().empty());
    EXPECT_NEAR_TOL(z.Esingle, (arma::mat{{4, 10, 10}}));
    EXPECT_NEAR_TOL(z.wsingle, (arma::mat{{1, 1, 1}}));
    EXPECT_NEAR_TOL(z.Eselfeq, (arma::mat{{5, 4}}));
    EXPECT_NEAR_TOL(z.weq, one(1));
    EXPECT_NEAR_TOL(z.eldefm, one(7));
    EXPECT_NEAR_TOL(z.weight, one(2));

    type(z.h_selfeq, "2");
    type(z.h_numdefm, "3");
    click(z.h_Esingle_prev);
    EXPECT_NEAR_TOL(z.Eselfeq, (arma::mat{{5, 4}, {10, 9}}));
    EXPECT_NEAR_TOL(z.weq, (arma::mat{{1, 1}}));
    EXPECT_NEAR_TOL(z.eldefm, (arma::mat{{7, 10, 10}}));
    EXPECT_NEAR_TOL(z.weight, (arma::mat{{2, 1, 1}}));

    click(z.h_Esingle_next);
    click(z.h_Esingle_next);
    EXPECT_EQ(shows(z.h_Esingle_idx), "n3");
    type(z.h_Esingle, "6");
    type(z.h_numsingle, "2");
    click(z.h_Esingle_next);
    EXPECT_EQ(z.numsingle(0), 2);
    EXPECT_NEAR_TOL(z.Esingle, (arma::mat{{4, 10}}));
    EXPECT_EQ(z.i_Esingle, 2);
    EXPECT_EQ(shows(z.h_Esingle_idx), "n2");
    EXPECT_NEAR_TOL(z.wsingle, (arma::mat{{1, 1}}));
}

// The weight arrows step through the modal weights up to the number of modes, or through the
// element weights up to the number of elements, each with its own index.
TEST_F(ZelkInputWindows, WeightingArrowsSwitchIndex) {
    open_control();
    Zelk& z = s.z;
    click(z.h_control);
    for (int i = 0; i < 5; ++i) click(z.h_weight_next);
    EXPECT_EQ(z.i_wmod, 4);
    EXPECT_EQ(shows(z.h_weight_idx), "w4");
    EXPECT_EQ(shows(z.h_weight), "5");
    click(z.h_weight_prev);
    EXPECT_EQ(shows(z.h_weight), "3");

    click(z.h_defweight1);
    EXPECT_EQ(shows(z.h_weight_idx), "w1");
    type(z.h_weight, "7");
    for (int i = 0; i < 4; ++i) click(z.h_weight_next);
    EXPECT_EQ(z.i_weight, 3);
    EXPECT_EQ(z.i_wmod, 3);
    EXPECT_NEAR_TOL(z.weight, (arma::mat{{7, 1, 1}}));
    click(z.h_eldefm_next);
    EXPECT_EQ(z.i_eldefm, 2);
    EXPECT_EQ(shows(z.h_eldefm_idx), "e2");

    click(z.h_defweight0);
    EXPECT_EQ(shows(z.h_weight_idx), "w3");
    EXPECT_EQ(shows(z.h_weight), "3");
}

// With control on, a force system must be chosen; with control off nothing is read at all.
TEST_F(ZelkInputWindows, ControlWithoutForceSystemIsRefused) {
    open_control();
    Zelk& z = s.z;
    click(z.h_control);
    click(z.h_equ);
    click(only(control_options), "DONE");
    EXPECT_EQ(error_windows().size(), 1u);
    EXPECT_EQ(windows_named(control_options).size(), 1u);
    dismiss_errors();
    type(z.h_maxF, "bad");
    click(z.h_control);
    click(only(control_options), "DONE");
    EXPECT_TRUE(error_windows().empty());
    EXPECT_EQ(z.maxF(0), 10000);
    EXPECT_EQ(windows_named(time_history).size(), 1u);
}

// --- time history data --------------------------------------------------------------------

TEST_F(ZelkInputWindows, TimeHistoryDataWindowAsLaidOut) {
    open_time_history();
    const Handle w = only(time_history);
    QWidget* window = renderer.window(w);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle().toStdString(), time_history);
    EXPECT_EQ(g.allchild(w).size(), 22u);
    const Zelk& z = s.z;
    EXPECT_TRUE(checked(z.h_it));
    EXPECT_EQ(shows(z.h_iter_txt), "iterations on element stiffness, number:");
    EXPECT_EQ(shows(z.h_iter), "1");
    EXPECT_EQ(shows(z.h_desmm), "0.0125");
    EXPECT_EQ(shows(z.h_dtime_txt), "discrete time step is fixed at");
    EXPECT_EQ(shows(z.h_dtime), "0.02");
    EXPECT_EQ(shows(z.h_numsteps), "4500");
    EXPECT_EQ(shows(z.h_numsteps_txt), "response history time (even number)");
    for (Handle h : {z.h_delay, z.h_delay_txt, z.h_delay_unit}) EXPECT_FALSE(visible(h));
    const struct {
        Handle h;
        std::array<double, 4> points;
    } placed[] = {{z.h_iter, {342, 242, 37, 15}}, {z.h_iter_txt, {57, 242, 275, 13.5}},
                  {z.h_numsteps, {260, 130, 72, 15}}, {z.h_desmm_unit, {342, 222, 37, 14.25}}};
    for (const auto& p : placed) expect_placed(p.h, p.points, 438);
    platform::graphics::write_snapshots(renderer, ZELK_SNAPSHOT_DIR, "zelk_time_history_data");
}

// The loads and the control chosen before decide what the window asks for.
TEST_F(ZelkInputWindows, TimeHistorySwitchesHideAndForce) {
    const struct {
        const char* name;
        bool quake;
        bool control;
    } cases[] = {{"earthquake, no control", true, false},
                 {"free vibration, control", false, true},
                 {"earthquake, control", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (Handle f : g.figures()) g.close(f);
        s.z = Zelk{};
        open_loading();
        Zelk& z = s.z;
        if (!c.quake) {
            click(z.h_quake);
            click(z.h_freevib);
        }
        click(only(loading), "DONE");
        if (c.control) click(z.h_control);
        click(only(control_options), "DONE");
        ASSERT_EQ(windows_named(time_history).size(), 1u);
        for (Handle h : {z.h_delay, z.h_delay_txt, z.h_delay_unit}) EXPECT_EQ(visible(h), c.control);
        EXPECT_EQ(shows(z.h_dtime_txt), c.quake ? "discrete time step is fixed at" : "discrete time step");
        // A record fixes the time step whatever the box holds.
        type(z.h_dtime, "0.5");
        if (c.control) type(z.h_delay, "2");
        click(only(time_history), "BACK");
        ASSERT_TRUE(error_windows().empty());
        EXPECT_EQ(z.dtime(0), c.quake ? 0.02 : 0.5);
        EXPECT_EQ(z.delay(0), c.control ? 2 : 0);
    }

    // The iteration check box hides the number of iterations, which is then not read.
    click(only(control_options), "DONE");
    Zelk& z = s.z;
    type(z.h_iter, "0");
    click(z.h_it);
    EXPECT_EQ(z.it(0), 0);
    EXPECT_FALSE(visible(z.h_iter));
    EXPECT_EQ(shows(z.h_iter_txt), "iterations on element stiffness");
    expect_placed(z.h_iter_txt, {57, 242, 321.75, 13.5}, 438);
    click(only(time_history), "BACK");
    EXPECT_TRUE(error_windows().empty());
    EXPECT_EQ(z.iter(0), 1);
}

// What each box accepts, with a free vibration (the time step is read) and control on (the
// delay is read); BACK stores, and the control window's DONE returns.
const BoxCase time_history_cases[] = {
    {"numsteps", [](const Zelk& z) { return z.h_numsteps; }, "501", Outcome::refused, [](const Zelk& z) { return z.numsteps(0); }, 0},
    {"numsteps", [](const Zelk& z) { return z.h_numsteps; }, "0", Outcome::refused, [](const Zelk& z) { return z.numsteps(0); }, 0},
    {"numsteps", [](const Zelk& z) { return z.h_numsteps; }, "-2", Outcome::refused, [](const Zelk& z) { return z.numsteps(0); }, 0},
    {"numsteps", [](const Zelk& z) { return z.h_numsteps; }, "500 2", Outcome::refused, [](const Zelk& z) { return z.numsteps(0); }, 0},
    {"numsteps", [](const Zelk& z) { return z.h_numsteps; }, "500", Outcome::stored, [](const Zelk& z) { return z.numsteps(0); }, 500},
    {"numsteps", [](const Zelk& z) { return z.h_numsteps; }, "500.4", Outcome::stored, [](const Zelk& z) { return z.numsteps(0); }, 500},
    {"numsteps", [](const Zelk& z) { return z.h_numsteps; }, "2", Outcome::stored, [](const Zelk& z) { return z.numsteps(0); }, 2},
    {"desmm", [](const Zelk& z) { return z.h_desmm; }, "-0.1", Outcome::refused, [](const Zelk& z) { return z.desmm(0); }, 0},
    {"desmm", [](const Zelk& z) { return z.h_desmm; }, "0", Outcome::stored, [](const Zelk& z) { return z.desmm(0); }, 0},
    {"dtime", [](const Zelk& z) { return z.h_dtime; }, "0", Outcome::refused, [](const Zelk& z) { return z.dtime(0); }, 0},
    {"dtime", [](const Zelk& z) { return z.h_dtime; }, "0.01", Outcome::stored, [](const Zelk& z) { return z.dtime(0); }, 0.01},
    {"delay", [](const Zelk& z) { return z.h_delay; }, "-1", Outcome::refused, [](const Zelk& z) { return z.delay(0); }, 0},
    {"delay", [](const Zelk& z) { return z.h_delay; }, "3.4", Outcome::stored, [](const Zelk& z) { return z.delay(0); }, 3},
    {"delay", [](const Zelk& z) { return z.h_delay; }, "0", Outcome::stored, [](const Zelk& z) { return z.delay(0); }, 0},
    {"iter", [](const Zelk& z) { return z.h_iter; }, "0", Outcome::refused, [](const Zelk& z) { return z.iter(0); }, 0},
    {"iter", [](const Zelk& z) { return z.h_iter; }, "1000", Outcome::refused, [](const Zelk& z) { return z.iter(0); }, 0},
    {"iter", [](const Zelk& z) { return z.h_iter; }, "5", Outcome::stored, [](const Zelk& z) { return z.iter(0); }, 5},
};

TEST_F(ZelkInputWindows, TimeHistoryAcceptedAndRefusedEntries) {
    open_loading();
    Zelk& z = s.z;
    click(z.h_quake);
    click(z.h_freevib);
    click(only(loading), "DONE");
    click(z.h_control);
    click(only(control_options), "DONE");
    for (const BoxCase& c : time_history_cases) {
        SCOPED_TRACE(std::string(c.box) + " \"" + c.typed + "\"");
        const double before = c.stored(z);
        type(c.edit(z), c.typed);
        click(only(time_history), "BACK");
        if (c.outcome == Outcome::stored) {
            EXPECT_TRUE(error_windows().empty());
            EXPECT_EQ(c.stored(z), c.expected);
            click(only(control_options), "DONE");
        } else {
            EXPECT_EQ(error_windows().size(), 1u);
            EXPECT_EQ(c.stored(z), before);
            EXPECT_EQ(windows_named(time_history).size(), 1u);
            dismiss_errors();
            type(c.edit(z), platform::num2str(before));
        }
    }
}

// --- leaving the windows ------------------------------------------------------------------

TEST_F(ZelkInputWindows, QuitEndsTheProgramFromEveryWindow) {
    const struct {
        const char* window;
        std::function<void(ZelkInputWindows&)> open;
        std::function<Handle(const Zelk&)> box;  // left holding bad text: QUIT checks nothing
    } cases[] = {
        {system_properties, [](ZelkInputWindows& t) { t.open_system_properties(); },
         [](const Zelk& z) { return z.h_m; }},
        {analysis_type,
         [](ZelkInputWindows& t) {
             t.open_system_properties();
             t.open_analysis_type();
         },
         [](const Zelk& z) { return z.h_num; }},
        {loading, [](ZelkInputWindows& t) { t.open_loading(); }, [](const Zelk& z) { return z.h_scale; }},
        {control_options,
         [](ZelkInputWindows& t) {
             t.open_control();
             t.switch_control_on();
         },
         [](const Zelk& z) { return z.h_maxF; }},
        {time_history, [](ZelkInputWindows& t) { t.open_time_history(); }, [](const Zelk& z) { return z.h_numsteps; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window);
        for (Handle f : g.figures()) g.close(f);
        quits = 0;
        s.z = Zelk{};
        c.open(*this);
        type(c.box(s.z), "bad");
        click(only(c.window), "QUIT");
        EXPECT_EQ(quits, 1);
        EXPECT_TRUE(windows_named(c.window).empty());
        EXPECT_TRUE(error_windows().empty());
    }
}

TEST_F(ZelkInputWindows, BackReturnsOneWindowWithTheEntriesKept) {
    open_system_properties("12");
    Zelk& z = s.z;
    click(z.h_prop5);
    type(z.h_m, "2222");
    click(z.h_m_next);
    open_analysis_type();
    type(z.h_num, "7");
    click(z.h_modal0);
    click(only(analysis_type), "BACK");
    // The system properties window again, rebuilt from the stored values.
    EXPECT_TRUE(checked(z.h_prop5));
    EXPECT_EQ(shows(z.h_m), "2222");
    EXPECT_EQ(z.nummode(0), 7);
    click(only(system_properties), "BACK");
    // The welcome window again, showing the number of storeys.
    EXPECT_EQ(g.get_text(s.z.h_ndof(0), "String"), "12");
    EXPECT_EQ(shows(s.z.h_ndof(0)), "12");
    click(welcome(), "DONE");
    open_analysis_type();
    EXPECT_EQ(shows(z.h_num), "7");
    EXPECT_TRUE(checked(z.h_modal0));
    EXPECT_EQ(quits, 0);
}

// BACK of each of the later windows stores its entries and returns one window; each window
// built again shows what was entered.
TEST_F(ZelkInputWindows, BackStepsThroughTheLoadingAndControlWindowsWithEntriesKept) {
    open_loading();
    Zelk& z = s.z;
    click(z.h_periodic);
    click(z.h_lddistr2);
    type(z.h_Tf, "3");
    type(z.h_scale, "0.5");
    click(only(loading), "DONE");
    click(z.h_control);
    click(z.h_singl);
    type(z.h_maxF, "777");
    type(z.h_Esingle, "12");
    click(only(control_options), "DONE");
    type(z.h_numsteps, "600");
    click(z.h_it);

    click(only(time_history), "BACK");
    EXPECT_TRUE(windows_named(time_history).empty());
    EXPECT_EQ(z.numsteps(0), 600);
    EXPECT_TRUE(checked(z.h_control));
    EXPECT_TRUE(checked(z.h_singl));
    EXPECT_EQ(shows(z.h_maxF), "777");
    EXPECT_EQ(shows(z.h_Esingle), "12");
    click(only(control_options), "BACK");
    EXPECT_TRUE(windows_named(control_options).empty());
    EXPECT_TRUE(checked(z.h_periodic));
    EXPECT_TRUE(checked(z.h_lddistr2));
    EXPECT_EQ(shows(z.h_Tf), "3");
    EXPECT_EQ(shows(z.h_scale), "0.5");
    click(only(loading), "BACK");
    EXPECT_TRUE(windows_named(loading).empty());
    EXPECT_EQ(windows_named(analysis_type).size(), 1u);
    EXPECT_EQ(quits, 0);
}

// --- the run ------------------------------------------------------------------------------

// Clearing the time history analysis sends DONE straight to the run control window, which
// runs the eigenvalue analysis under a busy cursor and stays beside the run's figures; its
// BACK closes every figure and returns to the analysis type window with the entries kept.
TEST_F(ZelkInputWindows, EigenvalueRunAndBackFromTheRunControlWindow) {
    open_system_properties();
    open_analysis_type();
    Zelk& z = s.z;
    click(z.h_typ2);
    type(z.h_num, "6");

    bool saw_busy_cursor = false;
    QTimer probe;
    probe.setInterval(0);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor)
            saw_busy_cursor = true;
    });
    probe.start();
    click(only(analysis_type), "DONE");
    probe.stop();
    EXPECT_TRUE(saw_busy_cursor);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    EXPECT_TRUE(renderer.error_boxes().empty());
    const Handle control_window = only(run_control);
    EXPECT_EQ(z.h_guictrl(0), control_window);
    ASSERT_NE(renderer.window(control_window), nullptr);
    EXPECT_TRUE(renderer.window(control_window)->isVisible());
    control(control_window, "text", "Keep This to Return to the INPUT");
    EXPECT_EQ(only(engine::listing_name), engine::listing_figure);
    EXPECT_GT(g.figures().size(), 2u);
    // The run ends by handing the control window back as the current figure.
    EXPECT_EQ(g.figures().front(), control_window);
    const arma::mat switches = {{z.fig_modes(0), z.fig_stiff(0), z.fig_modal(0), z.fig_resp(0), z.fig_spare1(0),
                                 z.fig_modcoord(0), z.fig_force(0), z.fig_ground(0), z.fig_spare2(0),
                                 z.fig_damper(0)}};
    EXPECT_NEAR_TOL(switches, (arma::mat{{1, 1, 1, 1, 0, 1, 1, 1, 0, 1}}));
    platform::graphics::write_snapshots(renderer, ZELK_SNAPSHOT_DIR, "zelk_run_control");

    click(control_window, "BACK");
    const Handle again = only(analysis_type);
    EXPECT_EQ(g.figures(), std::vector<Handle>{again});
    EXPECT_FALSE(checked(z.h_typ2));
    EXPECT_TRUE(checked(z.h_typ1));
    EXPECT_EQ(shows(z.h_num), "6");
    EXPECT_FALSE(visible(z.h_modal0));

    // A second run passes the same switches and leaves one listing window.
    click(again, "DONE");
    EXPECT_EQ(windows_named(engine::listing_name).size(), 1u);
    EXPECT_EQ(windows_named(run_control).size(), 1u);
    EXPECT_EQ(z.fig_spare2(0), 0);
    EXPECT_EQ(z.fig_damper(0), 1);
    EXPECT_EQ(quits, 0);
}

// The default journey through all six input windows runs a time history with the earthquake
// record; BACK of the run control window closes every figure and shows the time history data
// window with the entries kept, and a second run from there works.
TEST_F(ZelkInputWindows, TimeHistoryRunAndBackFromTheRunControlWindow) {
    // Record 4 of the catalogue beside the program: a decaying ground motion sampled at 0.02 s.
    arma::mat record(5000, 2);
    for (arma::uword i = 0; i < record.n_rows; ++i) {
        record(i, 0) = 0.02 * static_cast<double>(i);
        record(i, 1) = std::sin(0.4 * static_cast<double>(i)) * std::exp(-0.002 * static_cast<double>(i));
    }
    platform::matfile::save(folder / "Mexcit2.mat", {{"Mexcit2", platform::Value(record)}});
    open_time_history();
    Zelk& z = s.z;
    click(only(time_history), "DONE");
    for (QMessageBox* box : renderer.error_boxes()) ADD_FAILURE() << box->text().toStdString();
    const Handle control_window = only(run_control);
    EXPECT_EQ(only(engine::listing_name), engine::listing_figure);
    std::size_t named = 0;
    for (Handle f : g.figures())
        if (g.get_text(f, "Name").starts_with("FIG/ZELK:")) ++named;
    EXPECT_EQ(named, 21u);

    click(control_window, "BACK");
    const Handle again = only(time_history);
    EXPECT_EQ(g.figures(), std::vector<Handle>{again});
    EXPECT_TRUE(checked(z.h_it));
    EXPECT_EQ(shows(z.h_iter), "1");
    EXPECT_EQ(shows(z.h_desmm), "0.0125");
    EXPECT_EQ(shows(z.h_dtime), "0.02");
    EXPECT_EQ(shows(z.h_numsteps), "4500");

    // A shorter second run.
    type(z.h_numsteps, "1000");
    click(again, "DONE");
    EXPECT_TRUE(renderer.error_boxes().empty());
    EXPECT_EQ(z.numsteps(0), 1000);
    EXPECT_EQ(windows_named(engine::listing_name).size(), 1u);
    EXPECT_EQ(windows_named(run_control).size(), 1u);
    EXPECT_EQ(quits, 0);
}

// A journey that sets a non-default case through the windows (a harmonic load on a building
// with two dampers, control by the finite time interval equation, a shorter finer time
// stepping) draws the figures the headless run of the same values describes.
TEST_F(ZelkInputWindows, NonDefaultJourneyDrawsTheFiguresOfTheHeadlessRun) {
    open_system_properties("6");
    Zelk& z = s.z;
    fit_dampers("2");
    open_analysis_type();
    click(only(analysis_type), "DONE");
    click(z.h_quake);
    click(z.h_periodic);
    type(z.h_pmax, "500");
    click(only(loading), "DONE");
    switch_control_on();
    click(z.h_finite);
    click(only(control_options), "DONE");
    type(z.h_dtime, "0.01");
    type(z.h_numsteps, "400");
    click(only(time_history), "DONE");
    for (QMessageBox* box : renderer.error_boxes()) ADD_FAILURE() << box->text().toStdString();

    const zelk::Zelk headless = zelk::headless_parameters(
        {{"ndof", "6"}, {"tmdamp", "1"}, {"numtmd", "2"}, {"nodloc", "6 6"}, {"md", "1 1"}, {"kd", "1 1"},
         {"cd", "1 1"}, {"quake", "0"}, {"periodic", "1"}, {"pmax", "500 1000"}, {"control", "1"}, {"Riccati", "0"},
         {"dtime", "0.01"}, {"numsteps", "400"}});
    const std::vector<engine::FigureDescription> expected =
        engine::result_figures(engine::run(zelk::run_inputs(headless)));
    std::size_t named = 0;
    for (const engine::FigureDescription& f : expected) {
        if (!f.name) continue;
        ++named;
        SCOPED_TRACE(*f.name);
        const auto drawn = windows_named(*f.name);
        ASSERT_EQ(drawn.size(), 1u);
        // Every series drawn, compared by the sum of its points over the figure.
        double want = 0, got = 0;
        for (const engine::Series& series : f.series) want += arma::accu(arma::abs(series.y));
        for (Handle line : g.findobj(drawn.front(), {{"Type", text("line")}}))
            got += arma::accu(arma::abs(g.get_matrix(line, "YData")));
        EXPECT_NEAR(got, want, 1e-9 * std::max(1.0, want));
    }
    EXPECT_GT(named, 0u);
}

// A run that fails (here a mass row shorter than the building, as a parameter file can leave
// it) is reported; the cursor is normal again, the run control window stays and its BACK works.
TEST_F(ZelkInputWindows, AFailedRunLeavesTheRunControlWindowUsable) {
    open_system_properties();
    click(s.z.h_prop5);
    open_analysis_type();
    click(s.z.h_typ2);
    s.z.m = arma::mat(1, 3, arma::fill::value(1000));
    click(only(analysis_type), "DONE");

    const auto boxes = renderer.error_boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes.front()->text().toStdString().find("the row m has 3 entries"), std::string::npos);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(windows_named(engine::listing_name).empty());
    const Handle control_window = only(run_control);
    ASSERT_NE(renderer.window(control_window), nullptr);
    EXPECT_TRUE(renderer.window(control_window)->isVisible());
    click(control_window, "BACK");
    EXPECT_EQ(windows_named(analysis_type).size(), 1u);
    EXPECT_TRUE(windows_named(run_control).empty());
}

}  // namespace

TEST_F(ZelkInputWindows, EveryCaptionShowsWholeInItsBox) {
    arma::mat record(50, 2);
    record.col(0) = arma::regspace(0, 49) * 0.02;
    record.col(1) = arma::sin(record.col(0) * 7);
    platform::matfile::save(folder / "Mexcit2.mat", {{"Mexcit2", platform::Value(record)}});
    start();
    std::vector<std::string> clipped;
    auto check_open_windows = [&] {
        renderer.flush();
        for (Handle f : g.figures())
            for (const auto& c : gui_test::captions_that_do_not_fit(renderer, g, f)) clipped.push_back(c);
    };
    check_open_windows();
    // Every input window with every control it can show (hidden ones are checked too), then the
    // error window.
    for (const char* window : {"zelk_gui02", "zelk_gui03", "zelk_gui04", "zelk_gui05", "zelk_gui06", "zelk_gui07"}) {
        table.call(window, {one(0)}, 0);
        check_open_windows();
        for (Handle f : g.figures()) g.close(f);
    }
    table.call("zelk_gui_error", {one(0)}, 0);
    check_open_windows();
    std::string all;
    for (const auto& c : clipped) all += c + "\n";
    EXPECT_TRUE(clipped.empty()) << all;
}

// --- the windows and the run without windows read the same rules ---------------------------

namespace {

// One entry typed into one box of one window, with the switches and counts it needs already
// in the state: the window's DONE and the run without windows give the same verdict and store
// the same value. `batch` is the name=value text when it is not the typed text (a per-storey
// row given whole). Three storeys throughout.
// A row dropped from a window's description, read under the wrong switches or stored in the
// wrong parameter fails here.
struct AgreementCase {
    const char* label;
    const char* window;  // the window function; "zelk_gui01" is the welcome window
    std::vector<std::pair<std::string, std::string>> state;
    const char* name;
    double Zelk::*box;  // none for the welcome window's box
    const char* typed;
    std::optional<arma::mat> stored;  // none: refused
    const char* batch = nullptr;
};

void PrintTo(const AgreementCase& c, std::ostream* os) { *os << c.label; }

const AgreementCase agreement_cases[] = {
    {"storeys_rounded", "zelk_gui01", {}, "ndof", nullptr, "2.6", one(3)},
    {"storeys_beyond_999", "zelk_gui01", {}, "ndof", nullptr, "1000", std::nullopt},
    {"constant_mass", "zelk_gui02", {{"prop", "1"}}, "conmass", &Zelk::h_m, "1200", one(1200)},
    {"constant_stiffness_zero", "zelk_gui02", {{"prop", "1"}}, "constiff", &Zelk::h_k, "0", std::nullopt},
    {"base_stiffness_negative", "zelk_gui02", {{"prop", "2"}}, "kbase", &Zelk::h_k, "-3", std::nullopt},
    {"proportional_damping", "zelk_gui02", {{"prop", "3"}}, "alpha", &Zelk::h_c, "0.5", one(0.5)},
    {"storey_damping", "zelk_gui02", {{"prop", "5"}}, "c", &Zelk::h_c, "5", arma::mat{{5, 10000, 10000}},
     "5 10000 10000"},
    {"storey_mass_zero", "zelk_gui02", {{"prop", "4"}}, "m", &Zelk::h_m, "0", std::nullopt, "0 1000 1000"},
    {"dampers_rounded", "zelk_gui02", {{"tmdamp", "1"}}, "numtmd", &Zelk::h_numtmd, "2.4", one(2)},
    {"damper_above_the_top", "zelk_gui02", {{"tmdamp", "1"}}, "nodloc", &Zelk::h_nodloc, "4", std::nullopt},
    {"damper_node_not_rounded", "zelk_gui02", {{"tmdamp", "1"}}, "nodloc", &Zelk::h_nodloc, "2.5", std::nullopt},
    {"damper_mass", "zelk_gui02", {{"tmdamp", "1"}}, "md", &Zelk::h_md, "7", one(7)},
    {"modes_rounded", "zelk_gui03", {}, "nummode", &Zelk::h_num, "2.6", one(3)},
    {"modes_beyond_the_storeys", "zelk_gui03", {}, "nummode", &Zelk::h_num, "4", std::nullopt},
    {"modes_of_the_dampers", "zelk_gui03", {{"tmdamp", "1"}, {"numtmd", "1"}}, "nummode", &Zelk::h_num, "4", one(4)},
    {"record_scale", "zelk_gui04", {}, "scale", &Zelk::h_scale, "-2.5", one(-2.5)},
    {"no_components", "zelk_gui04", {{"periodic", "1"}}, "numfreq", &Zelk::h_num, "0", std::nullopt},
    {"period_zero", "zelk_gui04", {{"periodic", "1"}, {"numfreq", "1"}}, "Tf", &Zelk::h_Tf, "0", std::nullopt},
    {"phase_beyond_a_turn", "zelk_gui04", {{"periodic", "1"}, {"numfreq", "1"}}, "phase", &Zelk::h_phase, "-7",
     std::nullopt},
    {"amplitude", "zelk_gui04", {{"periodic", "1"}, {"numfreq", "1"}}, "pmax", &Zelk::h_pmax, "-300", one(-300)},
    {"concentrated_node_rounded", "zelk_gui04", {{"periodic", "1"}, {"lddistr", "3"}}, "nod_con", &Zelk::h_nod_con,
     "2.5", one(3)},
    {"force_limit_zero", "zelk_gui05", {{"control", "1"}}, "maxF", &Zelk::h_maxF, "0", std::nullopt},
    {"force_node_rounded", "zelk_gui05", {{"control", "1"}, {"singl", "1"}, {"numsingle", "1"}}, "Esingle",
     &Zelk::h_Esingle, "1.6", one(2)},
    {"force_weight", "zelk_gui05", {{"control", "1"}, {"singl", "1"}, {"numsingle", "1"}}, "wsingle",
     &Zelk::h_wsingle, "2", one(2)},
    {"force_pairs", "zelk_gui05", {{"control", "1"}}, "selfeq", &Zelk::h_selfeq, "2", one(2)},
    {"pair_weight_zero", "zelk_gui05", {{"control", "1"}, {"selfeq", "1"}}, "weq", &Zelk::h_weq, "0",
     std::nullopt},
    {"modal_weight", "zelk_gui05", {{"control", "1"}, {"nummode", "1"}}, "wmod", &Zelk::h_weight, "0", one(0)},
    {"nodal_velocity_weight", "zelk_gui05", {{"control", "1"}, {"modal", "0"}}, "scale_v", &Zelk::h_wscale, "0",
     one(0)},
    {"unscaled_velocity_weight", "zelk_gui05", {{"control", "1"}, {"modal", "0"}, {"typ1", "0"}}, "scale_vel",
     &Zelk::h_wscale, "0", std::nullopt},
    {"element_weight_negative", "zelk_gui05", {{"control", "1"}, {"defweight", "1"}, {"numdefm", "1"}}, "weight",
     &Zelk::h_weight, "-1", std::nullopt},
    {"deformation_scale", "zelk_gui05", {{"control", "1"}, {"defweight", "1"}}, "scale_el", &Zelk::h_wscale, "3",
     one(3)},
    {"iterations_zero", "zelk_gui06", {{"it", "1"}}, "iter", &Zelk::h_iter, "0", std::nullopt},
    {"odd_number_of_steps", "zelk_gui06", {}, "numsteps", &Zelk::h_numsteps, "401", std::nullopt},
    {"steps_rounded", "zelk_gui06", {}, "numsteps", &Zelk::h_numsteps, "399.6", one(400)},
    {"time_step_of_a_free_vibration", "zelk_gui06", {{"quake", "0"}, {"freevib", "1"}}, "dtime", &Zelk::h_dtime,
     "0.01", one(0.01)},
    {"delay_rounded", "zelk_gui06", {{"control", "1"}}, "delay", &Zelk::h_delay, "1.5", one(2)},
};

class WindowsAndRunAgree : public ZelkInputWindows, public ::testing::WithParamInterface<AgreementCase> {};

TEST_P(WindowsAndRunAgree, OnTheVerdictAndTheStoredValue) {
    const AgreementCase& c = GetParam();
    Zelk& z = s.z;
    start();
    if (c.box == nullptr) {
        type(z.h_ndof(0), c.typed);
        click(welcome(), "DONE");
    } else {
        type(z.h_ndof(0), "3");
        click(welcome(), "DONE");
        for (Handle f : g.figures()) g.close(f);
        for (const auto& [name, value] : c.state) zelk::assign(z, name, value);
        table.call(c.window, {one(0)}, 0);
        type(z.*c.box, c.typed);
        // BACK stores as DONE does, without leading on to a run.
        click(g.figures().front(), "BACK");
    }
    const bool window_refused = !error_windows().empty();
    EXPECT_EQ(window_refused, !c.stored) << "the window";
    const arma::mat& window_stored = z.*std::get<arma::mat Zelk::*>(zelk::variable(c.name).variable);

    std::vector<std::pair<std::string, std::string>> assignments = {{"ndof", "3"}};
    assignments.insert(assignments.end(), c.state.begin(), c.state.end());
    assignments.emplace_back(c.name, c.batch ? c.batch : c.typed);
    std::optional<Zelk> headless;
    try {
        headless = zelk::headless_parameters(assignments);
    } catch (const platform::UsageError& e) {
        EXPECT_FALSE(c.stored) << "the run without windows refused: " << e.what();
    }
    EXPECT_EQ(!headless, !c.stored) << "the run without windows";
    if (!c.stored || !headless) return;
    const arma::mat& batch_stored = (*headless).*std::get<arma::mat Zelk::*>(zelk::variable(c.name).variable);
    EXPECT_NEAR_TOL(window_stored, *c.stored);
    EXPECT_NEAR_TOL(batch_stored, *c.stored);
}

INSTANTIATE_TEST_SUITE_P(EveryWindow, WindowsAndRunAgree, ::testing::ValuesIn(agreement_cases),
                         [](const auto& info) { return std::string(info.param.label); });

// Every check box and radio button described in the windows' rules, clicked on its widget in its
// window: it stores its own choice (a radio button its value, a check box its new state) and
// no other choice of the program changes, but for what its window settles.
TEST_F(ZelkInputWindows, EverySwitchStoresItsOwnChoice) {
    Zelk& z = s.z;
    start();
    type(z.h_ndof(0), "3");
    click(welcome(), "DONE");
    const auto choices = [&] {
        std::vector<std::pair<std::string, arma::mat>> held;
        for (const zelk::WindowRules& w : zelk::input_window_rules())
            for (const zelk::Row& row : w.rows)
                if (row.clicked)
                    held.emplace_back(std::string(row.name),
                                      z.*std::get<arma::mat Zelk::*>(zelk::variable(row.name).variable));
        return held;
    };
    for (const zelk::WindowRules& w : zelk::input_window_rules()) {
        for (const zelk::Row& row : w.rows) {
            if (!row.clicked) continue;
            const zelk::Switch& control = *row.clicked;
            std::vector<double> values = control.values;
            if (control.check) values = {0, 1};  // unchecked, then checked: both changes
            for (double value : values) {
                SCOPED_TRACE(std::string(w.window) + " " + std::string(row.name) + " " + platform::num2str(value));
                for (Handle f : g.figures()) g.close(f);
                // Every option shown: the control options and the harmonic load's distributions.
                for (const auto& [name, held] : {std::pair{"control", "1"}, {"periodic", "1"}}) zelk::assign(z, name, held);
                arma::mat& chosen = z.*std::get<arma::mat Zelk::*>(zelk::variable(row.name).variable);
                if (control.check) chosen = one(1 - value);
                else if (chosen.n_elem == 1 && chosen(0) == value) chosen = one(value == values.front() ? values.back()
                                                                                                    : values.front());
                table.call(std::string(w.window), {one(0)}, 0);
                const Handle window = g.figures().front();
                const std::string callback = zelk::switch_callback(w, row.name, value);
                const auto found = g.findobj(window, {{"Callback", text(callback)}});
                ASSERT_EQ(found.size(), 1u) << callback;
                const auto before = choices();
                click(found.front());
                EXPECT_TRUE(error_windows().empty());
                EXPECT_NEAR_TOL(chosen, one(value));
                const auto after = choices();
                for (std::size_t i = 0; i < before.size(); ++i) {
                    const bool settled =
                        std::find(w.settles.begin(), w.settles.end(), before[i].first) != w.settles.end();
                    if (before[i].first != row.name && !settled) {
                        EXPECT_NEAR_TOL(after[i].second, before[i].second) << before[i].first;
                    }
                }
            }
        }
    }
}

}  // namespace
