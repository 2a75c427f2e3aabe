// The headless runner: argument reading, parameter building with the windows' rules, exit
// statuses and the JSON of a default run against a record written by the test.
#include "batch/zelk_batch.hpp"
#include "platform/core/errors.hpp"
#include "platform/core/matfile.hpp"
#include "platform/core/paths.hpp"
#include "tolerance.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>

using namespace batch;

TEST(ZelkBatch, ArgumentsAndTheirErrors) {
    const Arguments a = parse_arguments({"params.mat", "ndof=5", "Eselfeq=[5 4; 4 3]", "--csv", "out", "--png", "pics"});
    EXPECT_EQ(*a.parameter_file, "params.mat");
    ASSERT_EQ(a.assignments.size(), 2u);
    EXPECT_EQ(a.assignments[1].first, "Eselfeq");
    EXPECT_EQ(a.assignments[1].second, "[5 4; 4 3]");
    EXPECT_EQ(*a.csv_dir, "out");
    EXPECT_EQ(*a.png_dir, "pics");
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"--csv"}, {"--fast"}, {"=3"}, {"ndof=5", "params.mat"}, {"word"}}) {
        EXPECT_THROW(parse_arguments(bad), platform::UsageError) << bad.front();
    }
}

TEST(ZelkBatch, ParametersFollowTheWindowsRules) {
    Arguments a;
    a.assignments = {{"nummode", "30"}, {"ndof", "5"}, {"typ1", "0"}, {"k", "[1 2 3 4 5]"}};
    const zelk::Zelk z = batch_parameters(a);
    // ndof first, with the rebuild of the per-storey rows.
    EXPECT_EQ(z.m.n_elem, 5u);
    EXPECT_NEAR_TOL(z.nodloc, arma::mat(1, 1, arma::fill::value(5)));
    EXPECT_NEAR_TOL(z.k, arma::mat{{1, 2, 3, 4, 5}});
    EXPECT_EQ(z.nummode(0), 5.0);  // capped at the storeys
    EXPECT_EQ(z.modal(0), 0.0);    // no eigenvalue analysis: conventional
    EXPECT_EQ(z.fig_modes(0), 1.0);
    EXPECT_EQ(z.fig_spare1(0), 0.0);

    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
             {"nodes", "3"}, {"ndof", "abc"}, {"EQ_data", "1"}, {"Tf", "[1 2; 3]"}}) {
        Arguments bad;
        bad.assignments = {{name, value}};
        EXPECT_THROW(batch_parameters(bad), platform::UsageError) << name << "=" << value;
    }
    Arguments missing;
    missing.parameter_file = "/nonexistent/params.mat";
    EXPECT_THROW(batch_parameters(missing), platform::UsageError);
}

TEST(ZelkBatch, DefaultRunAndExitStatuses) {
    // Record 4 of the catalogue, 5000 samples, written beside a stand-in program folder.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "zelk_batch_test";
    std::filesystem::create_directories(dir);
    arma::mat record(5000, 2);
    for (arma::uword i = 0; i < 5000; ++i) {
        record(i, 0) = 0.02 * i;
        record(i, 1) = std::sin(0.4 * i) * std::exp(-0.002 * i);
    }
    platform::matfile::save(dir / "Mexcit2.mat", {{"Mexcit2", record}});
    platform::ProgramDirOverride here(dir);

    const Outcome ok = zelk_batch({"--csv", (dir / "csv").string()});
    ASSERT_EQ(ok.status, 0) << ok.error;
    const nlohmann::json j = nlohmann::json::parse(ok.json);
    EXPECT_EQ(j["console"][1], "Please wait.  This may take a while...");
    const auto& figures = j["figures"];
    ASSERT_EQ(figures.size(), 23u);
    EXPECT_EQ(figures[0]["number"], 2);
    EXPECT_EQ(figures[8]["title"], "Ground Acceleration Time History for Mexico City 2");
    EXPECT_EQ(figures[8]["series"][0]["x"].size(), 5000u);
    EXPECT_NEAR_TOL(figures[8]["series"][0]["y"][3].get<double>(), std::sin(1.2) * std::exp(-0.006) / 9.86);
    EXPECT_EQ(figures[22]["number"], 24);
    EXPECT_TRUE(std::filesystem::exists(dir / "csv" / "figure_24.csv"));
    std::ifstream csv(dir / "csv" / "figure_2.csv");
    std::string header;
    std::getline(csv, header);
    EXPECT_EQ(header, "x1,y1,x2,y2,x3,y3,x4,y4");

    EXPECT_EQ(zelk_batch({"colour=3"}).status, 2);
    EXPECT_EQ(zelk_batch({"--png", "x"}).status, 2);  // no renderer given
    const Outcome failed = zelk_batch({"Earthquake=5"});  // Nridge1.mat is not there
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.error.find("Nridge1.mat"), std::string::npos);
    // Without an earthquake the run uses dtime as given; a step of zero or below is refused as
    // the time-step window refuses it, instead of filling the histories with NaN.
    for (const char* step : {"dtime=0", "dtime=-0.01"}) {
        const Outcome refused = zelk_batch({"quake=0", "periodic=1", step});
        EXPECT_EQ(refused.status, 1) << step;
        EXPECT_EQ(refused.error, "zelk_gui08: dtime must be greater than 0") << step;
    }
    std::filesystem::remove_all(dir);
}
