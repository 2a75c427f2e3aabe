#include "zelk/state.hpp"
#include "zelk/parameters.hpp"
#include "fixture_folder.hpp"
#include "platform/core/console.hpp"
#include "platform/core/matfile.hpp"
#include "tolerance.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using zelk::WelcomeLocals;
using zelk::Zelk;
using testing_support::FixtureFolder;
using Variables = std::vector<std::pair<std::string, platform::Value>>;

bool same(const platform::Value& a, const platform::Value& b) {
    if (a.index() != b.index()) return false;
    if (const auto* m = std::get_if<arma::mat>(&a)) {
        const auto& n = std::get<arma::mat>(b);
        return arma::size(*m) == arma::size(n) && arma::all(arma::vectorise(*m == n));
    }
    if (const auto* m = std::get_if<arma::cx_mat>(&a)) {
        const auto& n = std::get<arma::cx_mat>(b);
        return arma::size(*m) == arma::size(n) && arma::all(arma::vectorise(*m == n));
    }
    if (const auto* s = std::get_if<std::string>(&a)) return *s == std::get<std::string>(b);
    return std::get<platform::TextCell>(a) == std::get<platform::TextCell>(b);
}

// Every variable the parameter file can reach, compared name by name.
void expect_same_file_variables(Zelk& a, WelcomeLocals& la, Zelk& b, WelcomeLocals& lb) {
    const auto x = zelk::parameter_file_bindings(a, la);
    const auto y = zelk::parameter_file_bindings(b, lb);
    for (std::size_t i = 0; i < x.size(); ++i) {
        const platform::Value u = std::visit([](auto* p) { return platform::Value(*p); }, x[i].target);
        const platform::Value v = std::visit([](auto* p) { return platform::Value(*p); }, y[i].target);
        EXPECT_TRUE(same(u, v)) << x[i].name << " changed";
    }
}

struct Started {
    Zelk z;
    WelcomeLocals locals;
    Started() {
        zelk::assign_defaults(z);
        locals.call = arma::mat(1, 1, arma::fill::zeros);
    }
};

TEST(ParameterFile, AnAbsentFileChangesNothing) {
    FixtureFolder folder;
    Started s, reference;
    platform::ConsoleCapture console;
    const auto report = zelk::load_parameter_file(s.z, s.locals);
    EXPECT_FALSE(report.file_found);
    EXPECT_TRUE(report.loaded.empty());
    EXPECT_TRUE(console.lines().empty()) << console.text();
    expect_same_file_variables(s.z, s.locals, reference.z, reference.locals);
}

TEST(ParameterFile, TheShippedColourMapIsLoadedAndOtherNamesAreIgnored) {
    FixtureFolder folder;
    const arma::mat colours = arma::linspace(0, 1, 64) * arma::rowvec{1, 0.5, 0.25};
    platform::matfile::save(folder.file("zelk_gui.mat"),
                            {{"mat0", colours}, {"mat1", platform::scalar(3)}, {"version", std::string("x")}});
    Started s, reference;
    const auto report = zelk::load_parameter_file(s.z, s.locals);
    EXPECT_TRUE(report.file_found);
    EXPECT_EQ(report.loaded, std::vector<std::string>{"mat0"});
    EXPECT_NEAR_TOL(s.z.mat0, colours, {0, 0});
    reference.z.mat0 = colours;
    expect_same_file_variables(s.z, s.locals, reference.z, reference.locals);
}

TEST(ParameterFile, EveryListedNameReachesItsVariable) {
    FixtureFolder folder;
    Started s;
    // A distinct value for each name, of the kind its variable holds.
    Variables file;
    const auto bindings = zelk::parameter_file_bindings(s.z, s.locals);
    for (std::size_t i = 0; i < bindings.size(); ++i) {
        const auto& b = bindings[i];
        platform::Value value = arma::mat{100.0 + static_cast<double>(i), -1.0};
        if (std::holds_alternative<platform::TextCell*>(b.target))
            value = platform::TextCell::row({b.name, "entry " + std::to_string(i)});
        else if (std::holds_alternative<platform::Value*>(b.target))
            value = std::string("from the file");
        file.emplace_back(b.name, value);
    }
    platform::matfile::save(folder.file("zelk_gui.mat"), file);
    const auto report = zelk::load_parameter_file(s.z, s.locals);
    ASSERT_EQ(report.loaded.size(), 66u) << "refused: " << report.refused.size() << " " << report.error;
    for (std::size_t i = 0; i < bindings.size(); ++i) {
        const platform::Value got = std::visit([](auto* p) { return platform::Value(*p); }, bindings[i].target);
        EXPECT_TRUE(same(got, file[i].second)) << bindings[i].name;
    }
    // By name, through the fields themselves: the run sees the file's values.
    const auto position_of = [&](const std::string& name) {
        for (std::size_t i = 0; i < file.size(); ++i)
            if (file[i].first == name) return static_cast<double>(i);
        return -1.0;
    };
    EXPECT_EQ(s.z.ndof(0), 100 + position_of("ndof"));
    EXPECT_EQ(s.z.wsingle(0), 100 + position_of("wsingle"));
    EXPECT_EQ(s.z.h_ndof(0), 100 + position_of("h_ndof"));
    EXPECT_EQ(s.locals.call(0), 100 + position_of("call"));
    EXPECT_EQ(s.locals.h1(0), 100 + position_of("h1"));
    EXPECT_EQ(s.z.EQ_string[0], "EQ_string");
    EXPECT_EQ(std::get<std::string>(s.locals.ans), "from the file");
    EXPECT_EQ(std::get<arma::mat>(zelk::run_values(s.z)[49])(0), 100 + position_of("scale_v"));
}

TEST(ParameterFile, AVariableOfTheWrongKindIsRefusedAndTheRestLoads) {
    FixtureFolder folder;
    platform::matfile::save(folder.file("zelk_gui.mat"), {{"ndof", std::string("twelve")},
                                                          {"EQ_data", arma::mat{1, 2}},
                                                          {"prop", platform::scalar(5)}});
    Started s, reference;
    platform::ConsoleCapture console;
    const auto report = zelk::load_parameter_file(s.z, s.locals);
    EXPECT_EQ(report.loaded, std::vector<std::string>{"prop"});
    EXPECT_EQ(report.refused, (std::vector<std::string>{"EQ_data", "ndof"}));
    EXPECT_EQ(s.z.prop(0), 5.0);
    reference.z.prop = s.z.prop;
    expect_same_file_variables(s.z, s.locals, reference.z, reference.locals);
    const std::string text = console.text();
    for (const char* part : {"zelk_gui.mat", "ndof", "EQ_data"}) EXPECT_NE(text.find(part), std::string::npos) << text;
}

TEST(ParameterFile, ADamagedFileChangesNothingAndIsReported) {
    for (const std::string& bytes : {std::string(), std::string(200, '\x7f'),
                                     std::string("MATLAB 5.0 MAT-file") + std::string(110, ' ')}) {
        FixtureFolder folder;
        folder.write_bytes("zelk_gui.mat", bytes);
        Started s, reference;
        platform::ConsoleCapture console;
        platform::matfile::ConditionalLoadReport report;
        EXPECT_NO_THROW(report = zelk::load_parameter_file(s.z, s.locals));
        EXPECT_TRUE(report.loaded.empty());
        EXPECT_FALSE(report.error.empty());
        EXPECT_NE(console.text().find("zelk_gui.mat"), std::string::npos) << console.text();
        expect_same_file_variables(s.z, s.locals, reference.z, reference.locals);
    }
}

}  // namespace
