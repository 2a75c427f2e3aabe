// The computation's button callback with its progress window and progress bar.
#include "platform/core/errors.hpp"
#include "platform/core/matfile.hpp"
#include "platform/core/paths.hpp"
#include "tarskel/tarskel_gui.hpp"
#include "tarskel/window_layout.hpp"

#include <algorithm>

namespace tarskel {

using namespace std::string_literals;

using platform::scalar;
using platform::graphics::Graphics;
using platform::graphics::Handle;
using platform::graphics::ObjectType;
using platform::graphics::row;
using platform::graphics::rgb;

namespace {

constexpr const char* kTag = "TMWWaitbar";

bool is_figure(const Graphics& g, double h) { return g.ishandle(h) && g.type(h) == ObjectType::figure; }

// The first object of the type in the figure, hidden ones included.
std::optional<Handle> first_of_type(const Graphics& g, Handle figure, ObjectType type) {
    std::vector<Handle> pending = g.allchild(figure);
    while (!pending.empty()) {
        const Handle h = pending.front();
        pending.erase(pending.begin());
        if (g.type(h) == type) return h;
        const auto children = g.allchild(h);
        pending.insert(pending.end(), children.begin(), children.end());
    }
    return std::nullopt;
}

double bar_end(double fraction) { return std::max(0.0, std::min(100.0 * fraction, 100.0)); }

void move_bar(Graphics& g, Handle figure, double x) {
    const auto patch = is_figure(g, figure) ? first_of_type(g, figure, ObjectType::patch) : std::nullopt;
    const auto line = is_figure(g, figure) ? first_of_type(g, figure, ObjectType::line) : std::nullopt;
    if (!patch || !line) throw platform::UsageError("Couldn't find waitbar handles.");
    // The patch becomes the segment from where the bar ended to where it ends now; drawn
    // without erasing, the earlier segments stay on screen and the bar is seen to grow.
    const arma::mat xdata = g.get_matrix(*patch, "XData");
    const double previous_end = xdata.n_elem > 1 ? xdata(1) : 0.0;
    g.set(*patch, "XData", arma::mat(arma::vec{previous_end, x, x, previous_end}));
    // Drawing the frame again keeps it on top of the grown bar.
    g.set(*line, "XData", g.get_matrix(*line, "XData"));
}

Handle create_waitbar(Graphics& g, double x, const std::string& title) {
    const arma::mat screen = g.get_matrix(g.root(), "ScreenSize");
    const double ppi = g.get_number(g.root(), "ScreenPixelsPerInch");
    const double font_size = g.get_number(g.root(), "FactoryAxesFontSize");
    const double points_per_pixel = 72.0 / ppi;
    const double screen_w = screen(2) * points_per_pixel, screen_h = screen(3) * points_per_pixel;
    double w = 360 * points_per_pixel, h = 75 * points_per_pixel;
    arma::rowvec position{screen_w / 2 - w / 2, screen_h / 2 - h / 2, w, h};

    const Handle figure = g.figure({{"Units", "points"s},
                                    {"Position", arma::mat(position)},
                                    {"Resize", "off"s},
                                    {"CreateFcn", ""s},
                                    {"NumberTitle", "off"s},
                                    {"IntegerHandle", "off"s},
                                    {"MenuBar", "none"s},
                                    {"Tag", std::string(kTag)},
                                    {"Visible", "off"s},
                                    {"Colormap", arma::mat()}});
    arma::rowvec axes_position{0.05 * w, 0.3 * h, 0.9 * w, 0.2 * h};
    const Handle axes = g.axes(figure, {{"Units", "points"s},
                                        {"Position", arma::mat(axes_position)},
                                        {"XLim", row({0, 100})},
                                        {"YLim", row({0, 1})},
                                        {"Box", "on"s},
                                        {"FontSize", scalar(font_size)},
                                        {"XTick", arma::mat()},
                                        {"YTick", arma::mat()},
                                        {"XTickMode", "manual"s},
                                        {"YTickMode", "manual"s},
                                        {"XTickLabelMode", "manual"s},
                                        {"YTickLabelMode", "manual"s}});
    const Handle title_text = g.get_number(axes, "Title");
    g.set(title_text, "String", title);

    const auto [title_w, title_h] = g.text_extent(title_text);
    bool moved = false;
    if (title_h + axes_position(1) + axes_position(3) + 5 > h) {
        h = title_h + axes_position(1) + axes_position(3) + 5;
        position(1) = screen_h / 2 - h / 2;
        moved = true;
    }
    if (title_w > 1.10 * w) {
        w = std::min(1.10 * title_w, screen_w);
        position(0) = screen_w / 2 - w / 2;
        axes_position(0) = 0.05 * w;
        axes_position(2) = 0.9 * w;
        g.set(axes, "Position", arma::mat(axes_position));
        moved = true;
    }
    if (moved) {
        position(2) = w;
        position(3) = h;
        g.set(figure, "Position", arma::mat(position));
    }

    const double end = bar_end(x);
    g.patch(axes, {{"XData", row({0, end, end, 0})},
                   {"YData", row({0, 0, 1, 1})},
                   {"FaceColor", "r"s},
                   {"EdgeColor", "r"s},
                   {"EraseMode", "none"s}});
    g.line(axes, {{"XData", row({100, 0, 0, 100, 100})},
                  {"YData", row({0, 0, 1, 1, 0})},
                  {"Color", g.get(axes, "XColor")},
                  {"EraseMode", "none"s}});
    g.set(figure, {{"HandleVisibility", "callback"s}, {"Visible", "on"s}});
    return figure;
}

// The four arrays the progress window takes from the parameter file, as working values.
struct BarArrays {
    arma::mat mat0, mat1, mat2, mat3;
};

BarArrays bar_arrays() {
    BarArrays a;
    platform::matfile::load_conditional(platform::beside_program("tarskel_gui.mat"),
                                        {{"mat0", &a.mat0}, {"mat1", &a.mat1}, {"mat2", &a.mat2}, {"mat3", &a.mat3}});
    // Without the file's vertices the bar starts empty at the left end.
    if (a.mat3.n_rows != 4 || a.mat3.n_cols < 2) a.mat3 = arma::mat{{0, 0}, {0, 0}, {0, 1}, {0, 1}};
    return a;
}

double number_argument(const platform::Value& v) {
    const auto* m = std::get_if<arma::mat>(&v);
    if (!m || m->n_elem != 1) throw platform::UsageError("Input arguments not valid.");
    return (*m)(0);
}

}  // namespace

Handle waitbar(Graphics& g, const platform::Args& args) {
    Handle figure = 0;
    if (args.size() == 1) {
        const double x = number_argument(args[0]);
        std::optional<Handle> found;
        for (Handle h : g.allchild(g.root()))
            if (!found && is_figure(g, h) && g.get_text(h, "Tag") == kTag) found = h;
        if (!found) {
            figure = create_waitbar(g, x, "Waitbar");
        } else {
            figure = *found;
            move_bar(g, figure, bar_end(x));
        }
    } else if (args.size() == 2) {
        const double x = number_argument(args[0]);
        if (const auto* title = std::get_if<std::string>(&args[1])) {
            figure = create_waitbar(g, x, *title);
        } else if (const auto* h = std::get_if<arma::mat>(&args[1]); h && h->n_elem == 1) {
            figure = (*h)(0);
            move_bar(g, figure, bar_end(x));
        } else {
            throw platform::UsageError("Two-argument syntax requires WAITBAR(X,'title') or WAITBAR(X,H)");
        }
    } else {
        throw platform::UsageError("Input arguments not valid.");
    }
    g.drawnow();
    return figure;
}

Handle tarskel_gui06wait(TarskelSession& s) {
    auto& g = s.g;
    const BarArrays a = bar_arrays();
    const Handle figure = g.figure({{"Units", "points"s},
                                    {"Position", row({249, 259.5, 270, 56.25})},
                                    {"Name", "TARSKEL: Please Wait..."s},
                                    {"NumberTitle", "off"s},
                                    {"Color", ui::panel()},
                                    {"Colormap", a.mat0},
                                    {"HandleVisibility", "callback"s},
                                    {"IntegerHandle", "off"s},
                                    {"MenuBar", "none"s},
                                    {"ToolBar", "none"s},
                                    {"Resize", "off"s},
                                    {"PaperUnits", "points"s},
                                    {"PaperPosition", row({18, 180, 576, 432})},
                                    {"Tag", std::string(kTag)}});
    platform::graphics::Properties axes_properties{{"Units", "points"s},
                                                   {"Position", row({13.5, 16.875, 243, 13})},
                                                   {"Box", "on"s},
                                                   {"Color", ui::face()},
                                                   {"CameraUpVector", row({0, 1, 0})},
                                                   {"XColor", rgb(0, 0, 0)},
                                                   {"YColor", rgb(0, 0, 0)},
                                                   {"ZColor", rgb(0, 0, 0)},
                                                   {"XLim", row({0, 100})},
                                                   {"XLimMode", "manual"s},
                                                   {"XTick", arma::mat()},
                                                   {"XTickMode", "manual"s},
                                                   {"XTickLabelMode", "manual"s},
                                                   {"YLimMode", "manual"s},
                                                   {"YTick", arma::mat()},
                                                   {"YTickMode", "manual"s},
                                                   {"YTickLabelMode", "manual"s},
                                                   {"Tag", "Axes1"s}};
    if (a.mat1.n_cols == 3 && a.mat1.n_rows > 0) axes_properties.emplace_back("ColorOrder", a.mat1);
    const Handle axes = g.axes(figure, axes_properties);
    g.set(g.get_number(axes, "Title"), {{"String", "Please Wait..."s},
                                         {"FontName", "Time"s},
                                         {"FontSize", scalar(11)},
                                         {"FontWeight", "light"s},
                                         {"Color", rgb(0, 0, 0)},
                                         {"HorizontalAlignment", "center"s},
                                         {"VerticalAlignment", "bottom"s},
                                         {"Position", row({49.54, 1.43, 9.16})},
                                         {"HandleVisibility", "off"s},
                                         {"Tag", "Axes1Text4"s}});
    g.patch(axes, {{"Faces", row({1, 2, 3, 4})},
                   {"Vertices", a.mat3},
                   {"VertexNormals", a.mat2},
                   {"FaceColor", rgb(64, 128, 128)},
                   {"EdgeColor", rgb(53, 53, 53)},
                   {"EraseMode", "none"s},
                   {"Tag", "Axes1Patch1"s}});
    g.line(axes, {{"XData", row({100, 0, 0, 100, 100})},
                  {"YData", row({0, 0, 1, 1, 0})},
                  {"Color", rgb(0, 0, 0)},
                  {"EraseMode", "none"s},
                  {"Tag", "Axes1Line1"s}});
    // The axis labels stay empty and hidden from handle searches.
    const struct {
        const char* label;
        platform::graphics::Properties own;
    } labels[] = {
        {"XLabel", {{"Tag", "Axes1Text3"s}, {"HorizontalAlignment", "center"s}, {"VerticalAlignment", "cap"s}}},
        {"YLabel", {{"Tag", "Axes1Text2"s}, {"Rotation", scalar(90)}, {"VerticalAlignment", "baseline"s}}},
        {"ZLabel", {{"Tag", "Axes1Text1"s}, {"HorizontalAlignment", "right"s}, {"Visible", "off"s}}},
    };
    for (const auto& l : labels) {
        const Handle text = g.get_number(axes, l.label);
        g.set(text, {{"String", ""s}, {"Color", rgb(0, 0, 0)}, {"HandleVisibility", "off"s}});
        g.set(text, l.own);
    }
    g.drawnow();
    return figure;
}

void tarskel_gui06(TarskelSession& s, double call) {
    if (call != 0) return;
    auto& g = s.g;
    // The progress window, and the one waitbar made if the user closed it meanwhile.
    std::vector<Handle> progress_windows;
    ComputeObserver observer{[&] { progress_windows.push_back(tarskel_gui06wait(s)); },
                             [&](double x) {
                                 const Handle h = waitbar(g, {scalar(x)});
                                 if (std::find(progress_windows.begin(), progress_windows.end(), h) ==
                                     progress_windows.end())
                                     progress_windows.push_back(h);
                             }};
    auto close_progress = [&] {
        for (Handle h : progress_windows)
            if (is_figure(g, h)) g.close(h);
    };
    const bool option1 = s.v.option.n_elem == 1 && s.v.option(0) == 1;
    try {
        store_results(s.v, compute(s.v, observer));
    } catch (const platform::Error&) {
        // The input window is already closed: without it the user would be left with a bare
        // progress window (or none at all, which ends the program). Give the input window back
        // so the choice can be corrected; the error itself is reported as the callback ends.
        close_progress();
        if (option1) tarskel_gui04(s, 0);
        else tarskel_gui05(s, 0);
        throw;
    }
    close_progress();
    if (option1) tarskel_gui07(s, 0);
    else tarskel_gui08(s, 0);
}

}  // namespace tarskel
