#pragma once
// The top-level window of one figure: a canvas of the figure's size and, unless the figure
// switches them off, a menu bar and a tool bar to save, export, zoom, pan and reset the view.
#include "platform/graphics/graphics.hpp"

#include <QByteArray>
#include <QMainWindow>

class QAction;
class QToolBar;

namespace platform::graphics {

class Renderer;

enum class PlotMode { none, zoom, pan };

class FigureWindow : public QMainWindow {
    Q_OBJECT
public:
    FigureWindow(Renderer& renderer, Handle figure);

    QWidget* canvas() const { return canvas_; }
    Handle handle() const { return figure_; }
    // Shows or removes the menu bar and the tool bar.
    void set_chrome(bool menu_bar, bool tool_bar);
    bool has_menu_bar() const { return menu_on_; }
    bool has_tool_bar() const { return toolbar_ != nullptr; }
    // Height the menu bar and the tool bar take above the canvas.
    int chrome_height() const;
    // The figure's actions by name ("Save as PNG...", "Save as PDF...", "Save as SVG...",
    // "Export data as CSV...", "Close", "Zoom", "Pan", "Reset view"); nullptr when unknown.
    // Save as PNG, Save as PDF and Close have the platform's Save, Save As and Close keys.
    QAction* action(const QString& text) const;

    void set_plot_mode(PlotMode mode);
    PlotMode plot_mode() const { return mode_; }
    void reset_view();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void build_actions();
    // Asks for a file to write in the folder saved into last, proposing a name made from the
    // figure's title; empty when the user cancels.
    QString ask_file_name(const QString& caption, const QString& suffix, const QString& filter);
    // The title of the figure's first titled axes, else the window title.
    QString figure_title_text() const;
    void save_with_dialog(const QString& suffix, const QString& filter);
    void export_with_dialog();

    Renderer& renderer_;
    Handle figure_;
    QWidget* canvas_;
    QToolBar* toolbar_ = nullptr;
    bool menu_on_ = false;
    std::vector<QAction*> actions_;
    PlotMode mode_ = PlotMode::none;
};

// Longest file name the save dialogs take, in characters: the longest path the system takes.
inline constexpr int longest_file_name = 4096;

// A file name made from a figure's title: letters, digits, '.' and '-' kept, every other run
// of characters one '_', none at either end, at most 80 characters before ".suffix"; "figure.suffix" when nothing
// is left ("Modal damping ratio - no limit" gives "Modal_damping_ratio_-_no_limit.pdf").
QString proposed_file_name(const QString& title, const QString& suffix);

// The figure's canvas as a PDF document or an SVG drawing (`format` "pdf" or "svg") of the
// canvas's size: vector art whose texts are text, the fonts embedded in the PDF, the plots at
// the ranges they show. Empty when the format is neither or the drawing fails.
QByteArray vector_figure(const FigureWindow& window, const QString& format);
// Writes the figure's canvas as PNG, PDF or SVG (by the file name's suffix). False when the
// suffix is none of these or the file cannot be written.
bool save_figure(Renderer& renderer, Handle figure, const QString& path);
// Writes plotted_data_csv of the figure. False when the file cannot be written.
bool export_figure_csv(const Graphics& graphics, Handle figure, const QString& path);

}  // namespace platform::graphics
