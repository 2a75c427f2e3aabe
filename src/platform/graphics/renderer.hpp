#pragma once
// The Qt realisation of the graphics model. A figure is a top-level window whose canvas has
// the size of its Position; controls are widgets placed on the canvas; an axes is a
// QCustomPlot laid over the canvas with its plot box at the axes' Position. The renderer only
// observes the model: every user action goes back through Graphics::user_action (set the
// property, then activate), and a window closed by the user is closed in the model.
#include "platform/graphics/axes_view.hpp"
#include "platform/graphics/graphics.hpp"

#include <QObject>
#include <QPointer>
#include <QString>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class QCustomPlot;
class QEventLoop;
class QMessageBox;
class QWidget;

namespace platform::graphics {

class FigureWindow;

class Renderer : public QObject, public Observer {
    Q_OBJECT
public:
    // Needs a QApplication. Attaches itself to the model and shows the figures it already has.
    explicit Renderer(Graphics& graphics);
    ~Renderer() override;
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    Graphics& graphics() { return graphics_; }

    // The top-level window of a figure, the widget of a control, the plot of an axes; nullptr
    // when the handle has none.
    QWidget* window(Handle figure) const;
    QWidget* widget(Handle control) const;
    QCustomPlot* plot(Handle axes) const;

    // The non-blocking message boxes that report failed callbacks and are still open.
    std::vector<QMessageBox*> error_boxes() const;

    // The folder the last figure was saved into, where the next save dialog opens (the working
    // folder at first).
    const QString& save_folder() const { return save_folder_; }
    void set_save_folder(const QString& folder) { save_folder_ = folder; }

    // Brings every pending change on screen (plots are rebuilt lazily).
    void flush();

    // Observer
    void object_created(Handle h) override;
    void property_changed(Handle h, std::string_view property) override;
    void object_deleting(Handle h) override;
    void figure_raised(Handle h) override;
    void callback_failed(std::string_view message) override;
    void draw_now() override;
    void busy_changed(bool busy) override;
    void callback_ended() override;
    void run_until_no_figures() override;

    // Called by a figure window the user closes or resizes.
    void user_closed(Handle figure);
    void user_resized(Handle figure, int width, int height);

private:
    void build_figure(Handle h);
    void build_control(Handle h);
    void build_axes(Handle h);
    void apply_figure(Handle h, std::string_view property);
    void apply_control(Handle h, std::string_view property);
    void place_control(Handle h);
    void place_children(Handle figure);
    void mark_plot_dirty(Handle axes);
    void schedule_flush();
    void connect_control(Handle h, QWidget* w);
    bool nothing_left_open() const;
    void check_no_figures();
    void follow_erase_mode(Handle h);
    void show_held_windows();
    // Whether windows made visible now wait to be shown whole: while the program is busy or a
    // callback is still building them.
    bool holding() const;
    void forget_trails(Handle h);
    FigureWindow* figure_window(Handle figure) const;

    Graphics& graphics_;
    std::map<Handle, QPointer<FigureWindow>> figures_;
    std::map<Handle, QPointer<QWidget>> controls_;
    std::map<Handle, QPointer<QCustomPlot>> plots_;
    std::set<Handle> dirty_plots_;
    // Lines and patches with EraseMode "none": the outline last drawn, and the earlier ones.
    std::map<Handle, std::pair<arma::mat, arma::mat>> drawn_outlines_;
    Trails trails_;
    std::vector<QPointer<QMessageBox>> error_boxes_;
    QEventLoop* waiting_ = nullptr;
    bool flush_scheduled_ = false;
    // Figures made visible while the program is busy or inside a callback: they appear when
    // drawn (at drawnow, when the program is no longer busy or the callback has returned), never
    // unpainted.
    std::vector<Handle> held_windows_;
    // The windows asked to the front meanwhile, in the order they were asked for.
    std::vector<Handle> front_order_;
    QString save_folder_;
    bool applying_ = false;  // widget updates from the model must not echo back as user actions
};

// The toolkit side of a program's start and end: the application object and the renderer,
// created when the program initialises the graphics library (the toolkit takes its own
// options, -platform, -display, ..., out of the command line then) and destroyed when it
// terminates.
class QtProgram {
public:
    QtProgram(Graphics& graphics, int& argc, char** argv);
    ~QtProgram();
    QtProgram(const QtProgram&) = delete;
    QtProgram& operator=(const QtProgram&) = delete;

    GraphicsStartup startup();

private:
    struct Running;
    Graphics& graphics_;
    int& argc_;
    char** argv_;
    std::unique_ptr<Running> running_;
};

// The window title a figure shows: "Figure n", "Figure n: Name" or the Name alone.
std::string figure_title(const Graphics& graphics, Handle figure);

}  // namespace platform::graphics
