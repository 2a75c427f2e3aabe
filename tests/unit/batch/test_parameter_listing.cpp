// The register as data for the guide's parameter reference: each entry as the windows and the
// runner treat that parameter.
#include "batch/parameter_listing.hpp"
#include "zelk/parameters.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

const nlohmann::json& entry(const nlohmann::json& listing, const std::string& name) {
    for (const auto& p : listing)
        if (p["name"] == name) return p;
    throw std::runtime_error("no entry " + name);
}

TEST(ParameterListing, EveryParameterAnArgumentMaySetAndNoOther) {
    const nlohmann::json listing = batch::parameter_listing();
    std::set<std::string> listed;
    for (const auto& p : listing) EXPECT_TRUE(listed.insert(p["name"].get<std::string>()).second) << p["name"];
    std::set<std::string> settable;
    for (const zelk::Variable& v : zelk::register_table())
        if (v.settable) settable.insert(std::string(v.name));
    EXPECT_EQ(listed, settable);
}

TEST(ParameterListing, EntriesSayWhatTheWindowsAdmit) {
    struct Case {
        const char* name;
        const char* window;
        const char* rule;
        const char* follows;  // nullptr: a fixed bound
        bool rounded;
        int run_input;
        double first_default;
    };
    const Case cases[] = {
        {"ndof", "zelk_gui01", "a whole number from 1 to 999", nullptr, true, 1, 20},
        {"conmass", "zelk_gui02", "a number greater than 0", nullptr, false, 5, 1000},
        {"nummode", "zelk_gui03", "a whole number from 1 to 20", "storeys and dampers", true, 20, 4},
        {"nodloc", "zelk_gui02", "a whole number from 1 to 20", "storeys", false, 13, 20},
        {"numsteps", "zelk_gui06", "an even whole number of at least 2", nullptr, true, 56, 4500},
        {"tmdamp", "zelk_gui02", "0 or 1", nullptr, false, 11, 0},
    };
    const nlohmann::json listing = batch::parameter_listing();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const nlohmann::json& p = entry(listing, c.name);
        EXPECT_EQ(p["window"], c.window);
        EXPECT_EQ(p["rule"], c.rule);
        if (c.follows) EXPECT_EQ(p["bound_follows"], c.follows);
        else EXPECT_TRUE(p["bound_follows"].is_null());
        EXPECT_EQ(p["rounded"], c.rounded);
        EXPECT_EQ(p["run_input"], c.run_input);
        EXPECT_EQ(p["default"][0][0].get<double>(), c.first_default);
    }
}

TEST(ParameterListing, MatrixDefaultsKeepTheirShape) {
    const nlohmann::json listing = batch::parameter_listing();
    const nlohmann::json& p = entry(listing, "Eselfeq");
    ASSERT_EQ(p["default"].size(), 3u);
    EXPECT_EQ(p["default"][2], (nlohmann::json{18.0, 17.0}));
}

}  // namespace
