// What the runners print and write: figure descriptions as JSON and CSV, and the command line
// both runners read.
#include "batch/figure_output.hpp"
#include "batch/toolkit.hpp"
#include "platform/core/errors.hpp"

#include <gtest/gtest.h>

using engine::FigureDescription;
using namespace batch;

TEST(FigureOutput, JsonKeepsFullPrecisionAndNullsNonFinite) {
    FigureDescription f;
    f.number = 2;
    f.title = "t";
    f.series.push_back({arma::rowvec{0.1, 1.0 / 3.0}, arma::rowvec{arma::datum::nan, arma::datum::inf}, "*"});
    const nlohmann::json j = run_json({" ", "line"}, {f});
    EXPECT_EQ(j["console"][1], "line");
    const auto& fig = j["figures"][0];
    EXPECT_TRUE(fig["name"].is_null());
    EXPECT_TRUE(fig["legend"].is_null());
    EXPECT_TRUE(fig["xtick"].is_null());
    EXPECT_EQ(fig["series"][0]["x"][1].get<double>(), 1.0 / 3.0);
    EXPECT_TRUE(fig["series"][0]["y"][0].is_null());
    EXPECT_TRUE(fig["series"][0]["y"][1].is_null());
    const nlohmann::json back = nlohmann::json::parse(j.dump());
    EXPECT_EQ(back["figures"][0]["series"][0]["x"][0].get<double>(), 0.1);
}

TEST(CommandLine, ItemsOptionsAndParameterFile) {
    const CommandLineForm form{.folder_options = {"--csv", "--png"}, .parameter_file = true};
    // A bracketed list split by the shell reads as one item.
    const CommandLine line =
        read_command_line({"p.mat", "damp=[0.02", "0.05]", "--csv=out", "E=[5 4; 4 3]", "--png", "pics"}, form);
    ASSERT_EQ(line.parameter_file, std::filesystem::path("p.mat"));
    ASSERT_EQ(line.assignments.size(), 2u);
    EXPECT_EQ(line.assignments[0], (std::pair<std::string, std::string>{"damp", "[0.02 0.05]"}));
    EXPECT_EQ(line.assignments[1].second, "[5 4; 4 3]");
    EXPECT_EQ(line.folders.at("--csv"), std::filesystem::path("out"));
    EXPECT_EQ(line.folders.at("--png"), std::filesystem::path("pics"));
    EXPECT_TRUE(read_command_line({"--help"}, form).help);

    const std::pair<std::vector<std::string>, const char*> refused[] = {
        {{"--csv"}, "--csv needs a folder name."},
        {{"--fast"}, "unknown option \"--fast\"."},
        {{"=3"}, "\"=3\" names no parameter."},
        {{"ndof=5", "p.mat"}, "\"p.mat\" is not of the form NAME=VALUE."},
        {{"word"}, "\"word\" is not of the form NAME=VALUE."},
    };
    for (const auto& [words, message] : refused) {
        try {
            read_command_line(words, form);
            ADD_FAILURE() << message;
        } catch (const platform::UsageError& e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
    // Without the parameter file form, a file name is just a word.
    EXPECT_THROW(read_command_line({"p.mat"}, {}), platform::UsageError);
}
