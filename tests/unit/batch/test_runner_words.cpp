// What the runners tell a user whose input falls short: a per-storey row one value short is
// refused in the window's words (status 2) before the run sees it; a record file that does not
// state its unit or step is answered with the runner's own option; a suite's unreadable file is
// named once.
#include "batch/suite_batch.hpp"
#include "batch/zelk_batch.hpp"
#include "fixture_folder.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string refused = ": Please Select Correctly or Specify Valid Numbers (";

// Occurrences of `word` in `text`.
std::size_t count_of(const std::string& text, const std::string& word) {
    std::size_t count = 0;
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size())) ++count;
    return count;
}

}  // namespace

TEST(RunnerWords, AStoreyRowOneValueShortIsRefusedInTheWindowsWords) {
    struct Case {
        std::vector<std::string> words;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"ndof=3", "prop=4", "m=[1000 1000]"},
         "m=[1000 1000]" + refused + "m must hold one value per storey, 3 values)."},
        {{"ndof=3", "prop=4", "k=[3e6 2e6]"}, "k=[3e6 2e6]" + refused + "k must hold one value per storey, 3 values)."},
        {{"ndof=3", "prop=5", "c=[1e4 1e4]"}, "c=[1e4 1e4]" + refused + "c must hold one value per storey, 3 values)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const batch::Outcome out = batch::zelk_batch(c.words);
        EXPECT_EQ(out.status, batch::status_bad_arguments);
        EXPECT_EQ(out.error, c.message);
    }
}

TEST(RunnerWords, ARecordWithoutUnitOrStepAsksForTheRunnersOwnOption) {
    const testing_support::FixtureFolder folder;
    folder.write_bytes("no_unit.txt", "time acceleration\n0 0.1\n0.01 0.2\n0.02 -0.1\n0.03 0.0\n");
    folder.write_bytes("no_step.txt", "acceleration in g\n0.1\n0.2\n-0.1\n0.0\n");
    struct Case {
        const char* file;
        std::string asked;
    };
    const Case cases[] = {
        {"no_unit.txt", "give record_unit=g, m/s2, cm/s2 (gal) or mm/s2"},
        {"no_step.txt", "give the time step with record_dt="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string file = folder.file(c.file).string();
        const batch::Outcome zelk = batch::zelk_batch({"record=" + file});
        EXPECT_NE(zelk.status, batch::status_ok);
        EXPECT_NE(zelk.error.find(c.asked), std::string::npos) << zelk.error;
        EXPECT_EQ(zelk.error.find("--"), std::string::npos) << zelk.error;

        std::ostringstream out, err;
        batch::run_suite_batch({"suite=[" + file + "]"}, out, err);
        EXPECT_NE(err.str().find(c.asked), std::string::npos) << err.str();
        EXPECT_EQ(err.str().find("--"), std::string::npos) << err.str();
    }
}

TEST(RunnerWords, ASuiteFileThatCannotBeReadIsNamedOnce) {
    std::ostringstream out, err;
    const int status = batch::run_suite_batch({"suite=[nothere.txt]"}, out, err);
    EXPECT_NE(status, 0);
    std::istringstream lines(err.str());
    bool told = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("nothere.txt") == std::string::npos) continue;
        told = true;
        EXPECT_EQ(count_of(line, "nothere.txt"), 1u) << line;
    }
    EXPECT_TRUE(told) << err.str();
    // The JSON line names the file beside the reason, not inside it.
    EXPECT_EQ(count_of(out.str(), "nothere.txt"), 1u) << out.str();
}
