// The same numbers on every machine: zelk_batch run as a program with the BLAS's thread count
// forced through the environment (1, 2, 4 and 8 threads) writes the same bytes, and a study's
// lines under each count hold the figures of the single run to the last bit.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

struct Ran {
    int status = -1;
    std::string out;
};

// Runs `command` through the shell and takes its standard output.
Ran run(const std::string& command) {
    Ran r;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return r;
    std::array<char, 65536> buffer;
    for (std::size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) r.out.append(buffer.data(), got);
    const int status = ::pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// The environment that sets the thread count of the BLAS (OpenBLAS reads the first; the others
// are what other builds of it and OpenMP read).
std::string threads(int count) {
    const std::string n = std::to_string(count);
    return "OPENBLAS_NUM_THREADS=" + n + " GOTO_NUM_THREADS=" + n + " OMP_NUM_THREADS=" + n + " ";
}

// Runs whose figures differed with the thread count: a conventional state of order 120 without
// control, a 32-storey conventional building (state of order 64) with control, designed by both
// Riccati equations, and one of order 200 with pairs of forces.
const std::vector<std::string> runs = {
    "ndof=60 modal=0",
    "ndof=32 modal=0 control=1",
    "ndof=100 modal=0 control=1 singl=0 equ=1 \"Eselfeq=[100 99; 50 49]\" numsteps=400",
};

// The same words as a line of a study.
const std::vector<std::string> study_lines = {
    R"({"ndof": 60, "modal": 0})",
    R"({"ndof": 32, "modal": 0, "control": 1})",
    R"({"ndof": 100, "modal": 0, "control": 1, "singl": 0, "equ": 1, "Eselfeq": [[100, 99], [50, 49]], "numsteps": 400})",
};

}  // namespace

TEST(ThreadCounts, EveryCountGivesTheSameBytesAloneAndInAStudy) {
    ASSERT_EQ(runs.size(), study_lines.size());
    const std::string program = ZELK_BATCH;
    std::vector<std::string> alone;
    for (const std::string& words : runs) {
        const Ran r = run(threads(1) + program + " " + words);
        ASSERT_EQ(r.status, 0) << words;
        alone.push_back(r.out);
    }
    std::string study_input;
    for (const std::string& line : study_lines) study_input += line + "\n";
    const std::string input_file = ::testing::TempDir() + "thread_counts_study.jsonl";
    {
        FILE* f = std::fopen(input_file.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(study_input.c_str(), f);
        std::fclose(f);
    }
    for (const int count : {1, 2, 4, 8}) {
        SCOPED_TRACE(count);
        for (std::size_t i = 0; i < runs.size(); ++i) {
            SCOPED_TRACE(runs[i]);
            const Ran r = run(threads(count) + program + " " + runs[i]);
            ASSERT_EQ(r.status, 0);
            EXPECT_TRUE(r.out == alone[i]) << "the figures differ from those of one thread";
        }
        const Ran study = run(threads(count) + program + " --runs " + input_file + " --figures --jobs 2");
        ASSERT_EQ(study.status, 0) << study.out;
        std::vector<json> lines;
        std::size_t from = 0;
        for (std::size_t end; (end = study.out.find('\n', from)) != std::string::npos; from = end + 1)
            lines.push_back(json::parse(study.out.substr(from, end - from)));
        ASSERT_EQ(lines.size(), runs.size());
        for (std::size_t i = 0; i < runs.size(); ++i) {
            SCOPED_TRACE(study_lines[i]);
            EXPECT_TRUE(lines[i]["figures"] == json::parse(alone[i])["figures"]) << "the study's line is not the single run";
        }
    }
    std::remove(input_file.c_str());
}
