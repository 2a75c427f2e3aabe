// zelk_gui's system properties, analysis type and run control windows on real widgets: a user
// types, clicks arrows, radio buttons, check boxes, DONE, BACK and QUIT, and runs an
// eigenvalue analysis; the tests read what the widgets show and what the program stored.
#include "engine/figures.hpp"
#include "platform/core/text.hpp"
#include "platform/graphics/renderer.hpp"
#include "platform/graphics/snapshot.hpp"
#include "tolerance.hpp"
#include "zelk_fixture.hpp"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <array>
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

// One error window per failed check; the entries that pass are stored all the same.
TEST_F(ZelkInputWindows, EveryFailedCheckOpensItsOwnErrorWindow) {
    open_system_properties();
    Zelk& z = s.z;
    fit_dampers("2");
    type(z.h_m, "0");
    type(z.h_k, "5000000");
    type(z.h_c, "-1");
    type(z.h_nodloc, "30");
    type(z.h_kd, "70");
    click(only(system_properties), "DONE");
    EXPECT_EQ(error_windows().size(), 3u);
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

// Three storeys and three dampers: every row has three entries.
TEST_F(ZelkInputWindows, ArrowsStepThroughEveryRowWithinItsBounds) {
    open_system_properties("3");
    Zelk& z = s.z;
    click(z.h_prop5);
    fit_dampers("3");
    click(z.h_prop5);  // stores the number of dampers
    for (const ArrowCase& c : arrow_cases) {
        SCOPED_TRACE(c.row);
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
    // Every build of the window starts the indices at 1 again.
    click(z.h_m_next);
    open_analysis_type();
    click(only(analysis_type), "BACK");
    EXPECT_EQ(z.i_m, 1);
    EXPECT_EQ(shows(z.h_m_idx), "m1");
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

// With a time history analysis DONE goes to the loading window, which this build does not
// have yet: the user is told so.
TEST_F(ZelkInputWindows, TimeHistoryAnalysisLeadsToTheLoadingWindowSeam) {
    open_system_properties();
    open_analysis_type();
    click(only(analysis_type), "DONE");
    EXPECT_TRUE(windows_named(analysis_type).empty());
    const auto boxes = renderer.error_boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes.front()->text().toStdString().find("zelk_gui04: this window is not available in this build"),
              std::string::npos);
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
