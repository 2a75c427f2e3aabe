#include "platform/graphics/plot_helpers.hpp"

#include "platform/core/errors.hpp"

#include <cmath>

namespace platform::graphics {
namespace {

const char* label_property(AxesLabel which) {
    switch (which) {
        case AxesLabel::x: return "XLabel";
        case AxesLabel::y: return "YLabel";
        case AxesLabel::title: return "Title";
    }
    return "Title";
}

double number_argument(const Args& args, std::size_t i, std::string_view function) {
    const auto* m = std::get_if<arma::mat>(&args.at(i));
    if (!m || m->n_elem != 1) throw UsageError(std::string(function) + ": argument " + std::to_string(i + 1) +
                                               " must be a number");
    return (*m)(0);
}

std::string text_argument(const Args& args, std::size_t i, std::string_view function) {
    const auto* s = std::get_if<std::string>(&args.at(i));
    if (!s) throw UsageError(std::string(function) + ": argument " + std::to_string(i + 1) + " must be a text");
    return *s;
}

Outputs label_entry(Graphics& g, AxesLabel which, int nargout, const Args& args) {
    if (args.empty()) throw UsageError("Incorrect number of input arguments");
    // The label belongs to the current axes, which exist (created if need be) before the
    // pairs are judged.
    g.gca();
    if ((args.size() - 1) % 2 != 0) throw UsageError("Incorrect number of input arguments");
    Properties pairs;
    for (std::size_t i = 1; i < args.size(); i += 2) {
        const auto* name = std::get_if<std::string>(&args[i]);
        if (!name) throw UsageError("Invalid parameter/value pair arguments");
        pairs.emplace_back(*name, args[i + 1]);
    }
    Handle h = axes_label(g, which, args[0], pairs);
    if (nargout > 0) return {scalar(h)};
    return {};
}

}  // namespace

std::string fignumber(double n) {
    if (!(n >= 1 && n <= 36 && n == std::floor(n)))
        throw UsageError("One or more output arguments not assigned during call to 'fignumber'.");
    return "figure(" + std::to_string(static_cast<int>(n)) + ")";
}

Handle button_gui(Graphics& g, double n, const std::string& callback, const std::string& label) {
    g.figure(1.0);
    g.set(g.gca(), "Visible", std::string("off"));
    double y = 1 - 0.031 * (n - 1);
    return g.uicontrol(1.0, {{"BackgroundColor", rgb(227, 224, 219)},
                             {"style", std::string("pushbutton")},
                             {"units", std::string("normalized")},
                             {"string", label},
                             {"position", row({0, y, 1, 0.029})},
                             {"callback", callback},
                             {"FontName", std::string("Time")},
                             {"FontSize", scalar(10)},
                             {"FontWeight", std::string("bold")}});
}

void grid(Graphics& g) {
    Handle ax = g.gca();
    for (const char* name : {"XGrid", "YGrid", "ZGrid"})
        g.set(ax, name, std::string(g.get_text(ax, name) == "off" ? "on" : "off"));
}

void grid(Graphics& g, std::string_view option) {
    if (option != "on" && option != "off") throw UsageError("Unknown command option.");
    Handle ax = g.gca();
    for (const char* name : {"XGrid", "YGrid", "ZGrid"}) g.set(ax, name, std::string(option));
}

Handle axes_label(Graphics& g, AxesLabel which, const Value& text, const Properties& pairs) {
    Handle ax = g.gca();
    Handle h = g.get_number(ax, label_property(which));
    for (const char* font : {"FontAngle", "FontName", "FontSize", "FontWeight"}) g.set(h, font, g.get(ax, font));
    g.set(h, "String", text);
    g.set(h, pairs);
    return h;
}

std::vector<DispatchEntry> plot_helper_entries(Graphics& graphics) {
    Graphics* g = &graphics;
    std::vector<DispatchEntry> entries = {
        {"fignumber",
         [](int, const Args& args) -> Outputs {
             if (args.empty()) throw UsageError("fignumber: the figure number is missing");
             return {Value(fignumber(number_argument(args, 0, "fignumber")))};
         },
         1, 1},
        {"button_gui",
         [g](int, const Args& args) -> Outputs {
             if (args.size() < 3) throw UsageError("button_gui: needs a figure number, a callback and a label");
             button_gui(*g, number_argument(args, 0, "button_gui"), text_argument(args, 1, "button_gui"),
                        text_argument(args, 2, "button_gui"));
             return {};
         },
         3, 0},
        {"grid",
         [g](int, const Args& args) -> Outputs {
             if (args.empty()) {
                 grid(*g);
             } else {
                 const auto* s = std::get_if<std::string>(&args[0]);
                 if (!s) throw UsageError("Unknown command option.");
                 grid(*g, *s);
             }
             return {};
         },
         1, 0},
    };
    for (auto [name, which] : {std::pair{"xlabel", AxesLabel::x}, std::pair{"ylabel", AxesLabel::y},
                               std::pair{"title", AxesLabel::title}})
        entries.push_back(
            {name, [g, which](int nargout, const Args& args) { return label_entry(*g, which, nargout, args); }, -2, 1});
    return entries;
}

}  // namespace platform::graphics
