#pragma once
// The retained handle-graphics model: root, figures, uicontrols, axes, lines, patches and
// texts, each a handle (a double) with properties read and written by case-insensitive name.
// No toolkit appears here; a renderer (graphics_qt) observes the model and realises it as
// windows, and reports user actions back through user_action().
//
// How a program uses it
// ---------------------
//   platform::DispatchTable table = ...;          // the program's callback entries
//   platform::graphics::Graphics g(&table);       // one per program, owns every object
//   graphics_qt::Renderer renderer(g);            // optional: windows on screen
//
//   // a window: a figure, then its controls (positions from the bottom left corner)
//   g.set(g.root(), "DefaultUicontrolBackgroundColor", rgb(167, 186, 167));
//   Handle fig = g.figure({{"Name", "ZELK: Welcome"}, {"NumberTitle", "off"},
//                          {"MenuBar", "none"}, {"Position", row({232, 258, 560, 438})}});
//   Handle edit = g.uicontrol(fig, {{"Style", "edit"}, {"Units", "points"},
//                                   {"Position", row({185, 100, 50, 15})}, {"String", "20"}});
//   g.uicontrol(fig, {{"Style", "pushbutton"}, {"Units", "points"}, {"String", "DONE"},
//                     {"Position", row({160, 30, 100, 25})}, {"Callback", "zelk_gui01(1)"}});
//   std::string typed = g.get_text(edit, "String");  // what the user typed
//   g.close(g.gcf());                                 // a window leaves by closing itself
//
//   // a plot: make figure n current, draw into its current axes, decorate
//   g.figure(2.0);
//   g.plot(g.gca(), {{x, y, "-b"}, {x, y2, ":r"}});
//   g.legend(g.gca(), {"first", "second"}, 4);
//
//   g.wait_for_figures();   // runs callbacks until no figure is open
//
// A control's Callback text "name(n)" is evaluated when the control is activated: its figure
// becomes current, then the dispatch table's entry `name` is called with n and no output;
// "figure(n)" makes figure n current and brings it to the front. An error that ends a callback
// is printed on the console and reported to the renderer; the program goes on.
//
// Handles: the root is 0; figures get the lowest free positive integer (IntegerHandle on) or a
// negative non-integer number (IntegerHandle off), as do all other objects, so a non-figure
// handle never equals a figure number. Children lists are newest first.
//
// HandleVisibility: "on" handles are seen by everything; "callback" handles are seen by
// gcf/gca/close-all/Children only while a callback runs, and always by findobj and allchild;
// "off" handles are seen only by allchild and by direct use of the handle.
#include "platform/core/dispatch.hpp"
#include "platform/core/value.hpp"

#include <array>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::graphics {

// How a program reaches the toolkit at start and end. `initialise` runs once, after the
// program's dispatch table is installed and before the first window; it starts the toolkit
// with the command line and returns the words after the program name that are left once the
// toolkit has taken its own options. `terminate` runs once at the end.
struct GraphicsStartup {
    std::function<std::vector<std::string>()> initialise;
    std::function<void()> terminate;
};

using Handle = double;
inline constexpr Handle root_handle = 0;

enum class ObjectType { root, figure, uicontrol, axes, line, patch, text };

// "root", "figure", "uicontrol", "axes", "line", "patch", "text": the value of the Type property.
const char* type_name(ObjectType type);

// Name/value pairs as creation calls and set() take them; applied in order.
using Properties = std::vector<std::pair<std::string, Value>>;

// Convenience value builders.
Value row(std::initializer_list<double> numbers);        // a 1-by-n real row
Value rgb(double red255, double green255, double blue255);  // a colour from 0..255 parts
Value texts(std::vector<std::string> lines);              // a 1-by-n cell of texts

// One curve of plot(): horizontal values, vertical values (either may be a matrix: one curve per
// row or column, as plot() says), and a style text such as "-b", ":r", "-.k", "*", "+", "s".
struct Series {
    arma::mat x;  // empty: 1, 2, ... n
    arma::mat y;
    std::string style;
};

// A rectangle [left bottom width height] in pixels, from the bottom left corner of the parent
// (of the screen for a figure).
using PixelRect = std::array<double, 4>;

// What a renderer hears from the model. Every notification arrives after the model changed,
// except object_deleting, which arrives while the object and its descendants still exist.
class Observer {
public:
    virtual ~Observer() = default;
    // An axes' title and label texts arrive with the axes, not on their own.
    virtual void object_created(Handle) {}
    // `property` is the canonical spelling ("BackgroundColor").
    virtual void property_changed(Handle, std::string_view property) {}
    // The object and its descendants are about to leave the model (one call for the subtree).
    virtual void object_deleting(Handle) {}
    virtual void figure_raised(Handle) {}
    virtual void callback_failed(std::string_view message) {}
    // Paint what is pending now (a long computation shows progress).
    virtual void draw_now() {}
    // A computation the user waits for starts (true) or ends (false): show that the program is
    // busy, for instance with a busy cursor.
    virtual void busy_changed(bool) {}
    // The outermost callback has returned: what it built is complete and can be shown.
    virtual void callback_ended() {}
    // Run the event loop until the model has no figure left.
    virtual void run_until_no_figures() {}
};

class Graphics {
public:
    explicit Graphics(const DispatchTable* dispatch = nullptr);
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;

    // The table callback texts are resolved through; may be installed after construction.
    void set_dispatch(const DispatchTable* dispatch) { dispatch_ = dispatch; }
    // The one renderer (nullptr: none). The model does not own it.
    void set_observer(Observer* observer) { observer_ = observer; }

    Handle root() const { return root_handle; }

    // --- creation -------------------------------------------------------------------------
    // A new figure (it becomes current and is shown). IntegerHandle on (default): the lowest
    // free positive integer; off: a non-integer handle.
    Handle figure(const Properties& properties = {});
    // figure(n): figure n becomes current and comes to the front; created when absent (n must
    // then be a positive integer).
    Handle figure(double number);
    Handle uicontrol(Handle parent, const Properties& properties);
    Handle axes(Handle parent, const Properties& properties = {});  // it becomes current
    Handle line(Handle axes, const Properties& properties);
    Handle patch(Handle axes, const Properties& properties);
    Handle text(Handle axes, const Properties& properties);

    // --- plotting ---------------------------------------------------------------------------
    // Draws the series into the axes (NextPlot "replace" first clears its plotted objects,
    // legend, labels, scales, limits, ticks and grids). A matrix y gives one line per column,
    // or per row when its column count matches the length of x and its row count does not.
    // A style without a colour takes the next ColorOrder colour. Returns the new lines.
    std::vector<Handle> plot(Handle axes, const std::vector<Series>& series);
    // As plot(), then both axes logarithmic.
    std::vector<Handle> loglog(Handle axes, const std::vector<Series>& series);
    // Legend line i names the i-th line of the axes in creation order. Location codes: 1 upper
    // right, 2 upper left, 3 lower left, 4 lower right, 0 best (drawn as 1), -1 outside right.
    void legend(Handle axes, const std::vector<std::string>& labels, int location = 1);
    // The data a figure offers for export when what it shows is not plotted in it (a result
    // window whose figures open on demand): CSV text that "Export data as CSV" writes instead
    // of the plotted data. Empty text takes the offer back.
    void set_export_data(Handle figure, std::string csv);
    const std::string& export_data(Handle figure) const;

    // --- properties -------------------------------------------------------------------------
    void set(Handle h, std::string_view name, Value value);
    void set(Handle h, const Properties& properties);
    Value get(Handle h, std::string_view name) const;
    std::string get_text(Handle h, std::string_view name) const;    // a text property
    double get_number(Handle h, std::string_view name) const;       // first element; NaN if empty
    arma::mat get_matrix(Handle h, std::string_view name) const;    // a numeric property
    std::vector<std::string> get_lines(Handle h, std::string_view name) const;  // cell/text lines
    bool is_on(Handle h, std::string_view name) const;               // an on/off property
    ObjectType type(Handle h) const;
    Handle parent(Handle h) const;
    // The figure an object belongs to (itself for a figure); nullopt for the root.
    std::optional<Handle> figure_of(Handle h) const;

    // --- current objects --------------------------------------------------------------------
    // Current figure seen by the caller; creates a figure when there is none.
    Handle gcf();
    // Current axes of the current figure; creates axes when there are none.
    Handle gca();
    // The current figure without creating one.
    std::optional<Handle> current_figure() const;

    // --- search and life ---------------------------------------------------------------------
    // Objects at or below `start` whose properties equal every given pair ("Type" allowed).
    std::vector<Handle> findobj(Handle start, const Properties& criteria = {}) const;
    std::vector<Handle> findobj(const Properties& criteria = {}) const { return findobj(root_handle, criteria); }
    // Every child, hidden handles included, newest first.
    std::vector<Handle> allchild(Handle h) const;
    bool ishandle(double h) const;
    // Closes a figure (with everything in it); other objects are deleted.
    void close(Handle h);
    // Closes the current figure, when there is one (how a window closes itself).
    void close_current();
    // Closes every figure the caller can see.
    void close_all();
    void delete_object(Handle h);
    // Every open figure, hidden ones included, the current one first.
    std::vector<Handle> figures() const;

    // --- event loop and callbacks -----------------------------------------------------------
    void drawnow();
    // Marks the program busy for its lifetime (a computation inside a callback the user waits
    // for); the renderer shows it. Scopes may nest; the mark goes when the outermost ends.
    class BusyScope {
    public:
        explicit BusyScope(Graphics& g);
        ~BusyScope();
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;

    private:
        Graphics& g_;
    };
    bool busy() const { return busy_depth_ > 0; }
    // Runs callbacks until no figure is open and no message about a failed callback is still
    // shown (returns at once without a renderer).
    void wait_for_figures();
    // Ends the program through the quit handler (default: the process ends at once, status 0).
    void quit();
    void set_quit_handler(std::function<void()> handler) { quit_handler_ = std::move(handler); }

    // The one path of user actions from the renderer: store the property (when a name is
    // given), then run the object's callback when `activate` is true.
    void user_action(Handle h, std::string_view property, Value value, bool activate);
    // Makes the control's figure current and evaluates its Callback text.
    void activate(Handle h);
    // Evaluates a callback text as the activation of `source` would; errors are reported.
    void evaluate_callback(std::string_view text, Handle source = root_handle);
    bool in_callback() const { return callback_depth_ > 0; }

    // --- geometry ---------------------------------------------------------------------------
    // Position in pixels from the bottom left of the parent (screen for a figure), whatever
    // the object's Units.
    PixelRect pixel_position(Handle h) const;
    // Logical pixels of one unit of the given kind ("pixels", "points", "inches",
    // "centimeters"); normalized units need the parent size and are handled by pixel_position.
    static double pixels_per_unit(std::string_view units);
    // The renderer tells the model the screen size in pixels.
    void set_screen_size(double width, double height);
    // Width and height in points of a text object's String in its font. A renderer measures
    // with the font it draws; without one the model estimates (half the font size per
    // character, 1.4 font sizes of height).
    using TextMeasure = std::function<std::pair<double, double>(const Graphics&, Handle text)>;
    std::pair<double, double> text_extent(Handle text) const;
    void set_text_measure(TextMeasure measure) { text_measure_ = std::move(measure); }

private:
    struct Object {
        ObjectType type = ObjectType::root;
        Handle parent = root_handle;
        std::vector<Handle> children;          // creation order
        std::map<std::string, Value> values;   // lower-case name -> value
        std::map<std::string, Value> defaults; // "uicontrol.backgroundcolor" -> value
        std::string export_csv;                // see set_export_data
    };

    Object& object(Handle h);
    const Object& object(Handle h) const;
    Handle create(ObjectType type, Handle parent, const Properties& properties, Handle handle,
                  bool announce = true);
    Handle next_fractional_handle();
    Handle lowest_free_figure_number() const;
    bool visible_to_caller(Handle h) const;
    void store(Handle h, std::string_view name, Value value, bool notify);
    void store_default(Handle h, std::string_view name, Value value);
    void notify_changed(Handle h, std::string_view canonical);
    void make_current_figure(Handle figure);
    void remove_subtree(Handle h, bool announce = true);
    void reset_axes_for_new_plot(Handle axes);
    void report_callback_error(const std::string& message);
    std::vector<Handle> plot_into(Handle axes, const std::vector<Series>& series);
    void convert_units(Handle h, std::string_view new_units);
    void sync_patch(Handle h, std::string_view changed);
    PixelRect parent_pixel_size(Handle h) const;

    std::map<Handle, Object> objects_;
    std::vector<Handle> figure_stack_;  // current first
    const DispatchTable* dispatch_ = nullptr;
    Observer* observer_ = nullptr;
    std::function<void()> quit_handler_;
    TextMeasure text_measure_;
    int callback_depth_ = 0;
    int busy_depth_ = 0;
    double fractional_counter_ = 0;
};

// The limits an axes shows for its data when its limit mode is auto: the data range widened
// to round tick steps on a linear axis, to whole decades on a logarithmic one (values that are
// not positive are left out there). Lines and patches count; an axes without data gets [0 1].
struct AxesLimits {
    std::array<double, 2> x{0, 1};
    std::array<double, 2> y{0, 1};
};
AxesLimits auto_limits(const Graphics& graphics, Handle axes);
// One axis: rounds [low, high] out to the smallest step of 1, 2 or 5 times a power of ten that
// needs at most ten steps, or to decades when `logarithmic`.
std::array<double, 2> nice_limits(double low, double high, bool logarithmic);

// The plotted data of a figure as CSV text: a header line "axes,line,label,x,y", then one row
// per point of every line of every axes, axes and lines numbered from 1 in creation order; or
// the figure's export data when it offers some.
std::string plotted_data_csv(const Graphics& graphics, Handle figure);

// The canonical spelling of a property name for an object type ("backgroundcolor" ->
// "BackgroundColor"); nullopt when the type has no such property.
std::optional<std::string> canonical_property(ObjectType type, std::string_view name);

}  // namespace platform::graphics
