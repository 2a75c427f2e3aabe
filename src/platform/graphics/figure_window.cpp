#include "platform/graphics/figure_window.hpp"

#include "platform/graphics/axes_view.hpp"
#include "platform/graphics/renderer.hpp"

#include <qcustomplot.h>

#include <QAction>
#include <QBuffer>
#include <QCoreApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgGenerator>
#include <QToolBar>

namespace platform::graphics {

FigureWindow::FigureWindow(Renderer& renderer, Handle figure)
    : renderer_(renderer), figure_(figure), canvas_(new QWidget(this)) {
    setCentralWidget(canvas_);
    canvas_->setAutoFillBackground(true);
    build_actions();
}

void FigureWindow::build_actions() {
    auto add = [&](const QString& text, const QString& tip, auto slot, bool checkable = false) {
        auto* a = new QAction(text, this);
        a->setToolTip(tip);
        a->setCheckable(checkable);
        connect(a, &QAction::triggered, this, slot);
        actions_.push_back(a);
        return a;
    };
    add("Save as PNG...", "Save the figure as a PNG image", [this] { save_with_dialog("png", "PNG image (*.png)"); })
        ->setShortcut(QKeySequence::Save);
    add("Save as PDF...", "Save the figure as a PDF document", [this] { save_with_dialog("pdf", "PDF (*.pdf)"); })
        ->setShortcut(QKeySequence::SaveAs);
    add("Save as SVG...", "Save the figure as an SVG drawing", [this] { save_with_dialog("svg", "SVG (*.svg)"); });
    add("Export data as CSV...", "Write the plotted data to a CSV file", [this] { export_with_dialog(); });
    add("Close", "Close the figure", [this] { renderer_.user_closed(figure_); })->setShortcut(QKeySequence::Close);
    add("Zoom", "Drag a rectangle or turn the wheel to zoom",
        [this](bool on) { set_plot_mode(on ? PlotMode::zoom : PlotMode::none); }, true);
    add("Pan", "Drag to move the view", [this](bool on) { set_plot_mode(on ? PlotMode::pan : PlotMode::none); },
        true);
    add("Reset view", "Show the plotted data as drawn", [this] { reset_view(); });
    // The shortcuts work wherever the focus is in the window, also without a menu bar.
    for (QAction* a : actions_) {
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
    }
}

QAction* FigureWindow::action(const QString& text) const {
    for (QAction* a : actions_)
        if (a->text() == text) return a;
    return nullptr;
}

void FigureWindow::set_chrome(bool menu_bar, bool tool_bar) {
    if (menu_bar != menu_on_) {
        menuBar()->clear();
        if (menu_bar) {
            QMenu* file = menuBar()->addMenu("&File");
            for (int i = 0; i < 4; ++i) file->addAction(actions_[i]);
            file->addSeparator();
            file->addAction(actions_[4]);
            QMenu* view = menuBar()->addMenu("&View");
            for (int i = 5; i < 8; ++i) view->addAction(actions_[i]);
        }
        menuBar()->setVisible(menu_bar);
        menu_on_ = menu_bar;
    }
    if (tool_bar && !toolbar_) {
        toolbar_ = addToolBar("Figure");
        toolbar_->setMovable(false);
        toolbar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
        for (int i : {0, 3, 5, 6, 7}) toolbar_->addAction(actions_[i]);
    } else if (!tool_bar && toolbar_) {
        removeToolBar(toolbar_);
        delete toolbar_;  // a child of this window, removed from it first
        toolbar_ = nullptr;
    }
}

int FigureWindow::chrome_height() const {
    int h = 0;
    if (menu_on_) h += menuBar()->sizeHint().height();
    if (toolbar_) h += toolbar_->sizeHint().height();
    return h;
}

void FigureWindow::set_plot_mode(PlotMode mode) {
    mode_ = mode;
    action("Zoom")->setChecked(mode == PlotMode::zoom);
    action("Pan")->setChecked(mode == PlotMode::pan);
    const Graphics& g = renderer_.graphics();
    for (Handle child : g.allchild(figure_)) {
        QCustomPlot* plot = renderer_.plot(child);
        if (!plot) continue;
        plot->setInteraction(QCP::iRangeZoom, mode == PlotMode::zoom);
        plot->setInteraction(QCP::iRangeDrag, mode == PlotMode::pan);
        plot->setSelectionRectMode(mode == PlotMode::zoom ? QCP::srmZoom : QCP::srmNone);
        // Only a plot the user works with takes the mouse; otherwise controls below it do.
        plot->setAttribute(Qt::WA_TransparentForMouseEvents, mode == PlotMode::none);
    }
}

void FigureWindow::reset_view() {
    renderer_.flush();
    const Graphics& g = renderer_.graphics();
    for (Handle child : g.allchild(figure_))
        if (QCustomPlot* plot = renderer_.plot(child)) draw_axes(g, child, *plot);
}

QString FigureWindow::ask_file_name(const QString& caption, const QString& suffix, const QString& filter) {
    QFileDialog dialog(this, caption, renderer_.save_folder(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontUseNativeDialog);  // the name box below is this dialog's own
    dialog.setDefaultSuffix(suffix);
    dialog.selectFile(proposed_file_name(figure_title_text(), suffix));
    // A name longer than any path the system takes is refused as it is typed, not searched for.
    for (QLineEdit* box : dialog.findChildren<QLineEdit*>()) box->setMaxLength(longest_file_name);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    QString name = dialog.selectedFiles().front();
    if (QFileInfo(name).suffix().isEmpty()) name += "." + suffix;
    renderer_.set_save_folder(QFileInfo(name).absolutePath());
    return name;
}

QString FigureWindow::figure_title_text() const {
    const Graphics& g = renderer_.graphics();
    for (Handle child : g.allchild(figure_))
        if (g.type(child) == ObjectType::axes) {
            const std::string title = g.get_text(g.get_number(child, "Title"), "String");
            if (!title.empty()) return QString::fromStdString(title);
        }
    return windowTitle();
}

void FigureWindow::save_with_dialog(const QString& suffix, const QString& filter) {
    const QString name = ask_file_name("Save figure", suffix, filter);
    if (name.isEmpty()) return;
    if (!save_figure(renderer_, figure_, name))
        QMessageBox::warning(this, "Save figure", "The figure could not be written to " + name);
}

void FigureWindow::export_with_dialog() {
    const QString name = ask_file_name("Export data", "csv", "CSV (*.csv)");
    if (name.isEmpty()) return;
    if (!export_figure_csv(renderer_.graphics(), figure_, name))
        QMessageBox::warning(this, "Export data", "The data could not be written to " + name);
}

QString proposed_file_name(const QString& title, const QString& suffix) {
    QString stem;
    for (const QChar c : title.simplified()) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '-';
        if (plain) stem += c;
        else if (!stem.isEmpty() && !stem.endsWith('_')) stem += '_';
    }
    while (stem.endsWith('_') || stem.endsWith('.')) stem.chop(1);
    while (stem.startsWith('_') || stem.startsWith('.')) stem.remove(0, 1);  // no hidden file
    constexpr int longest_stem = 80;
    if (stem.size() > longest_stem) {
        stem.truncate(longest_stem);
        while (stem.endsWith('_') || stem.endsWith('.')) stem.chop(1);
    }
    if (stem.isEmpty()) stem = "figure";
    return stem + "." + suffix;
}

void FigureWindow::closeEvent(QCloseEvent* event) {
    // The model decides: closing it there removes this window.
    event->ignore();
    renderer_.user_closed(figure_);
}

void FigureWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    renderer_.user_resized(figure_, canvas_->width(), canvas_->height());
}

namespace {

// Paints the canvas of a figure through `painter` as vector art: each plot drawn by QCustomPlot
// itself in its export modes (lines as paths, every text as text, never a cached label
// pixmap, no cosmetic pens a viewer would draw one device pixel thin), each control by its own
// paint code, in the order they lie on one another. The plots keep the ranges they show, so a
// zoomed figure is written as zoomed.
void paint_canvas(QWidget& canvas, QCPPainter& painter) {
    painter.setMode(QCPPainter::pmVectorized);
    painter.setMode(QCPPainter::pmNoCaching);
    painter.setMode(QCPPainter::pmNonCosmetic);
    painter.fillRect(canvas.rect(), canvas.palette().color(QPalette::Window));
    for (QObject* child : canvas.children()) {  // bottom to top
        auto* widget = qobject_cast<QWidget*>(child);
        if (!widget || !widget->isVisibleTo(&canvas)) continue;
        if (auto* plot = qobject_cast<QCustomPlot*>(widget)) {
            painter.save();
            painter.translate(plot->pos());
            plot->toPainter(&painter, plot->width(), plot->height());
            painter.restore();
        } else {
            widget->render(&painter, widget->pos(), QRegion(),
                           QWidget::DrawWindowBackground | QWidget::DrawChildren);
        }
    }
}

}  // namespace

QByteArray vector_figure(const FigureWindow& window, const QString& format) {
    QWidget& canvas = *window.canvas();
    const QSize size = canvas.size();
    // The page is the canvas at the resolution the screen draws it (96 pixels to the inch), so
    // the fonts keep their size against the plot and a point on the page is a point on screen.
    constexpr int resolution = 96;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QCPPainter painter;
    if (format == "pdf") {
        QPdfWriter writer(&buffer);
        writer.setResolution(resolution);
        writer.setPageSize(QPageSize(QSizeF(size) * 72.0 / resolution, QPageSize::Point));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setTitle(window.windowTitle());
        writer.setCreator(QCoreApplication::applicationName());
        if (!painter.begin(&writer)) return {};
        paint_canvas(canvas, painter);
        if (!painter.end()) return {};
    } else if (format == "svg") {
        QSvgGenerator generator;
        generator.setOutputDevice(&buffer);
        generator.setResolution(resolution);
        generator.setSize(size);
        generator.setViewBox(QRect(QPoint(0, 0), size));
        generator.setTitle(window.windowTitle());
        if (!painter.begin(&generator)) return {};
        paint_canvas(canvas, painter);
        if (!painter.end()) return {};
    }
    return bytes;
}

bool save_figure(Renderer& renderer, Handle figure, const QString& path) {
    renderer.flush();
    auto* window = dynamic_cast<FigureWindow*>(renderer.window(figure));
    if (!window) return false;
    QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == "png") return window->canvas()->grab().save(path, "PNG");
    if (suffix != "pdf" && suffix != "svg") return false;
    const QByteArray bytes = vector_figure(*window, suffix);
    if (bytes.isEmpty()) return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size() &&
           file.flush();
}

bool export_figure_csv(const Graphics& graphics, Handle figure, const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) return false;
    QByteArray data = QByteArray::fromStdString(plotted_data_csv(graphics, figure));
    return file.write(data) == data.size();
}

}  // namespace platform::graphics
