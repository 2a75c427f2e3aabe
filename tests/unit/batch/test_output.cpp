// What the runners print and write: figure descriptions as JSON and CSV, and the command line
// both runners read.
#include "batch/figure_output.hpp"
#include "batch/toolkit.hpp"
#include "platform/core/errors.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>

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

// The streamed JSON is the text of the document's own dump, whatever the figures hold: names,
// legends and ticks present or absent, texts that need escaping, numbers of every form the
// library writes (integers, fractions, exponents both ways, negative zero, extremes,
// non-finite values), series longer than the writer's buffer.
TEST(FigureOutput, StreamedJsonIsTheDocumentsDump) {
    FigureDescription plain;
    plain.number = 2;
    plain.title = "t";
    plain.series.push_back({arma::rowvec{0.1, 1.0 / 3.0}, arma::rowvec{arma::datum::nan, arma::datum::inf}, "*"});

    FigureDescription full;
    full.number = 17;
    full.name = "FIG/ZELK:quoted \"name\" with \\ and a tab\t";
    full.title = "Modal mass factors \u00e9";
    full.xlabel = "x\nlabel";
    full.ylabel = "";
    full.xscale = "log";
    full.xtick = {1, 2, 3};
    full.ytick = {-0.0, 1e-300, 1e300};
    full.legend = engine::Legend{{"real part", "imaginary \"part\""}, 4};
    full.series.push_back({arma::rowvec{1.0, -2.5, 1e21, 1e-7, 123456789.0, -arma::datum::inf, 4.9e-324,
                                        std::numeric_limits<double>::max(), 0.0},
                           arma::rowvec{1e22, 1e16, 1e15, 0.30000000000000004, -1e-5, 2e-5, 5e-324, 1.5, -0.0},
                           ""});
    FigureDescription empty;
    empty.series.push_back({arma::rowvec(), arma::rowvec(), "-b"});

    FigureDescription longest;  // far beyond one buffer of the writer
    longest.number = 3;
    longest.series.push_back({arma::regspace<arma::rowvec>(0, 50000) * 0.02, arma::randn<arma::rowvec>(50001), "-"});
    longest.series.push_back({arma::rowvec(), arma::randu<arma::rowvec>(30000) * 1e-9, ":"});

    const std::pair<std::vector<std::string>, std::vector<FigureDescription>> cases[] = {
        {{}, {}},
        {{" ", "Please wait.  This may take a while..."}, {plain}},
        {{"a \"quoted\" line\r\n", "\x01 control"}, {full, empty, plain}},
        {{"x"}, {longest, full}},
    };
    for (const auto& [console, figures] : cases) {
        std::ostringstream out;
        EXPECT_TRUE(write_run_json(out, console, figures));
        EXPECT_EQ(out.str(), run_json(console, figures).dump()) << figures.size() << " figures";
    }

    // A text that is not UTF-8 (a record file's name in a title) is written with U+FFFD in
    // place of its bad bytes, as the library's dump writes it when told to replace them.
    FigureDescription broken = plain;
    broken.title = "record \xff\xfe.AT2";
    std::ostringstream out;
    EXPECT_TRUE(write_run_json(out, {"line \xc3"}, {plain, broken}));
    EXPECT_EQ(out.str(), run_json({"line \xc3"}, {plain, broken}).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    EXPECT_NE(out.str().find("record \xef\xbf\xbd\xef\xbf\xbd.AT2"), std::string::npos);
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
