/*
 * Keeps a tree of graphics objects in one map keyed by numeric handles and reads and writes their
 * properties as loosely typed values. New objects are filled from factory values, then inherited
 * defaults, then the caller's list; later changes go through store, which checks the value,
 * updates dependent properties and informs the observer. Plotting calls turn series into curves
 * and create one line object per curve. The figure stack, most recently current first, together
 * with handle visibility decides which figure is current, and a running callback widens that
 * visibility. Observer, dispatch table, text measure and quit handler are optional, so their
 * absence is tested before use.
 */
#include "platform/graphics/graphics.hpp"

#include "platform/core/console.hpp"
#include "platform/core/errors.hpp"
#include "platform/graphics/properties.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace platform::graphics {

using detail::Kind;
using detail::lower;

namespace {

// Lower-case keys into an axes' values; each entry holds the handle of a text child. create makes
// these texts and reset_axes_for_new_plot keeps them.
const char* const label_properties[] = {"title", "xlabel", "ylabel", "zlabel"};

[[noreturn]] void invalid_handle() { throw UsageError("Invalid handle object."); }

// The finite test is needed because floor leaves infinity unchanged, so infinity would otherwise
// pass as an integer.
bool is_integer(double x) { return std::isfinite(x) && x == std::floor(x); }

// Elements are taken column by column, so {{1,2},{3,4}} becomes 1 3 2 4; a row or a column vector
// keeps its order.
arma::rowvec as_row(const arma::mat& m) { return arma::rowvec(arma::vectorise(m).t()); }

// Splits one plot series into curves: pairs of equally long rows.
std::vector<std::pair<arma::rowvec, arma::rowvec>> curves_of(const Series& s) {
    // The shapes of x and y decide how many curves come out. A 3 by 2 y without x gives two
    // curves, each over x = 1 2 3.
    const arma::mat& y = s.y;
    std::vector<std::pair<arma::rowvec, arma::rowvec>> out;
    // An empty y yields no curve whatever x holds, so the length checks below are not reached.
    if (y.is_empty()) return out;
    auto index_row = [](arma::uword n) { return arma::rowvec(arma::regspace<arma::rowvec>(1, double(n))); };
    if (s.x.is_empty()) {
        // A vector is one curve in either orientation; without this test a 1 by 5 row would become
        // five curves of one point.
        if (y.is_vec()) {
            out.emplace_back(index_row(y.n_elem), as_row(y));
        } else {
            for (arma::uword c = 0; c < y.n_cols; ++c) out.emplace_back(index_row(y.n_rows), as_row(y.col(c)));
        }
        return out;
    }
    const arma::mat& x = s.x;
    if (x.is_vec() && y.is_vec()) {
        // Only element counts are compared, so a row x goes with a column y.
        if (x.n_elem != y.n_elem) throw UsageError("Vectors must be the same lengths.");
        out.emplace_back(as_row(x), as_row(y));
        return out;
    }
    // One vector against a matrix: the matrix's columns when their length fits, else its rows.
    auto against = [&](const arma::mat& vec, const arma::mat& mat, bool vec_is_x) {
        std::vector<arma::rowvec> pieces;
        // Columns are tried first, so a square matrix is read by columns. With a vector of 3
        // elements, a 3 by 2 matrix gives two curves from its columns and a 2 by 3 matrix gives
        // two from its rows.
        if (mat.n_rows == vec.n_elem) {
            for (arma::uword c = 0; c < mat.n_cols; ++c) pieces.push_back(as_row(mat.col(c)));
        } else if (mat.n_cols == vec.n_elem) {
            for (arma::uword r = 0; r < mat.n_rows; ++r) pieces.push_back(as_row(mat.row(r)));
        } else {
            throw UsageError("Vectors must be the same lengths.");
        }
        // Every piece is paired with its own copy of the vector, and the x row stays first in the
        // pair whichever side the vector came from.
        for (auto& p : pieces) {
            if (vec_is_x) out.emplace_back(as_row(vec), std::move(p));
            else out.emplace_back(std::move(p), as_row(vec));
        }
    };
    if (x.is_vec()) {
        against(x, y, true);
    } else if (y.is_vec()) {
        against(y, x, false);
    } else {
        // Two matrices need the same shape and are paired column by column.
        if (x.n_rows != y.n_rows || x.n_cols != y.n_cols) throw UsageError("Vectors must be the same lengths.");
        for (arma::uword c = 0; c < y.n_cols; ++c) out.emplace_back(as_row(x.col(c)), as_row(y.col(c)));
    }
    return out;
}

// An unset color tells plot_into to take the next row of the axes' ColorOrder. The other defaults
// draw a solid line without markers.
struct LineStyle {
    std::optional<arma::mat> color;
    std::string line = "-";
    std::string marker = "none";
};

// "-b", ":r", "-.k", "*", "+", "s", "b": a line style, a marker and a colour in any order.
LineStyle parse_style(std::string_view style) {
    // Reads the text from left to right, a later part replacing an earlier one of the same sort.
    // "-.k" gives line "-.", black and no marker.
    LineStyle out;
    bool has_line = false, has_marker = false;
    for (std::size_t i = 0; i < style.size();) {
        std::string_view rest = style.substr(i);
        // The two-character styles must be tested first: read singly, "--" would end as "-", and
        // "-." as a solid line with a '.' marker.
        if (rest.starts_with("--") || rest.starts_with("-.")) {
            out.line = std::string(rest.substr(0, 2));
            has_line = true;
            i += 2;
            continue;
        }
        // The index moves on here or in the branch above, which is why the loop header has no
        // increment.
        char c = style[i++];
        switch (c) {
            case '-': out.line = "-"; has_line = true; break;
            case ':': out.line = ":"; has_line = true; break;
            case 'b': out.color = arma::mat{{0, 0, 1}}; break;
            case 'g': out.color = arma::mat{{0, 1, 0}}; break;
            case 'r': out.color = arma::mat{{1, 0, 0}}; break;
            case 'c': out.color = arma::mat{{0, 1, 1}}; break;
            case 'm': out.color = arma::mat{{1, 0, 1}}; break;
            case 'y': out.color = arma::mat{{1, 1, 0}}; break;
            case 'k': out.color = arma::mat{{0, 0, 0}}; break;
            case 'w': out.color = arma::mat{{1, 1, 1}}; break;
            case '*': case '+': case 's': case 'o': case '.': case 'x': case 'd': case '^': case 'v': case '<':
            case '>': case 'p': case 'h':
                out.marker = std::string(1, c);
                has_marker = true;
                break;
            case ' ': break;
            default: throw UsageError("Error in color/linetype argument: \"" + std::string(style) + "\"");
        }
    }
    // A marker given alone turns the line off: "*" draws markers only, "-*" draws both, and "b"
    // keeps the solid line because it names no marker.
    if (has_marker && !has_line) out.line = "none";
    return out;
}

}  // namespace

// Besides error messages, these names form the prefixes of default keys such as "line.linewidth",
// so store_default, get and create depend on them agreeing.
const char* type_name(ObjectType type) {
    switch (type) {
        case ObjectType::root: return "root";
        case ObjectType::figure: return "figure";
        case ObjectType::uicontrol: return "uicontrol";
        case ObjectType::axes: return "axes";
        case ObjectType::line: return "line";
        case ObjectType::patch: return "patch";
        case ObjectType::text: return "text";
    }
    return "unknown";
}

Value row(std::initializer_list<double> numbers) {
    arma::mat m(1, numbers.size());
    arma::uword i = 0;
    for (double x : numbers) m(0, i++) = x;
    return m;
}

// Scales 0..255 components to 0..1, so 51 becomes 0.2; the inputs are not clamped.
Value rgb(double red255, double green255, double blue255) {
    return arma::mat{{red255 / 255.0, green255 / 255.0, blue255 / 255.0}};
}

Value texts(std::vector<std::string> lines) { return TextCell::row(std::move(lines)); }

// Returns the schema's own spelling of a property, or nothing when the type has no such property.
std::optional<std::string> canonical_property(ObjectType type, std::string_view name) {
    if (const auto* spec = detail::find_spec(type, name)) return spec->name;
    return std::nullopt;
}

// ------------------------------------------------------------------------------------------
Graphics::Graphics(const DispatchTable* dispatch) : dispatch_(dispatch) {
    Object root;
    root.type = ObjectType::root;
    // A read-only property is stored only if it has a factory value; for the ones left out, get
    // falls back to the schema entry.
    for (const auto& spec : detail::schema(ObjectType::root))
        if (spec.kind != Kind::read_only || !is_empty(spec.factory)) root.values[lower(spec.name)] = spec.factory;
    // The root is inserted directly because create needs an existing parent. Walks up the tree
    // stop at this handle instead of following its parent.
    objects_.emplace(root_handle, std::move(root));
}

// Throws a UsageError for an unknown handle, so callers that must tolerate a deleted object ask
// ishandle first.
Graphics::Object& Graphics::object(Handle h) {
    auto it = objects_.find(h);
    if (it == objects_.end()) invalid_handle();
    return it->second;
}

const Graphics::Object& Graphics::object(Handle h) const {
    auto it = objects_.find(h);
    if (it == objects_.end()) invalid_handle();
    return it->second;
}

// A counter of 3 gives -3.5. Being negative and fractional, these handles cannot collide with
// figure numbers, and since the counter only rises here, a deleted object's handle is not handed
// out again.
Handle Graphics::next_fractional_handle() {
    fractional_counter_ += 1;
    return -(fractional_counter_ + 0.5);
}

// Fills gaps first: with figures 1, 2 and 4 open the result is 3.
Handle Graphics::lowest_free_figure_number() const {
    double n = 1;
    while (objects_.count(n)) n += 1;
    return n;
}

// "on" is visible at any time and "callback" only while a callback runs; other values hide the
// object. The root has no such test and is visible throughout.
bool Graphics::visible_to_caller(Handle h) const {
    const Object& o = object(h);
    if (o.type == ObjectType::root) return true;
    const auto& v = std::get<std::string>(o.values.at("handlevisibility"));
    return v == "on" || (v == "callback" && in_callback());
}

Handle Graphics::create(ObjectType type, Handle parent, const Properties& properties, Handle handle,
                        bool announce) {
    // Values are layered from weakest to strongest: factory, defaults from the root down to the
    // parent, then the caller's list. The caller supplies a free handle, and announce is false for
    // objects the observer should not be told about.
    Object o;
    o.type = type;
    o.parent = parent;
    for (const auto& spec : detail::schema(type))
        if (spec.kind != Kind::read_only) o.values[lower(spec.name)] = spec.factory;
    // Defaults set on the root, then on the figure, override the factory values.
    std::vector<Handle> chain;
    // The root is pushed before the loop ends, so its defaults take part even when it is the
    // direct parent.
    for (Handle a = parent;; a = object(a).parent) {
        chain.push_back(a);
        if (a == root_handle) break;
    }
    std::string prefix = std::string(type_name(type)) + ".";
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        for (const auto& [key, value] : object(*it).defaults)
            if (key.starts_with(prefix)) o.values[key.substr(prefix.size())] = value;
    // The object must be in the map before its labels and properties are handled, because both
    // look it up by handle.
    objects_.emplace(handle, std::move(o));
    object(parent).children.push_back(handle);
    // A new figure goes to the front of the stack, which makes it the current one if its handle is
    // visible.
    if (type == ObjectType::figure) figure_stack_.insert(figure_stack_.begin(), handle);

    if (type == ObjectType::axes) {
        // The title and the axis labels are texts of the axes, drawn as part of it.
        for (const char* label : label_properties) {
            // The recursion ends after one level, since a text makes no labels of its own. The
            // hidden handle keeps labels out of findobj results and of the Children property.
            Handle t = create(ObjectType::text, handle, {{"HandleVisibility", std::string("off")}},
                              next_fractional_handle(), false);
            object(handle).values[label] = scalar(t);
        }
    }
    // A creation list describes the finished object: its Units hold for the Position given
    // with it wherever the pair stands in the list.
    Properties ordered;
    // store rescales an existing Position when Units changes. If Position were stored first, its
    // numbers would be taken in the old units and converted.
    for (const auto& p : properties)
        if (lower(p.first) == "units") ordered.push_back(p);
    for (const auto& p : properties)
        if (lower(p.first) != "units") ordered.push_back(p);
    for (const auto& [name, value] : ordered) {
        try {
            // Single properties are not reported during creation; the observer gets one
            // object_created at the end instead.
            store(handle, name, value, false);
        } catch (...) {
            // A rejected property undoes the whole creation, label texts included. The removal is
            // not announced because the observer never heard of the object.
            remove_subtree(handle, false);
            throw;
        }
    }
    // Done only after the property list was accepted, so a failed creation does not change the
    // figure's current axes. Dereferencing figure_of relies on axes being created under a figure,
    // which axes() checks.
    if (type == ObjectType::axes) {
        Handle fig = *figure_of(handle);
        object(fig).values["currentaxes"] = scalar(handle);
    }
    if (observer_ && announce) observer_->object_created(handle);
    return handle;
}

Handle Graphics::figure(const Properties& properties) {
    // The kind of handle must be known before the object exists, so IntegerHandle is read from the
    // list in advance; if it appears twice, the last one counts.
    bool integer = true;
    for (const auto& [name, value] : properties)
        if (lower(name) == "integerhandle") {
            Value v = detail::checked_value(ObjectType::figure, *detail::find_spec(ObjectType::figure, name), value);
            integer = std::get<std::string>(v) == "on";
        }
    Handle h = integer ? lowest_free_figure_number() : next_fractional_handle();
    return create(ObjectType::figure, root_handle, properties, h);
}

Handle Graphics::figure(double number) {
    // An existing figure is raised and made current rather than created again. This comes before
    // the integer test, so a figure with a fractional handle can be selected too.
    auto it = objects_.find(number);
    if (it != objects_.end()) {
        if (it->second.type != ObjectType::figure) throw UsageError("Invalid figure handle.");
        make_current_figure(number);
        if (observer_) observer_->figure_raised(number);
        return number;
    }
    // Reached only for handles not in use; NaN and infinity fail the integer test.
    if (!is_integer(number) || number < 1 || number > 2147483646)
        throw UsageError("Single input must be an existing figure handle or a scalar integer from 1 to 2147483646");
    return create(ObjectType::figure, root_handle, {}, number);
}

namespace {
// Pulls a "Parent" pair out of a property list (creation calls may name the parent there).
Handle take_parent(Handle parent, Properties& properties) {
    // Each Parent pair is removed so that create does not try to store it as a property. A pair in
    // the list overrides the argument, and the last pair wins.
    for (auto it = properties.begin(); it != properties.end();) {
        if (lower(it->first) == "parent") {
            const auto* m = std::get_if<arma::mat>(&it->second);
            if (!m || m->n_elem != 1) throw UsageError("Bad value for property: \"Parent\"");
            parent = (*m)(0);
            it = properties.erase(it);
        } else {
            ++it;
        }
    }
    return parent;
}
}  // namespace

// Works on a copy because take_parent edits the list. Looking up the parent's type also rejects an
// invalid handle; axes, line, patch and text follow the same pattern.
Handle Graphics::uicontrol(Handle parent, const Properties& properties) {
    Properties props = properties;
    parent = take_parent(parent, props);
    if (type(parent) != ObjectType::figure) throw UsageError("A uicontrol's parent must be a figure.");
    return create(ObjectType::uicontrol, parent, props, next_fractional_handle());
}

// create also gives the axes its title and label texts and makes it the figure's current axes.
Handle Graphics::axes(Handle parent, const Properties& properties) {
    Properties props = properties;
    parent = take_parent(parent, props);
    if (type(parent) != ObjectType::figure) throw UsageError("An axes' parent must be a figure.");
    return create(ObjectType::axes, parent, props, next_fractional_handle());
}

Handle Graphics::line(Handle axes, const Properties& properties) {
    Properties props = properties;
    axes = take_parent(axes, props);
    if (type(axes) != ObjectType::axes) throw UsageError("A line's parent must be an axes.");
    return create(ObjectType::line, axes, props, next_fractional_handle());
}

Handle Graphics::patch(Handle axes, const Properties& properties) {
    Properties props = properties;
    axes = take_parent(axes, props);
    if (type(axes) != ObjectType::axes) throw UsageError("A patch's parent must be an axes.");
    return create(ObjectType::patch, axes, props, next_fractional_handle());
}

// Unlike the label texts of an axes, a text made here is announced to the observer and is deleted
// when a new plot resets the axes.
Handle Graphics::text(Handle axes, const Properties& properties) {
    Properties props = properties;
    axes = take_parent(axes, props);
    if (type(axes) != ObjectType::axes) throw UsageError("A text's parent must be an axes.");
    return create(ObjectType::text, axes, props, next_fractional_handle());
}

// ------------------------------------------------------------------------------------------
void Graphics::reset_axes_for_new_plot(Handle ax) {
    // Children are split into the label texts, which stay because the axes' values hold their
    // handles, and everything else, which goes.
    std::vector<Handle> plotted;
    std::vector<Handle> labels;
    for (const char* label : label_properties) labels.push_back(std::get<arma::mat>(object(ax).values.at(label))(0));
    for (Handle c : object(ax).children)
        if (std::find(labels.begin(), labels.end(), c) == labels.end()) plotted.push_back(c);
    // The handles were collected first because deletion edits the children list. In the list set
    // next, the ticks come before the tick modes: storing ticks switches their mode to manual, so
    // the reverse order would leave the axes with fixed, empty ticks.
    for (Handle c : plotted) delete_object(c);
    set(ax, {{"XScale", std::string("linear")},
             {"YScale", std::string("linear")},
             {"XLimMode", std::string("auto")},
             {"YLimMode", std::string("auto")},
             {"XTick", arma::mat()},
             {"YTick", arma::mat()},
             {"XTickMode", std::string("auto")},
             {"YTickMode", std::string("auto")},
             {"XGrid", std::string("off")},
             {"YGrid", std::string("off")},
             {"ZGrid", std::string("off")},
             {"LegendString", TextCell()}});
    // Only the wording is cleared; the other properties of the labels keep their values.
    for (Handle t : labels) set(t, "String", std::string());
}

std::vector<Handle> Graphics::plot_into(Handle ax, const std::vector<Series>& series) {
    if (type(ax) != ObjectType::axes) throw UsageError("Plotting needs an axes handle.");
    // Check everything before changing anything.
    std::vector<std::pair<LineStyle, std::vector<std::pair<arma::rowvec, arma::rowvec>>>> prepared;
    // Both calls can throw, on an unknown style or on mismatched lengths, and at this point the
    // old plot is still untouched.
    for (const auto& s : series) prepared.emplace_back(parse_style(s.style), curves_of(s));
    // With any other NextPlot value the existing lines stay and the new ones are added.
    if (get_text(ax, "NextPlot") == "replace") reset_axes_for_new_plot(ax);
    arma::mat order = get_matrix(ax, "ColorOrder");
    // Counts over all series of this call and starts at the first colour again in the next call.
    // Only curves without a colour of their own advance it: for styles "-", "r", "-" the curves
    // get row 0, red and row 1.
    arma::uword next_color = 0;
    std::vector<Handle> lines;
    for (const auto& [style, curves] : prepared) {
        for (const auto& [x, y] : curves) {
            arma::mat color;
            if (style.color) {
                color = *style.color;
            } else if (order.n_rows > 0 && order.n_cols == 3) {
                // The remainder wraps around, so with 7 rows the eighth uncoloured curve takes the
                // first row again.
                color = order.row(next_color++ % order.n_rows);
            } else {
                // Blue stands in when ColorOrder is empty or does not have three columns.
                color = arma::mat{{0, 0, 1}};
            }
            lines.push_back(line(ax, {{"XData", arma::mat(x)},
                                      {"YData", arma::mat(y)},
                                      {"Color", color},
                                      {"LineStyle", style.line},
                                      {"Marker", style.marker}}));
        }
    }
    return lines;
}

std::vector<Handle> Graphics::plot(Handle ax, const std::vector<Series>& series) { return plot_into(ax, series); }

std::vector<Handle> Graphics::loglog(Handle ax, const std::vector<Series>& series) {
    // The scales are set after plotting because a replacing plot resets both to linear.
    auto lines = plot_into(ax, series);
    set(ax, {{"XScale", std::string("log")}, {"YScale", std::string("log")}});
    return lines;
}

// The text is kept beside the properties, not among them, so it passes no schema check and causes
// no notification. It disappears with the figure.
void Graphics::set_export_data(Handle figure, std::string csv) {
    if (type(figure) != ObjectType::figure) throw UsageError("Invalid figure handle.");
    object(figure).export_csv = std::move(csv);
}

// Returns a reference into the object, which must not be used after the object is deleted.
const std::string& Graphics::export_data(Handle figure) const { return object(figure).export_csv; }

void Graphics::legend(Handle ax, const std::vector<std::string>& labels, int location) {
    if (type(ax) != ObjectType::axes) throw UsageError("A legend needs an axes handle.");
    // Checked before anything is set, so a bad code leaves the existing legend as it was.
    if (location < -1 || location > 4) throw UsageError("Unknown legend location code " + std::to_string(location));
    set(ax, {{"LegendString", TextCell::row(labels)}, {"LegendLocation", scalar(location)}});
}

// ------------------------------------------------------------------------------------------
void Graphics::set(Handle h, std::string_view name, Value value) { store(h, name, std::move(value), true); }

// Pairs are applied in list order. If one is rejected, those before it stay applied, and Units is
// not moved ahead of Position as it is in create.
void Graphics::set(Handle h, const Properties& properties) {
    for (const auto& [name, value] : properties) store(h, name, value, true);
}

// "DefaultLineLineWidth" loses "default", matches type "line", and is kept under "line.linewidth".
// Existing objects do not change; create reads these entries for new ones.
void Graphics::store_default(Handle h, std::string_view name, Value value) {
    std::string key = lower(name.substr(7));  // after "default"
    for (ObjectType t : {ObjectType::figure, ObjectType::uicontrol, ObjectType::axes, ObjectType::line,
                         ObjectType::patch, ObjectType::text}) {
        std::string prefix = type_name(t);
        // No type name is the beginning of another, so at most one type can match.
        if (!key.starts_with(prefix)) continue;
        const auto* spec = detail::find_spec(t, key.substr(prefix.size()));
        if (!spec || spec->kind == Kind::read_only) break;
        // The value is checked here because create copies defaults into new objects without
        // checking them again.
        object(h).defaults[prefix + "." + lower(spec->name)] = detail::checked_value(t, *spec, value);
        return;
    }
    throw UsageError(std::string("Invalid ") + type_name(object(h).type) + " property: \"" + std::string(name) +
                     "\"");
}

void Graphics::store(Handle h, std::string_view name, Value value, bool notify) {
    Object& o = object(h);
    std::string key = lower(name);
    // The length test leaves the bare word "default" to the ordinary property lookup;
    // store_default relies on something following it.
    if ((o.type == ObjectType::root || o.type == ObjectType::figure) && key.starts_with("default") &&
        key.size() > 7) {
        store_default(h, name, std::move(value));
        return;
    }
    const auto* spec = detail::find_spec(o.type, name);
    if (!spec)
        throw UsageError(std::string("Invalid ") + type_name(o.type) + " property: \"" + std::string(name) + "\"");
    // The check runs before any change, so a rejected value leaves the object as it was. From here
    // on key is the schema's name, not the caller's spelling.
    Value v = detail::checked_value(o.type, *spec, value);
    key = lower(spec->name);

    // The current figure is not stored as a value but is the order of the figure stack. An empty
    // value is ignored, and the early return means no notification is sent.
    if (o.type == ObjectType::root && key == "currentfigure") {
        const auto& m = std::get<arma::mat>(v);
        if (m.is_empty()) return;
        if (!ishandle(m(0)) || type(m(0)) != ObjectType::figure) throw UsageError("Invalid figure handle.");
        make_current_figure(m(0));
        return;
    }
    // Empty is allowed and means no current axes; otherwise the handle must be an axes that is a
    // direct child of this figure.
    if (o.type == ObjectType::figure && key == "currentaxes") {
        const auto& m = std::get<arma::mat>(v);
        if (!m.is_empty() && (!ishandle(m(0)) || type(m(0)) != ObjectType::axes || parent(m(0)) != h))
            throw UsageError("CurrentAxes must be an axes of this figure.");
    }
    // Must run before the new unit is stored, because the conversion reads the old one. The root
    // is left out: its screen size stays in pixels and get converts it.
    if (key == "units" && o.type != ObjectType::root) convert_units(h, std::get<std::string>(v));

    o.values[key] = std::move(v);
    if (o.type == ObjectType::axes) {
        // Giving limits or ticks fixes them; the mode follows as it would on screen.
        for (const char* axis : {"x", "y"}) {
            std::string a(axis);
            // The comparison is exact, so storing "xlimmode" itself does not trigger this and can
            // set the mode back to "auto".
            if (key == a + "lim") o.values[a + "limmode"] = std::string("manual");
            if (key == a + "tick") o.values[a + "tickmode"] = std::string("manual");
        }
    }
    if (o.type == ObjectType::patch) sync_patch(h, key);
    // One notification per stored property, sent after the dependent values are updated so that
    // the observer reads a consistent object.
    if (notify) notify_changed(h, spec->name);
}

void Graphics::notify_changed(Handle h, std::string_view canonical) {
    if (observer_) observer_->property_changed(h, canonical);
}

// The patch keeps its polygon both as XData/YData and as Vertices/Faces.
void Graphics::sync_patch(Handle h, std::string_view changed) {
    Object& o = object(h);
    auto& x = std::get<arma::mat>(o.values["xdata"]);
    auto& y = std::get<arma::mat>(o.values["ydata"]);
    auto& vertices = std::get<arma::mat>(o.values["vertices"]);
    auto& faces = std::get<arma::mat>(o.values["faces"]);
    if (changed == "xdata" || changed == "ydata") {
        // When XData and YData are set one after the other their lengths may differ for a moment;
        // the polygon is rebuilt once they match. x = 0 1 1 and y = 0 0 1 give three vertex rows
        // and the face 1 2 3.
        if (x.n_elem == y.n_elem) {
            vertices = arma::join_rows(arma::vectorise(x), arma::vectorise(y));
            faces = arma::regspace<arma::rowvec>(1, double(x.n_elem));
        }
    } else if (changed == "vertices" || changed == "faces") {
        // Without an x and a y column there are no points to copy, so XData and YData stay as they
        // are.
        if (vertices.n_cols < 2) return;
        arma::uvec order;
        // Faces count vertices from 1. They are used only if all indices lie within the vertex
        // rows; otherwise the vertices are taken in their stored order.
        if (!faces.is_empty() && faces.min() >= 1 && faces.max() <= vertices.n_rows) {
            // Only the first face reaches XData and YData. Entries that are not finite are
            // skipped, and the rest are shifted to count from 0.
            arma::rowvec first = faces.row(0);
            std::vector<arma::uword> idx;
            for (double f : first)
                if (std::isfinite(f)) idx.push_back(arma::uword(f) - 1);
            order = arma::uvec(idx);
        } else {
            // The row count is unsigned, so 0 - 1 would wrap to a huge number. The guard yields
            // the single index 0 instead, which the next line drops when there are no vertices.
            order = arma::regspace<arma::uvec>(0, vertices.n_rows == 0 ? 0 : vertices.n_rows - 1);
            if (vertices.n_rows == 0) order.reset();
        }
        arma::vec cx(order.n_elem), cy(order.n_elem);
        for (arma::uword i = 0; i < order.n_elem; ++i) {
            cx(i) = vertices(order(i), 0);
            cy(i) = vertices(order(i), 1);
        }
        x = cx;
        y = cy;
    }
}

Value Graphics::get(Handle h, std::string_view name) const {
    // Computed properties are answered first, then defaults, then stored values, so a stored entry
    // for a computed property does not hide its live value.
    const Object& o = object(h);
    std::string key = lower(name);
    if (key == "type") return std::string(type_name(o.type));
    if (key == "parent") return o.type == ObjectType::root ? Value(arma::mat()) : scalar(o.parent);
    // Returns a column of handles, newest child first. For the root the order is that of the
    // figure stack, and hidden handles are left out.
    if (key == "children") {
        std::vector<double> kids;
        if (o.type == ObjectType::root) {
            for (Handle f : figure_stack_)
                if (visible_to_caller(f)) kids.push_back(f);
        } else {
            for (auto it = o.children.rbegin(); it != o.children.rend(); ++it)
                if (visible_to_caller(*it)) kids.push_back(*it);
        }
        return arma::mat(arma::vec(kids));
    }
    if (o.type == ObjectType::root && key == "currentfigure") {
        auto f = current_figure();
        return f ? scalar(*f) : Value(arma::mat());
    }
    if (o.type == ObjectType::root && key == "screensize") {
        // The stored size is in pixels and is converted at each read: a width of 1920 reads as 20
        // in inches.
        arma::mat s = std::get<arma::mat>(o.values.at("screensize"));
        std::string units = std::get<std::string>(o.values.at("units"));
        if (units == "normalized") return arma::mat{{0, 0, 1, 1}};
        double f = pixels_per_unit(units);
        return arma::mat{{s(0), s(1), s(2) / f, s(3) / f}};
    }
    // In auto mode the limits are computed from the axes at every read; the stored pair counts
    // only once the mode is manual.
    if (o.type == ObjectType::axes && (key == "xlim" || key == "ylim") &&
        std::get<std::string>(o.values.at(key + "mode")) == "auto") {
        AxesLimits limits = auto_limits(*this, h);
        const auto& l = key == "xlim" ? limits.x : limits.y;
        return arma::mat{{l[0], l[1]}};
    }
    if ((o.type == ObjectType::root || o.type == ObjectType::figure) && key.starts_with("default") &&
        key.size() > 7) {
        std::string rest = key.substr(7);
        for (ObjectType t : {ObjectType::figure, ObjectType::uicontrol, ObjectType::axes, ObjectType::line,
                             ObjectType::patch, ObjectType::text}) {
            std::string prefix = type_name(t);
            if (!rest.starts_with(prefix)) continue;
            const auto* spec = detail::find_spec(t, rest.substr(prefix.size()));
            if (!spec) break;
            // The nearest default wins: this object's, then its ancestors', then the factory's.
            for (Handle a = h;; a = object(a).parent) {
                // Asking a figure for "DefaultAxesXGrid" looks at the figure, then at the root,
                // and only then returns the schema's factory value.
                auto it = object(a).defaults.find(prefix + "." + lower(spec->name));
                if (it != object(a).defaults.end()) return it->second;
                if (a == root_handle) break;
            }
            return spec->factory;
        }
    }
    const auto* spec = detail::find_spec(o.type, name);
    if (!spec)
        throw UsageError(std::string("Invalid ") + type_name(o.type) + " property: \"" + std::string(name) + "\"");
    auto it = o.values.find(lower(spec->name));
    // Reached for properties that create or the constructor did not store, such as read-only ones.
    if (it == o.values.end()) return spec->factory;
    return it->second;
}

std::string Graphics::get_text(Handle h, std::string_view name) const {
    Value v = get(h, name);
    if (auto s = std::get_if<std::string>(&v)) return *s;
    // A list of texts is represented by its first entry, an empty list by an empty string.
    if (auto c = std::get_if<TextCell>(&v)) return c->empty() ? std::string() : (*c)[0];
    throw UsageError("The property \"" + std::string(name) + "\" does not hold a text");
}

arma::mat Graphics::get_matrix(Handle h, std::string_view name) const {
    Value v = get(h, name);
    if (auto m = std::get_if<arma::mat>(&v)) return *m;
    throw UsageError("The property \"" + std::string(name) + "\" does not hold numbers");
}

double Graphics::get_number(Handle h, std::string_view name) const {
    arma::mat m = get_matrix(h, name);
    // NaN marks an empty matrix; of several elements the first is returned.
    return m.is_empty() ? arma::datum::nan : m(0);
}

std::vector<std::string> Graphics::get_lines(Handle h, std::string_view name) const {
    Value v = get(h, name);
    // The entries of a text list are returned as they are; only a plain string is split at
    // separators.
    if (auto c = std::get_if<TextCell>(&v)) return c->items;
    if (auto s = std::get_if<std::string>(&v)) {
        // A text holds several lines when they are separated by '|' or by line breaks.
        std::vector<std::string> out;
        // An empty string has no lines at all, whereas "a|" has two, the second one empty.
        if (s->empty()) return out;
        std::string current;
        for (char ch : *s) {
            if (ch == '|' || ch == '\n') {
                out.push_back(current);
                current.clear();
            } else {
                current += ch;
            }
        }
        // The last line has no separator after it, so it is added here.
        out.push_back(current);
        return out;
    }
    throw UsageError("The property \"" + std::string(name) + "\" does not hold text lines");
}

bool Graphics::is_on(Handle h, std::string_view name) const { return get_text(h, name) == "on"; }

ObjectType Graphics::type(Handle h) const { return object(h).type; }

Handle Graphics::parent(Handle h) const { return object(h).parent; }

std::optional<Handle> Graphics::figure_of(Handle h) const {
    // Starts with the object itself, so a figure is its own figure; the root has none.
    for (Handle a = h; a != root_handle; a = object(a).parent)
        if (object(a).type == ObjectType::figure) return a;
    return std::nullopt;
}

// ------------------------------------------------------------------------------------------
std::optional<Handle> Graphics::current_figure() const {
    // Hidden figures are passed over even at the front of the stack. While a callback runs, those
    // with visibility "callback" count as well, so the answer can differ inside and outside one.
    for (Handle f : figure_stack_)
        if (visible_to_caller(f)) return f;
    return std::nullopt;
}

// Moves the figure to the front and keeps the order of the others, so closing it makes the
// previous one current again.
void Graphics::make_current_figure(Handle fig) {
    auto it = std::find(figure_stack_.begin(), figure_stack_.end(), fig);
    if (it == figure_stack_.end()) invalid_handle();
    figure_stack_.erase(it);
    figure_stack_.insert(figure_stack_.begin(), fig);
}

// Creates a figure when none is visible, even if hidden ones exist.
Handle Graphics::gcf() {
    if (auto f = current_figure()) return *f;
    return figure();
}

Handle Graphics::gca() {
    Handle fig = gcf();
    const arma::mat& ca = std::get<arma::mat>(object(fig).values.at("currentaxes"));
    // An empty or dead handle falls through to creating new axes, which create then records as the
    // current one.
    if (!ca.is_empty() && ishandle(ca(0))) return ca(0);
    return axes(fig);
}

// ------------------------------------------------------------------------------------------
std::vector<Handle> Graphics::findobj(Handle start, const Properties& criteria) const {
    std::vector<Handle> found;
    // All criteria must hold, and an empty list matches every object.
    auto matches = [&](Handle h) {
        const Object& o = object(h);
        for (const auto& [name, wanted] : criteria) {
            if (lower(name) == "type") {
                const auto* s = std::get_if<std::string>(&wanted);
                if (!s || lower(*s) != type_name(o.type)) return false;
                continue;
            }
            const auto* spec = detail::find_spec(o.type, name);
            if (!spec) return false;
            Value expected = wanted;
            // The wanted value goes through the same check as a stored one so that both are
            // compared in the same form. A value the property would refuse means no match rather
            // than an error.
            if (spec->kind != Kind::read_only) {
                try {
                    expected = detail::checked_value(o.type, *spec, wanted);
                } catch (const UsageError&) {
                    return false;
                }
            }
            if (!detail::same_value(get(h, spec->name), expected)) return false;
        }
        return true;
    };
    // The lambda receives itself as an argument because it cannot name itself. Parents come before
    // their children, newer children before older ones.
    auto visit = [&](auto&& self, Handle h) -> void {
        const Object& o = object(h);
        // "off" hides the object with everything below it, so a search starting at such an object
        // finds nothing. Objects marked "callback" are found even when no callback runs.
        if (o.type != ObjectType::root && std::get<std::string>(o.values.at("handlevisibility")) == "off") return;
        if (matches(h)) found.push_back(h);
        if (o.type == ObjectType::root) {
            for (Handle f : figure_stack_) self(self, f);
        } else {
            for (auto it = o.children.rbegin(); it != o.children.rend(); ++it) self(self, *it);
        }
    };
    visit(visit, start);
    return found;
}

// Hidden objects are included, unlike in the Children property; the order is newest first.
std::vector<Handle> Graphics::allchild(Handle h) const {
    const Object& o = object(h);
    if (o.type == ObjectType::root) return figure_stack_;
    return std::vector<Handle>(o.children.rbegin(), o.children.rend());
}

bool Graphics::ishandle(double h) const { return objects_.count(h) > 0; }

// Returns a copy, which lets close_all go through it while figures are removed from the stack.
std::vector<Handle> Graphics::figures() const { return figure_stack_; }

void Graphics::close(Handle h) {
    if (!ishandle(h) || type(h) != ObjectType::figure) throw UsageError("Invalid figure handle.");
    remove_subtree(h);
}

void Graphics::close_current() {
    if (auto current = current_figure()) close(*current);
}

void Graphics::close_all() {
    // Tested again for each figure because the observer's reaction to one removal may delete
    // others. Hidden figures stay open.
    for (Handle f : figures())
        if (ishandle(f) && visible_to_caller(f)) remove_subtree(f);
}

void Graphics::delete_object(Handle h) {
    // Every walk up the tree ends at the root, so it has to exist as long as the others do.
    if (h == root_handle) throw UsageError("The root object cannot be deleted.");
    object(h);  // throws for an invalid handle
    remove_subtree(h);
}

void Graphics::remove_subtree(Handle h, bool announce) {
    // The observer is told while the object and its children can still be read.
    if (observer_ && announce) observer_->object_deleting(h);
    if (!ishandle(h)) return;  // the observer's reaction removed it already
    // The list grows while it is read, until it holds the object and all its descendants; the
    // index stays valid when the vector reallocates.
    std::vector<Handle> doomed{h};
    for (std::size_t i = 0; i < doomed.size(); ++i)
        for (Handle c : object(doomed[i]).children) doomed.push_back(c);
    // The parent must be read before the object is erased below.
    Handle p = object(h).parent;
    auto& siblings = object(p).children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), h), siblings.end());
    for (Handle d : doomed) {
        objects_.erase(d);
        figure_stack_.erase(std::remove(figure_stack_.begin(), figure_stack_.end(), d), figure_stack_.end());
    }
    // A figure whose current axes went away takes its newest remaining axes.
    if (object(p).type == ObjectType::figure) {
        auto& ca = std::get<arma::mat>(object(p).values["currentaxes"]);
        // Removing something other than the current axes changes nothing here. With axes A, B and
        // C created in that order and C current, deleting C makes B current; with none left the
        // value is empty.
        if (!ca.is_empty() && !ishandle(ca(0))) {
            ca.reset();
            for (auto it = object(p).children.rbegin(); it != object(p).children.rend(); ++it)
                if (object(*it).type == ObjectType::axes) {
                    ca = arma::mat(1, 1, arma::fill::value(*it));
                    break;
                }
        }
    }
}

// ------------------------------------------------------------------------------------------
void Graphics::drawnow() {
    if (observer_) observer_->draw_now();
}

// Scopes may nest; only the outermost one reports busy, when the depth leaves 0.
Graphics::BusyScope::BusyScope(Graphics& g) : g_(g) {
    if (g_.busy_depth_++ == 0 && g_.observer_) g_.observer_->busy_changed(true);
}

// The observer hears the end only when the depth is back at 0, also when the scope is left by an
// exception.
Graphics::BusyScope::~BusyScope() {
    if (--g_.busy_depth_ == 0 && g_.observer_) g_.observer_->busy_changed(false);
}

void Graphics::wait_for_figures() {
    // Returns at once without an observer or without figures, since there would be nothing to wait
    // for.
    if (observer_ && !figure_stack_.empty()) observer_->run_until_no_figures();
}

void Graphics::quit() {
    if (quit_handler_) {
        // With a handler installed, quitting is left to it and this function can return.
        quit_handler_();
        return;
    }
    // _Exit runs no destructors and no exit handlers and need not flush streams, so pending output
    // is written first.
    std::cout.flush();
    std::fflush(nullptr);
    std::_Exit(0);
}

void Graphics::user_action(Handle h, std::string_view property, Value value, bool activate_after) {
    // The object may have been deleted before the user's action arrives, which is not an error.
    if (!ishandle(h)) return;
    // The new value is stored before the callback runs so that the callback reads it. An empty
    // property name means there is only the activation.
    if (!property.empty()) store(h, property, std::move(value), true);
    if (activate_after) activate(h);
}

void Graphics::activate(Handle h) {
    // Needed after user_action too, since the observer's reaction to the stored value may have
    // deleted the object.
    if (!ishandle(h)) return;
    // Makes the object's figure current first, so that the callback's plotting calls find it
    // there.
    if (auto fig = figure_of(h)) make_current_figure(*fig);
    const auto* spec = detail::find_spec(type(h), "Callback");
    if (!spec) return;
    evaluate_callback(get_text(h, "Callback"), h);
}

void Graphics::evaluate_callback(std::string_view text, Handle source) {
    // Blank callback text does nothing and does not count as a callback.
    if (text.find_first_not_of(" \t") == std::string_view::npos) return;
    // Undoes the callback state on every way out. The earlier CallbackObject is kept so that a
    // nested callback gives it back to the outer one.
    struct Depth {
        Graphics& g;
        Value previous;
        Depth(Graphics& graphics, Handle src) : g(graphics), previous(g.object(root_handle).values["callbackobject"]) {
            ++g.callback_depth_;
            g.object(root_handle).values["callbackobject"] = scalar(src);
        }
        ~Depth() {
            --g.callback_depth_;
            g.object(root_handle).values["callbackobject"] = previous;
            // Reported only when the outermost callback ends. As this object lives outside the try
            // block, a failure is reported before the end.
            if (g.callback_depth_ == 0 && g.observer_) g.observer_->callback_ended();
        }
    } depth(*this, source);
    try {
        auto cb = parse_callback(text);
        if (!cb) throw UsageError("Invalid callback text: \"" + std::string(text) + "\"");
        // "figure" is handled here, so such a callback works without a dispatch table.
        if (cb->name == "figure") {
            figure(cb->argument);
            return;
        }
        if (!dispatch_) throw UsageError("Undefined function \"" + cb->name + "\": no dispatch table is installed");
        dispatch_->call(cb->name, {scalar(cb->argument)}, 0);
    } catch (const std::exception& e) {
        // The error stops here, so a failing callback does not break the code that passed on the
        // user's action.
        report_callback_error(e.what());
    }
}

void Graphics::report_callback_error(const std::string& message) {
    console_line(message);
    if (observer_) observer_->callback_failed(message);
}

// ------------------------------------------------------------------------------------------
double Graphics::pixels_per_unit(std::string_view units) {
    // Fixed at 96 pixels per inch, so 12 points are 16 pixels and 2.54 centimeters are 96.
    // "normalized" is refused because its size depends on the parent.
    std::string u = lower(units);
    if (u == "pixels") return 1.0;
    if (u == "points") return 96.0 / 72.0;
    if (u == "inches") return 96.0;
    if (u == "centimeters") return 96.0 / 2.54;
    throw UsageError("No fixed pixel size for units \"" + std::string(units) + "\"");
}

void Graphics::set_screen_size(double width, double height) {
    // Kept in pixels whatever the root's Units, and written directly, so the observer is not
    // notified.
    object(root_handle).values["screensize"] = arma::mat{{1, 1, width, height}};
}

std::pair<double, double> Graphics::text_extent(Handle text) const {
    if (text_measure_) return text_measure_(*this, text);
    // Without an installed measure the size is estimated from the font size and the number of
    // bytes: "abcd" at size 10 gives 20 by 14.
    const double size = get_number(text, "FontSize");
    return {0.5 * size * static_cast<double>(get_text(text, "String").size()), 1.4 * size};
}

PixelRect Graphics::parent_pixel_size(Handle h) const {
    // A figure is measured against the screen, any other object against its figure. This also ends
    // the mutual recursion with pixel_position for normalized figures.
    if (object(h).type == ObjectType::figure) {
        const auto& s = std::get<arma::mat>(object(root_handle).values.at("screensize"));
        return {0, 0, s(2), s(3)};
    }
    auto fig = figure_of(object(h).parent);
    if (!fig) invalid_handle();
    return pixel_position(*fig);
}

PixelRect Graphics::pixel_position(Handle h) const {
    const Object& o = object(h);
    if (!o.values.count("position") || !o.values.count("units"))
        throw UsageError(std::string("A ") + type_name(o.type) + " has no position in pixels");
    const arma::mat& p = std::get<arma::mat>(o.values.at("position"));
    const std::string& units = std::get<std::string>(o.values.at("units"));
    if (units == "normalized") {
        PixelRect parent = parent_pixel_size(h);
        // Left and width scale with the parent's width, bottom and height with its height: a left
        // of 0.5 in a figure 800 pixels wide is 400.
        return {p(0) * parent[2], p(1) * parent[3], p(2) * parent[2], p(3) * parent[3]};
    }
    double f = pixels_per_unit(units);
    return {p(0) * f, p(1) * f, p(2) * f, p(3) * f};
}

void Graphics::convert_units(Handle h, std::string_view new_units) {
    Object& o = object(h);
    if (!o.values.count("position") || !o.values.count("units")) return;
    // Leaving equal units alone spares the position a round trip through pixels and its rounding.
    if (std::get<std::string>(o.values.at("units")) == new_units) return;
    // Pixels are the common step between two units: 72 points become 96 pixels and then 1 inch.
    PixelRect px = pixel_position(h);
    arma::mat p(1, 4);
    if (new_units == "normalized") {
        PixelRect parent = parent_pixel_size(h);
        p = {{px[0] / parent[2], px[1] / parent[3], px[2] / parent[2], px[3] / parent[3]}};
    } else {
        double f = pixels_per_unit(new_units);
        p = {{px[0] / f, px[1] / f, px[2] / f, px[3] / f}};
    }
    // Only Position is rewritten here; store writes the new Units right after, and until then the
    // two do not agree.
    o.values["position"] = p;
}

}  // namespace platform::graphics
