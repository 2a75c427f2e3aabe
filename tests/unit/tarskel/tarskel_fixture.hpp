#pragma once
// A TARSKEL session over the graphics model (no windows on screen), with record files in a
// throw-away program folder, and helpers that act as the user does: type into a box, select
// list rows, press a button by its caption (the callback runs through the dispatch table).
#include "platform/core/console.hpp"
#include "platform/graphics/graphics.hpp"
#include "record_fixture.hpp"
#include "tarskel/tarskel_gui.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace testing_support {

using namespace std::string_literals;

using platform::graphics::Handle;

class TarskelWindowsTest : public ::testing::Test {
protected:
    RecordFolder folder;
    platform::ConsoleCapture console;
    platform::graphics::Graphics g;
    tarskel::TarskelSession s{tarskel::Tarskel{}, g};
    platform::DispatchTable table = tarskel::dispatch_table(s);
    int quits = 0;

    TarskelWindowsTest() {
        g.set_dispatch(&table);
        g.set_quit_handler([this] { ++quits; });
    }

    // Starts the program as its entry does, without words: banner and welcome window.
    void start() { table.call("tarskel_gui", {}, 0); }

    // Open figures whose Name is `name`, newest first.
    std::vector<Handle> windows_named(const std::string& name) const {
        std::vector<Handle> found;
        for (Handle f : g.allchild(g.root()))
            if (g.get_text(f, "Name") == name) found.push_back(f);
        return found;
    }
    std::optional<Handle> window(const std::string& name) const {
        auto all = windows_named(name);
        if (all.empty()) return std::nullopt;
        return all.front();
    }
    std::size_t error_windows() const { return windows_named("TARSKEL: Error").size(); }

    // Controls of a figure in creation order.
    std::vector<Handle> controls(Handle figure) const {
        auto kids = g.allchild(figure);
        std::vector<Handle> out;
        for (auto it = kids.rbegin(); it != kids.rend(); ++it)
            if (g.type(*it) == platform::graphics::ObjectType::uicontrol) out.push_back(*it);
        return out;
    }
    std::vector<Handle> controls(Handle figure, const std::string& style) const {
        std::vector<Handle> out;
        for (Handle h : controls(figure))
            if (g.get_text(h, "Style") == style) out.push_back(h);
        return out;
    }

    // Presses the button captioned `caption` in the newest open window that has one.
    void press(const std::string& caption) {
        for (Handle f : g.allchild(g.root()))
            for (Handle h : controls(f))
                if (g.get_text(h, "Style") == "pushbutton" && g.get_text(h, "String") == caption) {
                    g.user_action(h, "", {}, true);
                    return;
                }
        FAIL() << "no button \"" << caption << "\" is open";
    }
    void press_in(Handle figure, const std::string& caption) {
        for (Handle h : controls(figure))
            if (g.get_text(h, "String") == caption) return g.user_action(h, "", {}, true);
        FAIL() << "no button \"" << caption << "\" in that window";
    }
    void type(Handle box, const std::string& text) { g.user_action(box, "String", text, false); }
    void select(Handle list, const arma::rowvec& rows) { g.user_action(list, "Value", arma::mat(rows), false); }

    // The shipped record files the flows below read, as short synthetic fixtures.
    void write_records() {
        folder.write("Impval1", test_record(1600, 21));
        folder.write("Nridge1", test_record(1200, 22));
        folder.write("Pacoima1", test_record(1500, 23));
        folder.write("Park040", test_record(1310, 24));
    }

    // Welcome -> OPTION 1 -> DONE -> DONE, leaving the option 1 result window open.
    void run_option1() {
        start();
        press("OPTION 1 - A SINGLE EARTHQUAKE AND A SET OF DAMPING RATIOS ");
        press("DONE");
        press("DONE");
    }
    void run_option2() {
        start();
        press("OPTION 2 - A SET OF EARTHQUAKES AND A SINGLE DAMPING RATIO ");
        press("DONE");
        press("DONE");
    }
};

}  // namespace testing_support
