#include "platform/graphics/renderer.hpp"

#include "platform/core/text.hpp"
#include "platform/graphics/axes_view.hpp"
#include "platform/graphics/figure_window.hpp"
#include "platform/graphics/qt_style.hpp"

#include <qcustomplot.h>

#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QFontMetricsF>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMoveEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace platform::graphics {
namespace {

int px(double v) { return int(std::lround(v)); }

// The smallest canvas a user can shrink a figure to: a plot keeps its title, axis labels and
// tick labels apart, the longest axis label beside its axis. A figure made smaller keeps its
// own size as its least.
constexpr QSize smallest_canvas(480, 360);

// Widget updates made for the model must not come back as user actions.
struct Applying {
    bool& flag;
    bool previous;
    explicit Applying(bool& f) : flag(f), previous(f) { flag = true; }
    ~Applying() { flag = previous; }
};

Qt::Alignment horizontal(const std::string& a) {
    return a == "left" ? Qt::AlignLeft : a == "right" ? Qt::AlignRight : Qt::AlignHCenter;
}

// Selected rows (1-based) of a list box from its Value.
std::vector<int> selected_rows(const arma::mat& value) {
    std::vector<int> rows;
    for (double v : value)
        if (std::isfinite(v) && v >= 1 && v == std::floor(v)) rows.push_back(int(v));
    return rows;
}

// A list box that shows its lines whole: every column of the longest line without a
// horizontal scroll bar and a whole number of rows, in its box as placed.
class ListBox : public QListWidget {
public:
    explicit ListBox(QWidget* parent) : QListWidget(parent) {
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }

    // The asked-for face, one pixel smaller at a time down to a size still easily read, then
    // condensed, until the longest line fits beside the vertical scroll bar (when the rows need
    // one): a fixed-pitch face keeps its columns in line. The rows then fill the height the box
    // holds whole, and what is left under the last one stays blank instead of showing a cut
    // row. The row at the top stays at the top.
    void fit_lines(QFont font) {
        doItemsLayout();
        const int top = indexAt(QPoint(1, 1)).row();
        const int inner_width = width() - 2 * frameWidth(), inner_height = height() - 2 * frameWidth();
        const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
        // What a row adds to its text's height, whatever the size.
        const int row_padding = count() > 0 ? std::max(0, sizeHintForRow(0) - fontMetrics().height()) : 0;
        auto room = [&](const QFont& f) {
            const int rows = std::max(1, inner_height / (QFontMetrics(f).height() + row_padding));
            return inner_width - (count() > rows ? bar : 0) - 2 * text_margin();
        };
        constexpr int readable = 10;
        for (int pixels = font.pixelSize(); pixels > readable && longest_line(font) > room(font); --pixels)
            font.setPixelSize(pixels - 1);
        for (int stretch = 99; stretch >= 50 && longest_line(font) > room(font); --stretch) font.setStretch(stretch);
        if (font != this->font()) setFont(font);
        const int row = count() > 0 ? std::max(1, sizeHintForRow(0)) : fontMetrics().height();
        setViewportMargins(0, 0, 0, std::max(0, inner_height % row));
        doItemsLayout();
        if (top >= 0 && indexAt(QPoint(1, 1)).row() != top) scrollToItem(item(top), QAbstractItemView::PositionAtTop);
    }

private:
    // The space an item's text keeps from the left and right of its row.
    int text_margin() const { return style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1; }
    int longest_line(const QFont& font) const {
        const QFontMetrics metrics(font);
        int longest = 0;
        for (int i = 0; i < count(); ++i) longest = std::max(longest, metrics.horizontalAdvance(item(i)->text()));
        return longest;
    }
};

}  // namespace

std::string figure_title(const Graphics& g, Handle figure) {
    std::string name = g.get_text(figure, "Name");
    bool integer = figure == std::floor(figure) && figure > 0;
    if (!g.is_on(figure, "NumberTitle") || !integer) return name;
    std::string number = "Figure " + platform::num2str(figure);
    return name.empty() ? number : number + ": " + name;
}

Renderer::Renderer(Graphics& graphics) : graphics_(graphics) {
    // One look on every platform, so colours set by the programs show as set.
    if (auto* style = QStyleFactory::create("Fusion")) QApplication::setStyle(style);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect r = screen->geometry();
        graphics_.set_screen_size(r.width(), r.height());
    }
    graphics_.set_observer(this);
    graphics_.set_text_measure([](const Graphics& g, Handle text) {
        const QRectF r = QFontMetricsF(object_font(g, text))
                             .boundingRect(QRectF(), Qt::AlignLeft, QString::fromStdString(g.get_text(text, "String")));
        return std::pair<double, double>{r.width() * 72.0 / 96.0, r.height() * 72.0 / 96.0};
    });
    std::vector<Handle> figures = graphics_.figures();
    for (auto it = figures.rbegin(); it != figures.rend(); ++it) {
        build_figure(*it);
        std::vector<Handle> pending = graphics_.allchild(*it);
        for (auto c = pending.rbegin(); c != pending.rend(); ++c) {
            if (graphics_.type(*c) == ObjectType::uicontrol) build_control(*c);
            if (graphics_.type(*c) == ObjectType::axes) build_axes(*c);
        }
    }
}

Renderer::~Renderer() {
    graphics_.set_observer(nullptr);
    graphics_.set_text_measure(nullptr);
    for (auto& box : error_boxes_) delete box.data();
    for (auto& [h, w] : figures_) delete w.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

FigureWindow* Renderer::figure_window(Handle figure) const {
    auto it = figures_.find(figure);
    return it == figures_.end() ? nullptr : it->second.data();
}

QWidget* Renderer::window(Handle figure) const { return figure_window(figure); }

QWidget* Renderer::widget(Handle control) const {
    auto it = controls_.find(control);
    return it == controls_.end() ? nullptr : it->second.data();
}

QCustomPlot* Renderer::plot(Handle axes) const {
    auto it = plots_.find(axes);
    return it == plots_.end() ? nullptr : it->second.data();
}

std::vector<QMessageBox*> Renderer::error_boxes() const {
    std::vector<QMessageBox*> out;
    for (const auto& b : error_boxes_)
        if (b) out.push_back(b.data());
    return out;
}

// --- figures -----------------------------------------------------------------------------------
void Renderer::build_figure(Handle h) {
    auto* window = new FigureWindow(*this, h);  // deleted in object_deleting or the destructor
    figures_[h] = window;
    apply_figure(h, "");
}

void Renderer::apply_figure(Handle h, std::string_view property) {
    FigureWindow* w = figure_window(h);
    if (!w) return;
    Applying guard(applying_);
    auto is = [&](const char* name) { return property.empty() || property == name; };
    if (is("Name") || is("NumberTitle")) w->setWindowTitle(QString::fromStdString(figure_title(graphics_, h)));
    if (is("Color")) {
        QPalette pal = w->canvas()->palette();
        pal.setColor(QPalette::Window, to_qcolor(graphics_.get(h, "Color")));
        w->canvas()->setPalette(pal);
        for (Handle c : graphics_.allchild(h))
            if (graphics_.type(c) == ObjectType::axes) mark_plot_dirty(c);
    }
    if (is("MenuBar") || is("ToolBar") || is("Position") || is("Units") || is("Resize")) {
        bool menu = graphics_.get_text(h, "MenuBar") != "none";
        std::string tool = graphics_.get_text(h, "ToolBar");
        w->set_chrome(menu, tool == "figure" || (tool == "auto" && menu));
        PixelRect r = graphics_.pixel_position(h);
        arma::mat screen = graphics_.get_matrix(graphics_.root(), "ScreenSize");
        double screen_pixels = screen(3) * (graphics_.get_text(graphics_.root(), "Units") == "pixels"
                                                ? 1.0
                                                : Graphics::pixels_per_unit(graphics_.get_text(graphics_.root(), "Units")));
        int chrome = w->chrome_height();
        int width = std::max(1, px(r[2])), height = std::max(1, px(r[3]));
        int top = px(screen_pixels - r[1] - r[3]) - chrome;
        w->setMinimumSize(0, 0);
        w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        w->setGeometry(px(r[0]), top, width, height + chrome);
        if (!graphics_.is_on(h, "Resize")) w->setFixedSize(width, height + chrome);
        else w->setMinimumSize(std::min(width, smallest_canvas.width()), std::min(height, smallest_canvas.height()) + chrome);
        place_children(h);
    }
    if (is("Visible")) {
        std::erase(held_windows_, h);
        const bool visible = graphics_.is_on(h, "Visible");
        if (visible && !w->isVisible() && holding()) {
            held_windows_.push_back(h);
            std::erase(front_order_, h);
            front_order_.push_back(h);
        } else if (visible && !w->isVisible()) {
            w->show();
        } else {
            w->setVisible(visible);
        }
    }
}

namespace {

// Delivers the move and resize events a widget hidden since it was placed still waits for,
// parents before children, as showing it would: a plot lays itself out and draws its buffer
// now, while no one sees the window, instead of after the window is on the screen.
void settle_geometry(QWidget& w) {
    if (w.testAttribute(Qt::WA_PendingMoveEvent)) {
        QMoveEvent moved(w.pos(), w.pos());
        QCoreApplication::sendEvent(&w, &moved);
        w.setAttribute(Qt::WA_PendingMoveEvent, false);
    }
    if (w.testAttribute(Qt::WA_PendingResizeEvent)) {
        QResizeEvent resized(w.size(), QSize());
        QCoreApplication::sendEvent(&w, &resized);
        w.setAttribute(Qt::WA_PendingResizeEvent, false);
    }
    for (QObject* child : w.children())
        if (auto* widget = qobject_cast<QWidget*>(child); widget && !widget->isWindow()) settle_geometry(*widget);
}

}  // namespace

bool Renderer::holding() const { return graphics_.busy() || graphics_.in_callback(); }


void Renderer::show_held_windows() {
    if (held_windows_.empty() && front_order_.empty()) return;
    std::vector<Handle> held, front;
    held.swap(held_windows_);
    front.swap(front_order_);
    // Everything that takes time happens before the first window appears: the windows lay out
    // their canvases, the plots are drawn at the canvases' sizes, and showing is then only
    // mapping windows whose contents are ready to paint.
    std::vector<FigureWindow*> ready;
    for (Handle h : held) {
        FigureWindow* w = figure_window(h);
        if (!w || !graphics_.ishandle(h) || !graphics_.is_on(h, "Visible")) continue;
        w->ensurePolished();
        if (QLayout* layout = w->layout()) layout->activate();
        place_children(h);
        ready.push_back(w);
    }
    flush();
    for (FigureWindow* w : ready) settle_geometry(*w);
    for (FigureWindow* w : ready) w->show();
    // Then the windows come to the front in the order the program asked for them: the window
    // it made current last (the run control window after a run) ends up in front.
    FigureWindow* last = nullptr;
    for (Handle h : front) {
        FigureWindow* w = figure_window(h);
        if (!w || !w->isVisible()) continue;
        w->raise();
        last = w;
    }
    if (last) last->activateWindow();
}

void Renderer::place_children(Handle figure) {
    for (Handle c : graphics_.allchild(figure)) {
        if (graphics_.type(c) == ObjectType::uicontrol) place_control(c);
        if (graphics_.type(c) == ObjectType::axes) mark_plot_dirty(c);
    }
}

void Renderer::user_closed(Handle figure) {
    if (graphics_.ishandle(figure)) graphics_.close(figure);
}

void Renderer::user_resized(Handle figure, int width, int height) {
    if (applying_ || !graphics_.ishandle(figure)) return;
    PixelRect r = graphics_.pixel_position(figure);
    if (px(r[2]) == width && px(r[3]) == height) return;
    // The top edge stays where it is on screen, as a window frame resizes.
    double bottom = r[1] + r[3] - height;
    std::string units = graphics_.get_text(figure, "Units");
    double f = units == "normalized" ? 0 : Graphics::pixels_per_unit(units);
    if (f == 0) {
        arma::mat s = graphics_.get_matrix(graphics_.root(), "ScreenSize");
        graphics_.user_action(figure, "Position",
                              row({r[0] / s(2), bottom / s(3), width / s(2), height / s(3)}), false);
    } else {
        graphics_.user_action(figure, "Position", row({r[0] / f, bottom / f, width / f, height / f}), false);
    }
}

// --- controls ----------------------------------------------------------------------------------
void Renderer::build_control(Handle h) {
    FigureWindow* fw = figure_window(graphics_.parent(h));
    if (!fw) return;
    QWidget* canvas = fw->canvas();
    std::string style = graphics_.get_text(h, "Style");
    QWidget* w = nullptr;  // owned by the canvas
    if (style == "text") {
        auto* label = new QLabel(canvas);
        label->setWordWrap(true);
        w = label;
    } else if (style == "edit") {
        w = new QLineEdit(canvas);
    } else if (style == "frame") {
        auto* frame = new QFrame(canvas);
        frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
        w = frame;
    } else if (style == "checkbox") {
        w = new QCheckBox(canvas);
    } else if (style == "radiobutton") {
        auto* radio = new QRadioButton(canvas);
        radio->setAutoExclusive(false);  // the programs set the other buttons' values
        w = radio;
    } else if (style == "listbox") {
        w = new ListBox(canvas);
    } else {
        w = new QPushButton(canvas);
    }
    w->setProperty("graphicsHandle", h);
    controls_[h] = w;
    connect_control(h, w);
    apply_control(h, "");
    w->raise();  // later controls lie on top of earlier ones
}

void Renderer::connect_control(Handle h, QWidget* w) {
    Graphics& g = graphics_;
    if (auto* b = qobject_cast<QPushButton*>(w)) {
        connect(b, &QPushButton::clicked, this, [this, h, &g] {
            if (!applying_) g.user_action(h, "", Value(), true);
        });
    } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {  // check box, radio button
        connect(b, &QAbstractButton::clicked, this, [this, h, &g](bool checked) {
            if (applying_ || !g.ishandle(h)) return;
            g.user_action(h, "Value", scalar(g.get_number(h, checked ? "Max" : "Min")), true);
        });
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
        // The text is stored as it is typed, so a button pressed next reads it; the callback
        // runs once the entry is finished (Return or leaving the box).
        connect(e, &QLineEdit::textEdited, this, [this, h, &g, e](const QString& text) {
            if (applying_ || !g.ishandle(h)) return;
            e->setProperty("editedSinceCallback", true);
            g.user_action(h, "String", text.toStdString(), false);
        });
        connect(e, &QLineEdit::editingFinished, this, [this, h, &g, e] {
            if (applying_ || !g.ishandle(h) || !e->property("editedSinceCallback").toBool()) return;
            e->setProperty("editedSinceCallback", false);
            g.user_action(h, "String", e->text().toStdString(), true);
        });
    } else if (auto* l = qobject_cast<QListWidget*>(w)) {
        connect(l, &QListWidget::itemSelectionChanged, this, [this, h, &g, l] {
            if (applying_ || !g.ishandle(h)) return;
            std::vector<double> rows;
            for (int i = 0; i < l->count(); ++i)
                if (l->item(i)->isSelected()) rows.push_back(i + 1);
            g.user_action(h, "Value", arma::mat(arma::rowvec(rows)), true);
        });
        // ListboxTop follows the user's scrolling, so the program reads the row at the top.
        connect(l->verticalScrollBar(), &QScrollBar::valueChanged, this, [this, h, &g, l] {
            if (applying_ || !g.ishandle(h)) return;
            QModelIndex top = l->indexAt(QPoint(1, 1));
            if (top.isValid() && g.get_number(h, "ListboxTop") != top.row() + 1)
                g.user_action(h, "ListboxTop", scalar(top.row() + 1), false);
        });
    }
}

void Renderer::place_control(Handle h) {
    QWidget* w = widget(h);
    if (!w || !w->parentWidget()) return;
    PixelRect r = graphics_.pixel_position(h);
    int canvas_height = w->parentWidget()->height();
    w->setGeometry(px(r[0]), px(canvas_height - r[1] - r[3]), std::max(0, px(r[2])), std::max(0, px(r[3])));
    if (auto* list = dynamic_cast<ListBox*>(w)) list->fit_lines(object_font(graphics_, h));
}

void Renderer::apply_control(Handle h, std::string_view property) {
    QWidget* w = widget(h);
    if (!w) return;
    if (property == "Style") {  // another kind of widget
        controls_.erase(h);
        w->hide();
        w->deleteLater();
        build_control(h);
        return;
    }
    Applying guard(applying_);
    const Graphics& g = graphics_;
    QColor background = to_qcolor(g.get(h, "BackgroundColor"));
    QColor foreground = to_qcolor(g.get(h, "ForegroundColor"));
    QPalette pal = w->palette();
    for (auto role : {QPalette::Window, QPalette::Button, QPalette::Base}) pal.setColor(role, background);
    for (auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text}) pal.setColor(role, foreground);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
    w->setFont(object_font(g, h));
    std::string enable = g.get_text(h, "Enable");
    w->setEnabled(enable != "off");
    Qt::Alignment align = horizontal(g.get_text(h, "HorizontalAlignment"));
    QString text = QString::fromStdString(g.get_text(h, "String"));

    if (auto* label = qobject_cast<QLabel*>(w)) {
        QStringList lines;
        for (const auto& l : g.get_lines(h, "String")) lines << QString::fromStdString(l);
        label->setText(lines.join('\n'));
        label->setAlignment(align | Qt::AlignTop);
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        if (edit->text() != text) edit->setText(text);
        edit->setAlignment(align | Qt::AlignVCenter);
        edit->setReadOnly(enable == "inactive");
    } else if (auto* list = qobject_cast<QListWidget*>(w)) {
        QStringList items;
        for (const auto& l : g.get_lines(h, "String")) items << QString::fromStdString(l);
        bool same = list->count() == items.size();
        for (int i = 0; same && i < items.size(); ++i) same = list->item(i)->text() == items[i];
        if (!same) {
            list->clear();
            list->addItems(items);
        }
        place_control(h);  // the face and the rows fit the box before the list scrolls in it
        bool multiple = g.get_number(h, "Max") - g.get_number(h, "Min") > 1;
        list->setSelectionMode(multiple ? QAbstractItemView::MultiSelection : QAbstractItemView::SingleSelection);
        // The selection is set only where it differs, and the view scrolls only when the
        // program moves ListboxTop or builds the list: a user's click changes neither.
        std::vector<int> wanted = selected_rows(g.get_matrix(h, "Value"));
        std::vector<int> shown;
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->isSelected()) shown.push_back(i + 1);
        std::erase_if(wanted, [&](int row) { return row > list->count(); });
        std::sort(wanted.begin(), wanted.end());
        wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
        if (wanted != shown) {
            list->clearSelection();
            for (int row : wanted) list->item(row - 1)->setSelected(true);
        }
        int top = int(g.get_number(h, "ListboxTop"));
        bool scroll = property.empty() || property == "ListboxTop" || property == "String" || !same;
        if (scroll && top >= 1 && top <= list->count())
            list->scrollToItem(list->item(top - 1), QAbstractItemView::PositionAtTop);
    } else if (auto* button = qobject_cast<QPushButton*>(w)) {
        button->setText(text);
        // A flat face in the control's colour with a raised edge that sinks when pressed, the
        // caption where the control's alignment puts it.
        const std::string h_align = g.get_text(h, "HorizontalAlignment");
        const QString align = h_align == "left" ? "left" : h_align == "right" ? "right" : "center";
        button->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: %2; text-align: %3;"
                                             " border: 2px outset %1; padding: 0px 1px; }"
                                             " QPushButton:pressed { border-style: inset; }"
                                             " QPushButton:disabled { color: %4; }")
                                  .arg(background.name(), foreground.name(), align,
                                       pal.color(QPalette::Disabled, QPalette::ButtonText).name()));
    } else if (auto* check = qobject_cast<QAbstractButton*>(w)) {
        check->setText(text);
        check->setChecked(g.get_number(h, "Value") == g.get_number(h, "Max"));
    }
    place_control(h);
    w->setVisible(g.is_on(h, "Visible"));
}

// --- axes --------------------------------------------------------------------------------------
void Renderer::build_axes(Handle h) {
    FigureWindow* fw = figure_window(graphics_.parent(h));
    if (!fw) return;
    auto* plot = new QCustomPlot(fw->canvas());  // owned by the canvas
    plot->setAttribute(Qt::WA_TransparentForMouseEvents, fw->plot_mode() == PlotMode::none);
    plot->setGeometry(fw->canvas()->rect());
    plot->lower();  // controls always lie above plots
    plots_[h] = plot;
    plot->show();
    mark_plot_dirty(h);
}

void Renderer::mark_plot_dirty(Handle axes) {
    dirty_plots_.insert(axes);
    schedule_flush();
}

void Renderer::schedule_flush() {
    if (flush_scheduled_) return;
    flush_scheduled_ = true;
    QTimer::singleShot(0, this, [this] { flush(); });
}

void Renderer::flush() {
    flush_scheduled_ = false;
    std::set<Handle> dirty;
    dirty.swap(dirty_plots_);
    for (Handle ax : dirty) {
        QCustomPlot* p = plot(ax);
        if (!p || !graphics_.ishandle(ax)) continue;
        if (p->parentWidget()) p->setGeometry(p->parentWidget()->rect());
        draw_axes(graphics_, ax, *p, trails_);
    }
}

// --- observer ----------------------------------------------------------------------------------
void Renderer::object_created(Handle h) {
    switch (graphics_.type(h)) {
        case ObjectType::figure: build_figure(h); break;
        case ObjectType::uicontrol: build_control(h); break;
        case ObjectType::axes: build_axes(h); break;
        case ObjectType::line:
        case ObjectType::patch:
            follow_erase_mode(h);
            mark_plot_dirty(graphics_.parent(h));
            break;
        case ObjectType::text: mark_plot_dirty(graphics_.parent(h)); break;
        case ObjectType::root: break;
    }
}

void Renderer::property_changed(Handle h, std::string_view property) {
    switch (graphics_.type(h)) {
        case ObjectType::figure: apply_figure(h, property); break;
        case ObjectType::uicontrol: apply_control(h, property); break;
        case ObjectType::axes: mark_plot_dirty(h); break;
        case ObjectType::line:
        case ObjectType::patch:
            follow_erase_mode(h);
            mark_plot_dirty(graphics_.parent(h));
            break;
        case ObjectType::text: mark_plot_dirty(graphics_.parent(h)); break;
        case ObjectType::root: break;
    }
}

// An object drawn with EraseMode "none" leaves its earlier outline painted when it moves; with
// any other mode the next drawing erases it.
void Renderer::follow_erase_mode(Handle h) {
    if (graphics_.get_text(h, "EraseMode") != "none") {
        forget_trails(h);
        return;
    }
    std::pair<arma::mat, arma::mat> outline{graphics_.get_matrix(h, "XData"), graphics_.get_matrix(h, "YData")};
    auto drawn = drawn_outlines_.find(h);
    if (drawn != drawn_outlines_.end()) {
        const auto& [x, y] = drawn->second;
        const bool moved = x.n_elem != outline.first.n_elem || y.n_elem != outline.second.n_elem ||
                           arma::any(arma::vectorise(x) != arma::vectorise(outline.first)) ||
                           arma::any(arma::vectorise(y) != arma::vectorise(outline.second));
        if (!moved) return;
        if (x.n_elem > 0 && x.n_elem == y.n_elem) trails_[h].push_back(drawn->second);
    }
    drawn_outlines_[h] = std::move(outline);
}

void Renderer::forget_trails(Handle h) {
    drawn_outlines_.erase(h);
    trails_.erase(h);
}

void Renderer::object_deleting(Handle h) {
    ObjectType type = graphics_.type(h);
    if (type == ObjectType::line || type == ObjectType::patch || type == ObjectType::text) {
        forget_trails(h);
        mark_plot_dirty(graphics_.parent(h));
        return;
    }
    // Forget the widgets of the subtree; the figure window takes its children along. Deletion
    // waits for the event loop: the widget whose callback closes its own window is still busy.
    std::vector<Handle> subtree{h};
    for (std::size_t i = 0; i < subtree.size(); ++i)
        for (Handle c : graphics_.allchild(subtree[i])) subtree.push_back(c);
    for (Handle d : subtree) {
        if (auto it = controls_.find(d); it != controls_.end()) {
            if (type != ObjectType::figure && it->second) {
                it->second->hide();
                it->second->deleteLater();
            }
            controls_.erase(it);
        }
        if (auto it = plots_.find(d); it != plots_.end()) {
            if (type != ObjectType::figure && it->second) {
                it->second->hide();
                it->second->deleteLater();
            }
            plots_.erase(it);
        }
        dirty_plots_.erase(d);
        forget_trails(d);
    }
    if (auto it = figures_.find(h); it != figures_.end()) {
        if (it->second) {
            it->second->hide();
            it->second->deleteLater();
        }
        figures_.erase(it);
        std::erase(held_windows_, h);
        std::erase(front_order_, h);
        QTimer::singleShot(0, this, [this] { check_no_figures(); });
    }
}

bool Renderer::nothing_left_open() const {
    if (!graphics_.figures().empty()) return false;
    // A message about a failed callback is still being read: the program ends when it is
    // dismissed, not under the reader's eyes.
    for (const auto& box : error_boxes_)
        if (box && box->isVisible()) return false;
    return true;
}

void Renderer::check_no_figures() {
    if (waiting_ && nothing_left_open()) waiting_->quit();
}

void Renderer::figure_raised(Handle h) {
    FigureWindow* w = figure_window(h);
    if (!w) return;
    // While windows wait to be shown, a window asked to the front waits its turn with them,
    // so the one asked for last ends up in front of those that appear after it was asked.
    if (holding() || !held_windows_.empty()) {
        std::erase(front_order_, h);
        front_order_.push_back(h);
        if (graphics_.is_on(h, "Visible") && !w->isVisible() &&
            std::find(held_windows_.begin(), held_windows_.end(), h) == held_windows_.end())
            held_windows_.push_back(h);
        return;
    }
    if (graphics_.is_on(h, "Visible") && !w->isVisible()) w->show();
    w->raise();
    w->activateWindow();
}

void Renderer::callback_failed(std::string_view message) {
    // Non-blocking: the program stays usable while the message is shown.
    auto* box = new QMessageBox(QMessageBox::Warning, "Error", QString::fromStdString(std::string(message)),
                                QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    QObject::connect(box, &QMessageBox::finished, this, [this] { QTimer::singleShot(0, this, [this] { check_no_figures(); }); });
    box->show();
    error_boxes_.emplace_back(box);
}

void Renderer::draw_now() {
    flush();
    show_held_windows();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void Renderer::callback_ended() {
    if (!graphics_.busy()) show_held_windows();
}

void Renderer::busy_changed(bool busy) {
    if (busy) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        draw_now();  // the cursor changes before the computation holds the event loop
    } else {
        show_held_windows();
        QApplication::restoreOverrideCursor();
    }
}

void Renderer::run_until_no_figures() {
    if (nothing_left_open()) return;
    QEventLoop loop;
    waiting_ = &loop;
    loop.exec();
    waiting_ = nullptr;
}

struct QtProgram::Running {
    QApplication application;
    Renderer renderer;
    Running(Graphics& g, int& argc, char** argv) : application(argc, argv), renderer(g) {}
};

QtProgram::QtProgram(Graphics& graphics, int& argc, char** argv) : graphics_(graphics), argc_(argc), argv_(argv) {}

QtProgram::~QtProgram() = default;

GraphicsStartup QtProgram::startup() {
    return {.initialise =
                [this] {
                    running_ = std::make_unique<Running>(graphics_, argc_, argv_);
                    return std::vector<std::string>(argv_ + 1, argv_ + argc_);
                },
            .terminate = [this] { running_.reset(); }};
}

}  // namespace platform::graphics
