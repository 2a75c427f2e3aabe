#pragma once
// A zelk_gui session over the graphics model without a renderer: its dispatch table installed,
// the console captured, and the program folder pointed at an empty temporary folder so that
// only the parameter file a test writes is read.
#include "zelk/zelk_gui.hpp"
#include "platform/core/console.hpp"
#include "platform/core/matfile.hpp"
#include "platform/core/paths.hpp"
#include "platform/graphics/graphics.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace zelk_test {

using platform::Value;
using platform::graphics::Handle;

inline Value text(std::string s) { return Value(std::move(s)); }

inline std::filesystem::path fresh_folder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("zelk_") + info->test_suite_name() + "_" + info->name();
    for (char& c : name)
        if (c == '/') c = '_';  // parameterised tests carry slashes in their names
    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// The program's folder for one test: empty, then removed.
struct TemporaryProgramFolder {
    std::filesystem::path folder = fresh_folder();
    platform::ProgramDirOverride program_dir{folder};
    ~TemporaryProgramFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

class ZelkSessionTest : public ::testing::Test, protected TemporaryProgramFolder {
protected:
    platform::ConsoleCapture console;
    platform::graphics::Graphics g;
    zelk::ZelkSession s{zelk::Zelk{}, g};
    platform::DispatchTable table = zelk::dispatch_table(s);

    ZelkSessionTest() { g.set_dispatch(&table); }
    ~ZelkSessionTest() override { g.set_dispatch(nullptr); }

    // The parameter file beside the program.
    void write_parameter_file(const std::vector<std::pair<std::string, Value>>& variables) {
        platform::matfile::save(folder / "zelk_gui.mat", variables);
    }

    // Start-up as the program does it: the table entry of zelk_gui with no words.
    void start() { table.call("zelk_gui", {}, 0); }

    std::vector<Handle> windows_named(const std::string& name) const {
        return g.findobj({{"Type", text("figure")}, {"Name", text(name)}});
    }
    std::vector<Handle> error_windows() const { return windows_named("ZELK: Error"); }
    Handle welcome() const {
        const auto found = windows_named("ZELK: Welcome");
        EXPECT_EQ(found.size(), 1u);
        return found.empty() ? -1 : found.front();
    }
    Handle control(Handle figure, const std::string& style, const std::string& caption) const {
        const auto found = g.findobj(figure, {{"Style", text(style)}, {"String", text(caption)}});
        EXPECT_EQ(found.size(), 1u) << style << " \"" << caption << "\"";
        return found.empty() ? -1 : found.front();
    }

    // What a user does: type into the number-of-storeys box and press DONE.
    void type_and_press_done(const std::string& typed) {
        const Handle edit = s.z.h_ndof(0);
        g.user_action(edit, "String", text(typed), false);
        g.user_action(control(welcome(), "pushbutton", "DONE"), "", {}, true);
    }
    // Presses BACK in an error window.
    void press_back(Handle error_figure) {
        g.user_action(control(error_figure, "pushbutton", "BACK"), "", {}, true);
    }
};

}  // namespace zelk_test
