// Parameter studies through --runs: each line's run is the single run of the same parameters
// (same figures to the last bit, same refusals and failures), in input order whatever the
// number of workers, and shards merge to the whole.
#include "batch/study.hpp"
#include "batch/toolkit.hpp"
#include "batch/zelk_batch.hpp"
#include "tolerance.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <sstream>

namespace {

using nlohmann::json;
using testing_support::Tolerance;

struct StudyRun {
    int status;
    std::vector<json> lines;
    std::string err;
};

StudyRun study(const std::string& runs, std::vector<std::string> words) {
    std::istringstream in(runs);
    std::ostringstream out, err;
    words.insert(words.begin(), {"--runs", "-"});
    StudyRun r{batch::run_study(words, in, out, err), {}, err.str()};
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);) r.lines.push_back(json::parse(line));
    return r;
}

// One line of a study and the single run's words for the same parameters.
struct Case {
    const char* line;
    std::vector<std::string> words;
    const char* status;
};

const std::vector<Case> cases = {
    {R"({"id": "plain"})", {}, "ok"},
    {R"({"id": 7, "tmdamp": 1, "md": [[1200]], "kd": [[31000]]})", {"tmdamp=1", "md=[1200]", "kd=[31000]"}, "ok"},
    {R"({"id": [1, "a"], "control": 1, "wr": 3, "Earthquake": 4})", {"control=1", "wr=3", "Earthquake=4"}, "ok"},
    {R"({"ndof": 3, "Eselfeq": [[3, 2], [2, 1]], "modal": 0})",
     {"ndof=3", "Eselfeq=[3 2; 2 1]", "modal=0"}, "ok"},
    {R"({"id": "free", "quake": 0, "freevib": 1, "numsteps": 50.0, "scale_v": "0.5"})",
     {"quake=0", "freevib=1", "numsteps=50", "scale_v=0.5"}, "ok"},
    // Tall enough for the sparse eigen-solver, twice: the second run's modes must not depend on
    // the first's, nor on the run beside it.
    {R"({"id": "tall", "ndof": 60, "control": 1})", {"ndof=60", "control=1"}, "ok"},
    {R"({"id": "tall again", "ndof": 60, "control": 1})", {"ndof=60", "control=1"}, "ok"},
    {R"({"id": "no storeys", "ndof": 0})", {"ndof=0"}, "refused"},
    {R"({"id": "unknown", "colour": 2})", {"colour=2"}, "refused"},
    {R"({"id": "absent record", "record": "no_such_file.AT2"})", {"record=no_such_file.AT2"}, "failed"},
};

TEST(Study, EachRunIsTheSingleRunOfItsParameters) {
    std::string runs;
    for (const Case& c : cases) runs += std::string(c.line) + "\n\n";
    const StudyRun all = study(runs, {"--figures", "--jobs", "2"});
    EXPECT_EQ(all.status, batch::status_failed) << "a refused or failed line makes the study's status";
    ASSERT_EQ(all.lines.size(), cases.size()) << all.err;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const json& line = all.lines[i];
        SCOPED_TRACE(c.line);
        EXPECT_EQ(line["line"], 2 * i + 1);
        EXPECT_EQ(line["status"], c.status);
        const json given = json::parse(c.line);
        EXPECT_EQ(line["id"], given.contains("id") ? given["id"] : json(nullptr));
        const batch::Outcome single = batch::zelk_batch(c.words);
        if (std::string(c.status) == "ok") {
            ASSERT_EQ(single.status, batch::status_ok) << single.error;
            const json figures = json::parse(single.json)["figures"];
            EXPECT_EQ(line["figures"], figures);  // every number to the last bit
            ASSERT_EQ(line["summary"].size(), figures.size());
            for (std::size_t f = 0; f < figures.size(); ++f) {
                EXPECT_EQ(line["summary"][f]["number"], figures[f]["number"]);
                EXPECT_EQ(line["summary"][f]["title"], figures[f]["title"]);
                // A profile (y numbers nodes, elements or dampers) has its response on x.
                const json& series = figures[f]["series"];
                const bool on_x = figures[f]["ylabel"].get<std::string>().ends_with(" number");
                ASSERT_EQ(line["summary"][f]["peaks"].size(), series.size());
                for (std::size_t s = 0; s < series.size(); ++s) {
                    double peak = 0;
                    for (const json& value : series[s][on_x ? "x" : "y"])
                        if (!value.is_null()) peak = std::max(peak, std::abs(value.get<double>()));
                    EXPECT_EQ(line["summary"][f]["peaks"][s].get<double>(), peak);
                }
            }
            EXPECT_FALSE(line.contains("message"));
        } else {
            EXPECT_EQ(single.status, std::string(c.status) == "refused" ? batch::status_bad_arguments : batch::status_failed);
            EXPECT_EQ(line["message"], single.error);
            EXPECT_FALSE(line.contains("summary"));
        }
    }
}

// The summary names each figure's response quantity and gives its peaks: on a profile the
// peak of the response, never the storey count that numbers its y axis; a profile's peak is the
// peak of the time history of the storey that reached it.
TEST(Study, SummaryGivesThePeaksOfTheResponseQuantityWithItsLabel) {
    const StudyRun r = study(R"({"tmdamp": 1, "md": [[1200]], "kd": [[31000]], "control": 1})" "\n", {});
    ASSERT_EQ(r.lines.size(), 1u) << r.err;
    ASSERT_EQ(r.lines[0]["status"], "ok") << r.lines[0].dump();
    const json& summary = r.lines[0]["summary"];
    // The figure whose title starts with `title`.
    const auto entry = [&](const std::string& title) {
        for (const json& f : summary)
            if (f["title"].get<std::string>().rfind(title, 0) == 0) return f;
        ADD_FAILURE() << "no figure " << title;
        return json::object({{"quantity", ""}, {"peaks", json::array({0.0})}});
    };
    struct Named {
        const char* title;
        const char* quantity;
    };
    const Named named[] = {
        {"Profile of the max. nodal relative displacement - structure", "max nodal displacement"},
        {"Profile of the max. elastic force - TMD", "maximum  elastic force"},
        {"Iterated element shear stifness distribution - structure", "iterated element stiffness-newtons per meter"},
        {"Time history of the max. nodal relative velocity - structure", "nodal velocity"},
        {"Ground Acceleration Time History for ", "Ground Acceleration/g"},
        {"Modal mass factors", "modal mass"},
    };
    for (const Named& n : named) EXPECT_EQ(entry(n.title)["quantity"], n.quantity) << n.title;

    struct Pair {
        const char* profile;
        const char* history;
    };
    const Pair pairs[] = {
        {"Profile of the max. nodal relative displacement - structure",
         "Time history of the max. nodal relative displacement - structure"},
        {"Profile of the max. nodal relative velocity - structure",
         "Time history of the max. nodal relative velocity - structure"},
        {"Profile of the max. nodal total acceleration/g - structure",
         "Time history of max. total nodal acceleration/g - structure"},
    };
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.profile);
        const double profile = entry(p.profile)["peaks"][0].get<double>();
        const double history = entry(p.history)["peaks"][0].get<double>();
        EXPECT_NEAR_TOL(profile, history, Tolerance{1e-12, 0.0});
        EXPECT_GT(profile, 0.0);
    }
    for (const json& f : summary) {
        if (f["title"].get<std::string>().rfind("Profile", 0) != 0) continue;
        for (const json& peak : f["peaks"]) EXPECT_NE(peak, 20.0) << f["title"] << ": the storey count";
    }
}

TEST(Study, WorkersAndShardsGiveTheSameLinesInInputOrder) {
    std::string runs;
    for (int i = 0; i < 12; ++i)
        runs += "{\"id\": " + std::to_string(i) + ", \"tmdamp\": 1, \"md\": [[" + std::to_string(900 + 40 * i) +
                "]], \"control\": " + std::to_string(i % 2) + "}\n";
    runs += "not a run\n";
    const StudyRun one = study(runs, {"--jobs", "1"}), two = study(runs, {"--jobs", "2"});
    ASSERT_EQ(one.lines.size(), 13u);
    EXPECT_EQ(one.lines, two.lines);
    EXPECT_EQ(one.lines.back()["status"], "refused");
    EXPECT_EQ(one.lines.back()["message"].get<std::string>().rfind("not a JSON object", 0), 0u);

    std::vector<json> merged;
    for (const char* shard : {"0/3", "1/3", "2/3"}) {
        const StudyRun part = study(runs, {"--shard", shard});
        for (const json& line : part.lines) {
            EXPECT_EQ((line["line"].get<int>() - 1) % 3, shard[0] - '0') << shard;
            merged.push_back(line);
        }
    }
    std::sort(merged.begin(), merged.end(), [](const json& a, const json& b) { return a["line"] < b["line"]; });
    EXPECT_EQ(merged, one.lines);
}

TEST(Study, AStudyThatCannotStartIsABadArgument) {
    const std::pair<std::vector<std::string>, const char*> bad[] = {
        {{"--jobs", "0"}, "--jobs 0: give a whole number from 1."},
        {{"--shard", "2/2"}, "--shard 2/2: give K/N with K from 0 to N-1."},
        {{"--shard", "1"}, "--shard 1: give K/N"},
        {{"--csv", "out"}, "--csv writes the files of one run"},
    };
    for (const auto& [words, message] : bad) {
        const StudyRun r = study("{}\n", words);
        EXPECT_EQ(r.status, batch::status_bad_arguments) << message;
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
        EXPECT_TRUE(r.lines.empty());
    }
    std::istringstream in;
    std::ostringstream out, err;
    EXPECT_EQ(batch::run_study({"--runs", "/no/such/runs.jsonl"}, in, out, err), batch::status_bad_arguments);
    EXPECT_NE(err.str().find("cannot be read"), std::string::npos);
}

}  // namespace
