#include "ui/error_window.hpp"

#include "ui/window_builder.hpp"
#include "platform/core/errors.hpp"
#include "platform/core/text.hpp"

namespace ui {

using platform::graphics::row;

void error_window(platform::graphics::Graphics& g, const ErrorWindowNames& names, arma::mat& err,
                  const arma::mat& mat0, double call) {
    if (call == 0) {
        err = {1};
        // One error window at a time: a check that fails again while it is open (DONE pressed
        // again, a second check of the same action) brings it to the front instead of stacking
        // another one on it.
        for (const platform::graphics::Handle open : g.figures())
            if (g.get_text(open, "Name") == names.title) {
                g.figure(open);
                return;
            }
        auto text = [](const char* s) { return platform::Value(std::string(s)); };
        // Callback-only visibility keeps the error window from becoming the figure that
        // ordinary calls draw into; non-integer handles keep it out of the figure numbers.
        const platform::graphics::Handle figure = g.figure({{"Units", text("points")},
                                        {"Position", row({249, 219.75, 270, 99.75})},
                                        {"Color", panel()},
                                        {"Colormap", mat0},
                                        {"HandleVisibility", text("callback")},
                                        {"IntegerHandle", text("off")},
                                        {"MenuBar", text("none")},
                                        {"Name", platform::Value(names.title)},
                                        {"NumberTitle", text("off")},
                                        {"PaperPosition", row({18, 180, 576, 432})},
                                        {"PaperUnits", text("points")},
                                        {"Resize", text("off")},
                                        {"Tag", text("TMWWaitbar")},
                                        {"ToolBar", text("none")}});
        Control back = push_button("BACK", {90, 20, 90, 25}, names.function + "(1)");
        back.alignment.clear();  // the caption stays centred
        build_controls(g, figure,
                       {label("StaticText1", platform::invalid_entry_message, {8.25, 65, 258, 16.5},
                              time_font(11)),
                        back});
    } else if (call == 1) {
        err = {0};
        g.close_current();
    }
}

bool error_pending(const arma::mat& err) { return platform::all_equal(err, 1); }

}  // namespace ui
