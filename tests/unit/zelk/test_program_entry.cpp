// The start and end of zelk_gui: the order of the start-up steps, a command line with words,
// and the dispatch table's life around the program.
#include "zelk_fixture.hpp"

#include <string>
#include <vector>

namespace {

using namespace zelk_test;

// A graphics start-up that records what happens around it.
struct RecordedStartup {
    platform::graphics::Graphics& g;
    const platform::ConsoleCapture& console;
    std::vector<std::string> words;
    std::vector<std::string> events;

    platform::graphics::GraphicsStartup hooks() {
        return {.initialise =
                    [this] {
                        // The table is installed before the graphics library starts: a callback
                        // text that names an action no window has reaches its function quietly.
                        const std::size_t before = console.lines().size();
                        g.evaluate_callback("zelk_gui_error(5)");
                        events.push_back(console.lines().size() == before ? "initialise with table"
                                                                           : "initialise without table");
                        events.push_back("figures at initialise: " + std::to_string(g.figures().size()));
                        events.push_back("lines at initialise: " + std::to_string(console.lines().size()));
                        return words;
                    },
                .terminate = [this] {
                    events.push_back("terminate after " + std::to_string(console.lines().size()) + " lines");
                }};
    }
};

class ZelkEntry : public ::testing::Test, protected TemporaryProgramFolder {
protected:
    platform::ConsoleCapture console;
    platform::graphics::Graphics g;
};

// Without a renderer the wait returns at once, so the whole life of the program runs here.
TEST_F(ZelkEntry, StartsInOrderAndReturnsZero) {
    RecordedStartup startup{g, console, {}, {}};
    const int status = zelk::run_zelk_gui(g, startup.hooks());
    EXPECT_EQ(status, 0);
    const std::size_t banner_lines = zelk::banner().size();
    EXPECT_EQ(startup.events,
              (std::vector<std::string>{"initialise with table", "figures at initialise: 0", "lines at initialise: 0",
                                        "terminate after " + std::to_string(banner_lines) + " lines"}));
    EXPECT_EQ(console.lines(), zelk::banner());
    ASSERT_EQ(g.figures().size(), 1u);
    EXPECT_EQ(g.get_text(g.figures().front(), "Name"), "ZELK: Welcome");
}

TEST_F(ZelkEntry, AnyCommandLineWordFailsTheStart) {
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"foo"}, std::vector<std::string>{"20"}, std::vector<std::string>{"-x", "y"}}) {
        SCOPED_TRACE(words.front());
        RecordedStartup startup{g, console, words, {}};
        const std::size_t before = console.lines().size();
        EXPECT_EQ(zelk::run_zelk_gui(g, startup.hooks()), 1);
        ASSERT_EQ(console.lines().size(), before + 1);
        EXPECT_EQ(console.lines().back(),
                  "Run-time Error: File: zelk_gui Line: 2 Column: 0 The function \"zelk_gui\" was called with more "
                  "than the declared number of inputs (0)");
        EXPECT_TRUE(g.figures().empty());
        EXPECT_EQ(startup.events.back(), "terminate after " + std::to_string(before + 1) + " lines");
    }
}

// The table dies with the program; the graphics must not keep calling into it.
TEST_F(ZelkEntry, TableRemovedAtTheEnd) {
    RecordedStartup startup{g, console, {}, {}};
    zelk::run_zelk_gui(g, startup.hooks());
    const Handle done = g.findobj({{"String", text("DONE")}}).at(0);
    const std::size_t before = console.lines().size();
    g.activate(done);
    ASSERT_EQ(console.lines().size(), before + 1);
    EXPECT_NE(console.lines().back().find("no dispatch table"), std::string::npos) << console.lines().back();
}

}  // namespace
