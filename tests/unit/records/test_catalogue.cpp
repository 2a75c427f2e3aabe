#include "records/catalogue.hpp"
#include "fixture_folder.hpp"
#include "platform/core/errors.hpp"
#include "platform/core/matfile.hpp"
#include "tolerance.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::TextCell;

// Names of the record variables, records 1 to 20, as the record files hold them.
const std::vector<std::string> record_variables = {
    "Impval1", "Impval2", "Mexcit1",  "Mexcit2",  "Nridge1", "Nridge2", "Nridge3",  "Oakwh1",  "Oakwh2", "Pacoima1",
    "Pacoima2", "Park040", "Park130", "Sanfern1", "Sanfern2", "S_monica", "Kern1", "Kern2", "Kobe", "sin_load"};

const std::vector<std::string> heading = {"Num",         "Filename",  "Short name", "Description",
                                          "acc[cm/s^2]", "vel[cm/s]", "disp[cm]",   "Number of Points"};

std::string trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

TEST(Catalogue, BothCopiesAreFullTablesOfTextsWithTheHeadingRow) {
    for (const TextCell& table : {records::eq_data_zelk(), records::eq_data_tarskel()}) {
        ASSERT_EQ(table.n_rows, 22u);
        ASSERT_EQ(table.n_cols, 8u);
        for (arma::uword c = 0; c < 8; ++c) EXPECT_EQ(table(0, c), heading[c]);
        for (arma::uword r = 1; r < 22; ++r) {
            EXPECT_EQ(table(r, 0), std::to_string(r));
            for (arma::uword c = 0; c < 8; ++c) EXPECT_FALSE(table(r, c).empty()) << "row " << r << " col " << c;
        }
        for (arma::uword r = 1; r <= 20; ++r) EXPECT_EQ(table(r, 1), record_variables[r - 1] + ".mat");
        EXPECT_EQ(table(21, 1), "Impval1.mat");
        EXPECT_EQ(records::eq_l(table), 22.0);
    }
}

TEST(Catalogue, SampleRowsReadExactlyAsTabled) {
    const TextCell t = records::eq_data_zelk();
    const std::vector<std::vector<std::string>> rows = {
        {"1", "Impval1.mat", "Imperial Valley 1", "Imperial Valley, El Centro, May 18,1940, 270degr.", "341.7",
         "32.323", "10.86", "2688"},
        {"6", "Nridge2.mat", "Northridge 2", "Northridge, Santa Monica, City Hall Grounds, Jan.17,1994, 90degr.",
         "-865.97", "41.751", "-14.316", "5000"},
        {"7", "Nridge3.mat", "Northridge 3", "Northridge, Arleta and Nordhoff Fire Station, Jan.17,1994, 90degr.",
         "337.32", "-40.362", "8.878", "5000"},
        {"11", "Pacoima2.mat", "Pacoima Dam 2", "San Fernando, Pocoima Dam, Feb.9,1971, 286degr.", "-1148.1",
         "-113.23", "37.538", "2088"},
        {"20", "sin_load.mat", "Sinusoidal", "Sinusoidal Input with frequency = 2*Pi", "918", "0", "0", "3000"},
        {"21", "Impval1.mat", "Elcentro", "ElCentro: same as Imperial valley 1", "341.7", "32.323", "10.86", "2689"},
    };
    for (const auto& expected : rows) {
        const arma::uword r = std::stoul(expected[0]);
        for (arma::uword c = 0; c < 8; ++c) EXPECT_EQ(t(r, c), expected[c]) << "row " << r << " col " << c;
    }
}

TEST(Catalogue, CopiesDifferOnlyInTheirNumberOfPoints) {
    const TextCell z = records::eq_data_zelk();
    const TextCell t = records::eq_data_tarskel();
    const std::vector<const char*> zelk = {"2688", "2672", "5000", "5000", "5000", "5000", "5000",
                                           "5000", "5000", "2086", "2088", "1312", "1312", "2976",
                                           "2984", "5000", "2720", "2720", "2567", "3000", "2689"};
    // The second program's own counts, by record; the others are those of the first.
    const std::vector<std::pair<arma::uword, const char*>> tarskel_own = {
        {2, "2674"},  {3, "9006"},  {4, "9006"},  {5, "3000"},  {6, "3000"},  {7, "3000"},
        {8, "2000"},  {9, "2000"},  {12, "1310"}, {13, "1308"}, {14, "2975"}, {15, "2980"},
        {16, "3000"}, {17, "2719"}, {19, "2566"}, {21, "2688"}};
    std::vector<std::string> tarskel(zelk.begin(), zelk.end());
    for (const auto& [record, points] : tarskel_own) tarskel[record - 1] = points;
    for (arma::uword r = 1; r <= 21; ++r) {
        EXPECT_EQ(z(r, 7), zelk[r - 1]) << "record " << r;
        EXPECT_EQ(t(r, 7), tarskel[r - 1]) << "record " << r;
        for (arma::uword c = 0; c < 7; ++c) EXPECT_EQ(z(r, c), t(r, c)) << "record " << r << " col " << c;
    }
}

// The six shown columns with their first character (1-based) and width in every line.
struct ShownColumn {
    arma::uword column;
    std::size_t start;
    std::size_t width;
};
const ShownColumn shown_columns[] = {{0, 1, 3},   {3, 5, 66},  {4, 72, 11},
                                     {5, 84, 9}, {6, 94, 8}, {7, 103, 16}};

void expect_display_lines(const TextCell& table, const TextCell& lines) {
    ASSERT_EQ(lines.n_rows, 1u);
    ASSERT_EQ(lines.n_cols, 22u);
    for (arma::uword r = 0; r < 22; ++r) {
        const std::string& line = lines[r];
        ASSERT_EQ(line.size(), 118u) << "line " << r + 1;
        for (const auto& s : shown_columns) {
            const std::string field = line.substr(s.start - 1, s.width);
            EXPECT_EQ(trimmed(field), table(r, s.column)) << "line " << r + 1 << " column " << s.column + 1;
            EXPECT_NE(field.front(), ' ') << "line " << r + 1 << ": texts are padded on the right only";
            if (s.start > 1) {
                EXPECT_EQ(line[s.start - 2], ' ') << "line " << r + 1 << ": one blank between columns";
            }
        }
    }
}

TEST(CatalogueLines, EveryLineHoldsTheSixColumnsAtFixedStarts) {
    const TextCell z = records::eq_data_zelk();
    expect_display_lines(z, records::eq_string_zelk(z));
    const TextCell t = records::eq_data_tarskel();
    expect_display_lines(t, records::eq_string_tarskel(t));
}

TEST(CatalogueLines, HeadingAndRecordLinesBeginAsDisplayed) {
    const TextCell lines = records::eq_string_zelk(records::eq_data_zelk());
    const std::string description_heading = "Description" + std::string(66 - 11, ' ');
    EXPECT_EQ(lines[0], "Num " + description_heading + " acc[cm/s^2] vel[cm/s] disp[cm] Number of Points");
    const std::string record16 = "16  Northridge, Santa Monica City Hall Grounds, Jan.17,1994, 90degr.";
    EXPECT_EQ(lines[16].substr(0, record16.size()), record16);
    EXPECT_EQ(lines[1].substr(0, 5), "1   I");
    // Record 4, the default: every figure of its row in place.
    EXPECT_EQ(lines[4].substr(71), "-167.92     -60.499   21.936   5000            ");
    const TextCell tarskel_lines = records::eq_string_tarskel(records::eq_data_tarskel());
    EXPECT_EQ(tarskel_lines[4].substr(102), "9006            ");
}

TEST(CatalogueLines, WidthsFollowTheLongestTextOfEachColumn) {
    // A table replaced through a parameter file may hold longer texts: the columns widen.
    TextCell table = records::eq_data_zelk();
    table(3, 3) = std::string(70, 'x');
    table(5, 7) = "123456789012345678";
    const TextCell lines = records::eq_string_zelk(table);
    for (arma::uword r = 0; r < 22; ++r) ASSERT_EQ(lines[r].size(), 118u + 4 + 2) << "line " << r + 1;
    EXPECT_EQ(lines[3].substr(4, 70), std::string(70, 'x'));
    EXPECT_EQ(lines[0].substr(75, 11), "acc[cm/s^2]");
}

TEST(CatalogueTarskel, NumAndShortNameColumnsAsPaddedTextMatrices) {
    const TextCell t = records::eq_data_tarskel();
    const TextCell num = records::eq_1(t);
    const TextCell names = records::eq_3(t);
    ASSERT_EQ(num.n_rows, 22u);
    ASSERT_EQ(num.n_cols, 1u);
    ASSERT_EQ(names.n_rows, 22u);
    for (arma::uword r = 0; r < 22; ++r) {
        EXPECT_EQ(num[r].size(), 3u);
        EXPECT_EQ(names[r].size(), 17u);  // "Imperial Valley 1" is the longest
    }
    EXPECT_EQ(num[0], "Num");
    EXPECT_EQ(num[1], "1  ");
    EXPECT_EQ(num[21], "21 ");
    EXPECT_EQ(names[0], "Short name       ");
    EXPECT_EQ(names[16], "Santa Monica     ");
    EXPECT_EQ(names[21], "Elcentro         ");
    EXPECT_EQ(names[1], "Imperial Valley 1");
}

TEST(CatalogueTarskel, ScaleFactorsAreRememberedByRecordNumber) {
    struct Case {
        const char* name;
        arma::mat EQ, SCALE2;
        double numquakes;
        std::vector<std::pair<arma::uword, double>> set;  // record number, expected scale
    };
    const Case cases[] = {
        {"defaults", {1, 5, 10}, {1, 2, 1}, 3, {{1, 1}, {5, 2}, {10, 1}}},
        {"the later entry of a repeated record wins", {3, 3}, {2, 5}, 2, {{3, 5}}},
        {"only the first numquakes entries count", {7, 8, 9}, {4, 6, 8}, 1, {{7, 4}}},
        {"record 21 and a zero scale", {21}, {0}, 1, {{21, 0}}},
    };
    for (const auto& c : cases) {
        arma::mat expected(22, 1, arma::fill::ones);
        for (const auto& [record, scale] : c.set) expected(record - 1) = scale;
        const arma::mat got = records::eq_sc(c.EQ, c.SCALE2, c.numquakes);
        EXPECT_EQ(got.n_rows, 22u) << c.name;
        EXPECT_EQ(got.n_cols, 1u) << c.name;
        EXPECT_NEAR_TOL(got, expected, {0, 0}) << c.name;
    }
}

TEST(CatalogueTarskel, ScaleFactorMisuseIsRefused) {
    EXPECT_THROW(records::eq_sc({1, 5}, {1, 2}, 3), platform::UsageError);
    EXPECT_THROW(records::eq_sc({1, 5, 10}, {1, 2}, 3), platform::UsageError);
    EXPECT_THROW(records::eq_sc({0}, {1}, 1), platform::UsageError);
    EXPECT_THROW(records::eq_sc({23}, {1}, 1), platform::UsageError);
    EXPECT_THROW(records::eq_sc({2.5}, {1}, 1), platform::UsageError);
    EXPECT_THROW(records::eq_sc({1}, {1}, -1), platform::UsageError);
}

// A record imported into the user's folder is listed as the file it is: the name it was given,
// its own signed peaks and its own count; the shipped rows keep their catalogue values. The
// fixture holds a constant -6.8 m/s² over 1250 samples, so the velocity and displacement from
// rest are -6.8 t and -3.4 t² at the last sample, t = 24.98 s.
TEST(Catalogue, ImportedRecordsAreDescribedAsTheFileTheyAre) {
    testing_support::FixtureFolder beside;
    const auto mine = beside.file("user_records");
    std::filesystem::create_directories(mine);
    auto save = [](const std::filesystem::path& file, const std::string& name, double value, arma::uword rows) {
        arma::mat m(rows, 2);
        for (arma::uword k = 0; k < rows; ++k) m.row(k) = arma::rowvec{0.02 * double(k), value};
        platform::matfile::save(file, {{name, platform::Value(m)}});
    };
    save(mine / "Kobe.mat", "Kobe", -6.8, 1250);
    save(mine / "Impval1.mat", "Impval1", 1.5, 3);
    std::filesystem::create_directories(mine / "Nridge1.mat");  // not a record file: left as listed
    platform::UserRecordsDirOverride user(mine);
    for (const TextCell& shipped : {records::eq_data_zelk(), records::eq_data_tarskel()}) {
        const TextCell table = records::with_imported_records(shipped);
        ASSERT_EQ(table.n_rows, shipped.n_rows);
        ASSERT_EQ(table.n_cols, shipped.n_cols);
        EXPECT_EQ(table(19, 2), "Kobe");
        EXPECT_EQ(table(19, 3), "Kobe: imported record, 1250 points every 0.02 s");
        EXPECT_NEAR_TOL(std::stod(table(19, 4)), -680.0, testing_support::Tolerance{1e-6, 0});
        EXPECT_NEAR_TOL(std::stod(table(19, 5)), -6.8 * 24.98 * 100, testing_support::Tolerance{1e-4, 0});
        EXPECT_NEAR_TOL(std::stod(table(19, 6)), -3.4 * 24.98 * 24.98 * 100, testing_support::Tolerance{1e-4, 0});
        EXPECT_EQ(table(19, 7), "1250");
        for (arma::uword row : {1u, 21u}) {  // two catalogue rows read Impval1.mat
            EXPECT_EQ(table(row, 2), "Impval1");
            EXPECT_EQ(table(row, 4), "150");
            EXPECT_EQ(table(row, 7), "3");
        }
        for (arma::uword row = 0; row < table.n_rows; ++row) {
            if (row == 1 || row == 19 || row == 21) continue;
            for (arma::uword c = 0; c < table.n_cols; ++c) EXPECT_EQ(table(row, c), shipped(row, c)) << row << "," << c;
        }
        // The record list shows what the table says.
        const TextCell lines = records::eq_string_zelk(table);
        EXPECT_NE(lines[19].find("Kobe: imported record"), std::string::npos);
        EXPECT_NE(lines[19].find(" -680"), std::string::npos);
        EXPECT_EQ(lines[19].find("818.02"), std::string::npos);
    }
}

}  // namespace
