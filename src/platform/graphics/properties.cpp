/*
 * Builds one table of property descriptions per object type and uses it to look up names and
 * normalise values. schema() creates all the tables on its first call and keeps them, find_spec()
 * searches one of them without regard to case, and checked_value() turns an incoming value into
 * its stored form or throws. Factory values are placed in the tables directly and do not pass
 * through checked_value(), so each has to be written in canonical form already: choices in lower
 * case, colours and positions as rows.
 */
#include "platform/graphics/properties.hpp"

#include "platform/core/errors.hpp"

#include <algorithm>
#include <cctype>

namespace platform::graphics::detail {
namespace {

Value text(std::string s) { return Value(std::move(s)); }
Value num(double x) { return scalar(x); }
Value empty_matrix() { return arma::mat(); }

// The factory text is not compared with the list, so a new entry must name one of its own choices.
// The choices must be lower-case, because checked_value() lowers the incoming text and then looks
// for an exact match.
PropertySpec choice(std::string name, std::string factory, std::vector<std::string> choices) {
    return {std::move(name), Kind::choice, text(std::move(factory)), std::move(choices)};
}
PropertySpec on_off(std::string name, std::string factory) {
    return choice(std::move(name), std::move(factory), {"on", "off"});
}

// These lists are copied into the specs when schema() first runs, so that first call has to come
// after the static initialisation of this file.
const std::vector<std::string> units_choices = {"pixels", "points", "normalized", "inches", "centimeters"};
const std::vector<std::string> weight_choices = {"light", "normal", "demi", "bold"};
const std::vector<std::string> angle_choices = {"normal", "italic", "oblique"};
const std::vector<std::string> visibility_choices = {"on", "callback", "off"};
const std::vector<std::string> erase_choices = {"normal", "none", "xor", "background"};

// Properties every object but the root has.
void add_common(std::vector<PropertySpec>& s) {
    // Being read_only, these three are refused by checked_value() whatever value is offered.
    s.push_back({"Type", Kind::read_only, Value(), {}});
    s.push_back({"Parent", Kind::read_only, Value(), {}});
    s.push_back({"Children", Kind::read_only, Value(), {}});
    s.push_back({"Tag", Kind::text, text(""), {}});
    s.push_back(on_off("Visible", "on"));
    s.push_back(choice("HandleVisibility", "on", visibility_choices));
    s.push_back({"UserData", Kind::matrix, empty_matrix(), {}});
}

// The size differs by caller: 8 for controls, 10 for axes and text objects. object_font() reads
// all four names, so a type whose font it builds needs this whole group.
void add_font(std::vector<PropertySpec>& s, double size) {
    s.push_back({"FontName", Kind::text, text("Helvetica"), {}});
    s.push_back({"FontSize", Kind::scalar, num(size), {}});
    s.push_back(choice("FontWeight", "normal", weight_choices));
    s.push_back(choice("FontAngle", "normal", angle_choices));
}

// The root does not use add_common(), so it has no Visible, HandleVisibility or UserData; looking
// those up on it gives a null spec.
std::vector<PropertySpec> root_schema() {
    std::vector<PropertySpec> s;
    s.push_back({"Type", Kind::read_only, Value(), {}});
    s.push_back({"Parent", Kind::read_only, Value(), {}});
    s.push_back({"Children", Kind::read_only, Value(), {}});
    s.push_back({"CurrentFigure", Kind::handle, empty_matrix(), {}});
    s.push_back({"CallbackObject", Kind::read_only, empty_matrix(), {}});
    // Elements 2 and 3 are the width and height, which the renderer reads by index. These numbers
    // hold until the renderer reports the primary screen through set_screen_size().
    s.push_back({"ScreenSize", Kind::read_only, arma::mat{{1, 1, 1024, 768}}, {}});
    s.push_back({"ScreenPixelsPerInch", Kind::read_only, num(96), {}});
    s.push_back({"FactoryAxesFontSize", Kind::read_only, num(10), {}});
    s.push_back(choice("Units", "pixels", units_choices));
    s.push_back({"Tag", Kind::text, text(""), {}});
    return s;
}

std::vector<PropertySpec> figure_schema() {
    std::vector<PropertySpec> s;
    add_common(s);
    s.push_back({"Name", Kind::text, text(""), {}});
    s.push_back(on_off("NumberTitle", "on"));
    s.push_back(choice("MenuBar", "figure", {"figure", "none"}));
    // With "auto" the renderer shows the tool bar exactly when the menu bar is shown, so MenuBar
    // "none" hides both unless ToolBar is "figure".
    s.push_back(choice("ToolBar", "auto", {"auto", "figure", "none"}));
    s.push_back({"Color", Kind::color, arma::mat{{0.8, 0.8, 0.8}}, {}});
    s.push_back({"Colormap", Kind::matrix, empty_matrix(), {}});
    // Left, bottom, width and height, with the bottom counted up from the lower edge of the
    // screen. On a 768-pixel screen the renderer puts the window's top at 768 - 246 - 420 = 102,
    // less the height of its chrome.
    s.push_back({"Position", Kind::position, arma::mat{{232, 246, 560, 420}}, {}});
    s.push_back(choice("Units", "pixels", units_choices));
    s.push_back(choice("PaperUnits", "inches", {"inches", "centimeters", "normalized", "points"}));
    s.push_back({"PaperPosition", Kind::position, arma::mat{{0.25, 2.5, 8, 6}}, {}});
    s.push_back(on_off("Resize", "on"));
    s.push_back(on_off("IntegerHandle", "on"));
    s.push_back({"CurrentAxes", Kind::handle, empty_matrix(), {}});
    s.push_back({"CreateFcn", Kind::text, text(""), {}});
    s.push_back({"CloseRequestFcn", Kind::text, text(""), {}});
    s.push_back(choice("NextPlot", "add", {"add", "replace"}));
    return s;
}

std::vector<PropertySpec> uicontrol_schema() {
    std::vector<PropertySpec> s;
    add_common(s);
    s.push_back(choice("Style", "pushbutton",
                       {"pushbutton", "text", "edit", "frame", "checkbox", "radiobutton", "listbox"}));
    s.push_back({"String", Kind::lines, text(""), {}});
    // A matrix rather than a scalar, because a list box stores all its selected rows here, counted
    // from 1. Check boxes and radio buttons hold a single number that the renderer compares with
    // Max.
    s.push_back({"Value", Kind::matrix, num(0), {}});
    s.push_back({"Min", Kind::scalar, num(0), {}});
    // The renderer allows several selected rows only when Max - Min is above 1. The factory pair
    // gives 1 - 0 = 1, so a list box starts with single selection.
    s.push_back({"Max", Kind::scalar, num(1), {}});
    s.push_back({"Callback", Kind::text, text(""), {}});
    s.push_back({"Position", Kind::position, arma::mat{{20, 20, 60, 20}}, {}});
    s.push_back(choice("Units", "pixels", units_choices));
    s.push_back(choice("Enable", "on", {"on", "off", "inactive"}));
    add_font(s, 8);
    s.push_back({"BackgroundColor", Kind::color, arma::mat{{0.8, 0.8, 0.8}}, {}});
    s.push_back({"ForegroundColor", Kind::color, arma::mat{{0, 0, 0}}, {}});
    s.push_back(choice("HorizontalAlignment", "center", {"left", "center", "right"}));
    s.push_back({"ListboxTop", Kind::scalar, num(1), {}});
    return s;
}

std::vector<PropertySpec> axes_schema() {
    std::vector<PropertySpec> s;
    add_common(s);
    // Given in the factory Units below, normalized to the figure: the right edge is at 0.13 +
    // 0.775 = 0.905 and the top at 0.11 + 0.815 = 0.925. Changing one of the two defaults means
    // changing the other.
    s.push_back({"Position", Kind::position, arma::mat{{0.13, 0.11, 0.775, 0.815}}, {}});
    s.push_back(choice("Units", "normalized", units_choices));
    s.push_back(on_off("Box", "off"));
    s.push_back({"Color", Kind::color_none, arma::mat{{1, 1, 1}}, {}});
    s.push_back({"XColor", Kind::color, arma::mat{{0, 0, 0}}, {}});
    s.push_back({"YColor", Kind::color, arma::mat{{0, 0, 0}}, {}});
    s.push_back({"ZColor", Kind::color, arma::mat{{0, 0, 0}}, {}});
    s.push_back({"ColorOrder", Kind::matrix,
                 arma::mat{{0, 0, 1}, {0, 0.5, 0}, {1, 0, 0}, {0, 0.75, 0.75}, {0.75, 0, 0.75}, {0.75, 0.75, 0},
                           {0.25, 0.25, 0.25}},
                 {}});
    s.push_back({"CameraUpVector", Kind::matrix, arma::mat{{0, 1, 0}}, {}});
    // Limits, ticks and scale exist for X and Y alone, so "ZLim" is an unknown name, although
    // ZGrid, ZColor and ZLabel are in the table.
    for (const char* axis : {"X", "Y"}) {
        std::string a(axis);
        s.push_back({a + "Lim", Kind::limits, arma::mat{{0, 1}}, {}});
        s.push_back(choice(a + "LimMode", "auto", {"auto", "manual"}));
        s.push_back({a + "Tick", Kind::matrix, empty_matrix(), {}});
        s.push_back(choice(a + "TickMode", "auto", {"auto", "manual"}));
        s.push_back(choice(a + "TickLabelMode", "auto", {"auto", "manual"}));
        s.push_back(choice(a + "Scale", "linear", {"linear", "log"}));
    }
    s.push_back(on_off("XGrid", "off"));
    s.push_back(on_off("YGrid", "off"));
    s.push_back(on_off("ZGrid", "off"));
    add_font(s, 10);
    s.push_back(choice("NextPlot", "replace", {"replace", "add"}));
    s.push_back({"Title", Kind::read_only, empty_matrix(), {}});
    s.push_back({"XLabel", Kind::read_only, empty_matrix(), {}});
    s.push_back({"YLabel", Kind::read_only, empty_matrix(), {}});
    s.push_back({"ZLabel", Kind::read_only, empty_matrix(), {}});
    // The legend belongs to its axes: its lines and its location code.
    s.push_back({"LegendString", Kind::lines, TextCell(), {}});
    s.push_back({"LegendLocation", Kind::scalar, num(1), {}});
    return s;
}

std::vector<PropertySpec> line_schema() {
    std::vector<PropertySpec> s;
    add_common(s);
    s.push_back({"XData", Kind::matrix, empty_matrix(), {}});
    s.push_back({"YData", Kind::matrix, empty_matrix(), {}});
    s.push_back({"Color", Kind::color, arma::mat{{0, 0, 1}}, {}});
    s.push_back(choice("LineStyle", "-", {"-", "--", ":", "-.", "none"}));
    s.push_back(choice("Marker", "none", {"none", "*", "+", "s", "o", ".", "x", "d", "^", "v", "<", ">", "p", "h"}));
    s.push_back({"MarkerSize", Kind::scalar, num(6), {}});
    s.push_back({"LineWidth", Kind::scalar, num(0.5), {}});
    s.push_back(choice("EraseMode", "normal", erase_choices));
    return s;
}

// Lines and patches share XData, YData and EraseMode because the renderer's follow_erase_mode()
// reads these three from both types; dropping one from either table would break it.
std::vector<PropertySpec> patch_schema() {
    std::vector<PropertySpec> s;
    add_common(s);
    s.push_back({"XData", Kind::matrix, empty_matrix(), {}});
    s.push_back({"YData", Kind::matrix, empty_matrix(), {}});
    s.push_back({"Vertices", Kind::matrix, empty_matrix(), {}});
    s.push_back({"Faces", Kind::matrix, empty_matrix(), {}});
    s.push_back({"VertexNormals", Kind::matrix, empty_matrix(), {}});
    s.push_back({"FaceColor", Kind::color_none, arma::mat{{0, 0, 0}}, {}});
    s.push_back({"EdgeColor", Kind::color_none, arma::mat{{0, 0, 0}}, {}});
    s.push_back({"LineWidth", Kind::scalar, num(0.5), {}});
    s.push_back(choice("EraseMode", "normal", erase_choices));
    return s;
}

std::vector<PropertySpec> text_schema() {
    std::vector<PropertySpec> s;
    add_common(s);
    s.push_back({"String", Kind::lines, text(""), {}});
    // Three coordinates, hence Kind::matrix: Kind::position would demand four elements with a
    // non-negative width and height.
    s.push_back({"Position", Kind::matrix, arma::mat{{0, 0, 0}}, {}});
    add_font(s, 10);
    s.push_back({"Color", Kind::color, arma::mat{{0, 0, 0}}, {}});
    s.push_back(choice("HorizontalAlignment", "left", {"left", "center", "right"}));
    s.push_back(choice("VerticalAlignment", "middle", {"top", "cap", "middle", "baseline", "bottom"}));
    s.push_back({"Rotation", Kind::scalar, num(0), {}});
    s.push_back(choice("EraseMode", "normal", erase_choices));
    return s;
}

// Being [[noreturn]] is what lets the cases in checked_value() end with this call and no break:
// control cannot run on into the next case.
[[noreturn]] void bad_value(ObjectType type, const PropertySpec& spec) {
    throw UsageError(std::string("Bad value for ") + type_name(type) + " property: \"" + spec.name + "\"");
}

// Null for texts and cells, and also for a complex matrix, which is a separate alternative of
// Value; the numeric kinds therefore refuse complex input.
const arma::mat* as_real(const Value& v) { return std::get_if<arma::mat>(&v); }

// Takes full names or the single letters listed, in any case: "Red" becomes "red" and gives [1 0
// 0], while "re" gives nothing.
std::optional<arma::mat> named_color(std::string_view name) {
    static const std::pair<const char*, std::array<double, 3>> colors[] = {
        {"y", {1, 1, 0}}, {"yellow", {1, 1, 0}}, {"m", {1, 0, 1}},  {"magenta", {1, 0, 1}},
        {"c", {0, 1, 1}}, {"cyan", {0, 1, 1}},   {"r", {1, 0, 0}},  {"red", {1, 0, 0}},
        {"g", {0, 1, 0}}, {"green", {0, 1, 0}},  {"b", {0, 0, 1}},  {"blue", {0, 0, 1}},
        {"w", {1, 1, 1}}, {"white", {1, 1, 1}},  {"k", {0, 0, 0}},  {"black", {0, 0, 0}},
    };
    std::string key = lower(name);
    for (const auto& [n, c] : colors)
        if (key == n) return arma::mat{{c[0], c[1], c[2]}};
    return std::nullopt;
}

}  // namespace

std::string lower(std::string_view text) {
    std::string out(text);
    // The cast matters because std::tolower is undefined for negative values, which a plain char
    // can hold for bytes above 127.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Equality is strict about type and shape: a real and a complex matrix differ even with equal
// numbers, and a 1-by-3 row differs from a 3-by-1 column. Comparing the alternatives first is what
// keeps the std::get calls from throwing. The last line takes whatever remains to be a TextCell,
// so a new alternative in Value needs its own branch before it.
bool same_value(const Value& a, const Value& b) {
    if (a.index() != b.index()) return false;
    if (auto x = std::get_if<arma::mat>(&a)) {
        const auto& y = std::get<arma::mat>(b);
        return x->n_rows == y.n_rows && x->n_cols == y.n_cols && arma::approx_equal(*x, y, "absdiff", 0.0);
    }
    if (auto x = std::get_if<arma::cx_mat>(&a)) {
        const auto& y = std::get<arma::cx_mat>(b);
        return x->n_rows == y.n_rows && x->n_cols == y.n_cols && arma::approx_equal(*x, y, "absdiff", 0.0);
    }
    if (auto x = std::get_if<std::string>(&a)) return *x == std::get<std::string>(b);
    return std::get<TextCell>(a) == std::get<TextCell>(b);
}

// The type's numeric value is the index, so the tables must stand in the order of the ObjectType
// enumerators, and a new type needs a table at its place. The tables are never changed after
// construction, which keeps references and the pointers from find_spec() valid while the program
// runs.
const std::vector<PropertySpec>& schema(ObjectType type) {
    static const std::vector<PropertySpec> tables[] = {root_schema(),  figure_schema(), uicontrol_schema(),
                                                       axes_schema(),  line_schema(),   patch_schema(),
                                                       text_schema()};
    return tables[static_cast<int>(type)];
}

// The whole name must match apart from case: "fontsize" finds "FontSize", but the abbreviation
// "FontS" finds nothing. An unknown name gives null, which the caller has to test before using the
// spec.
const PropertySpec* find_spec(ObjectType type, std::string_view name) {
    std::string key = lower(name);
    for (const auto& spec : schema(type))
        if (lower(spec.name) == key) return &spec;
    return nullptr;
}

// At most one of m and s is set, and both are null for a complex matrix or a cell. Each case
// either returns the canonical value or throws, so a caller that stores only the result never
// keeps a half-checked value.
Value checked_value(ObjectType type, const PropertySpec& spec, const Value& value) {
    const arma::mat* m = as_real(value);
    const std::string* s = std::get_if<std::string>(&value);
    switch (spec.kind) {
        case Kind::read_only:
            throw UsageError(std::string("The ") + type_name(type) + " property \"" + spec.name + "\" is read-only");
        case Kind::text:
            if (s) return *s;
            // An empty matrix is a way to clear a text; it is stored as an empty string so that
            // readers find a string here.
            if (m && m->is_empty()) return std::string();
            bad_value(type, spec);
        case Kind::lines:
            if (s || std::holds_alternative<TextCell>(value)) return value;
            if (m && m->is_empty()) return std::string();
            bad_value(type, spec);
        case Kind::scalar:
            if (m && m->n_elem == 1) return *m;
            bad_value(type, spec);
        case Kind::matrix:
            if (m) return *m;
            bad_value(type, spec);
        case Kind::position:
            // The element count is tested first so that the indexing stays in range. Any shape of
            // four elements is accepted and stored as a row: the column [10; 20; 300; 200] becomes
            // [10 20 300 200].
            if (m && m->n_elem == 4 && (*m)(2) >= 0 && (*m)(3) >= 0 && m->is_finite())
                return arma::mat(arma::reshape(*m, 1, 4));
            bad_value(type, spec);
        case Kind::limits:
            // The comparison is strict, so [0 0] and [1 0] are refused, and so is a pair
            // containing NaN, which compares false. Infinite ends pass.
            if (m && m->n_elem == 2 && (*m)(0) < (*m)(1)) return arma::mat(arma::reshape(*m, 1, 2));
            bad_value(type, spec);
        case Kind::color:
        case Kind::color_none:
            if (m && m->n_elem == 3 && m->min() >= 0 && m->max() <= 1) return arma::mat(arma::reshape(*m, 1, 3));
            if (s) {
                // For plain Kind::color the word "none" goes on to named_color(), which does not
                // know it, and so ends as a bad value.
                if (spec.kind == Kind::color_none && lower(*s) == "none") return std::string("none");
                if (auto c = named_color(*s)) return *c;
            }
            bad_value(type, spec);
        case Kind::choice:
            if (s) {
                std::string key = lower(*s);
                // The lowered key is stored, not the caller's spelling: "Bold" is kept as "bold".
                // Readers such as object_font() rely on this when they compare with ==.
                if (std::find(spec.choices.begin(), spec.choices.end(), key) != spec.choices.end()) return key;
            }
            bad_value(type, spec);
        case Kind::handle:
            if (m && m->n_elem <= 1) return *m;
            bad_value(type, spec);
    }
    // Reached only by a Kind that has no case above; it turns such a value into an error instead
    // of leaving the function without a result.
    bad_value(type, spec);
}

}  // namespace platform::graphics::detail
