#include "platform/core/csv.hpp"
#include "platform/core/errors.hpp"
#include "platform/core/memory.hpp"
#include "platform/core/text.hpp"
#include "tolerance.hpp"

#include <cmath>
#include <limits>
#include <optional>

using platform::num2str;
using platform::str2num;

namespace {

struct Str2numCase {
    const char* text;
    std::vector<double> expected;  // empty: the empty array
    friend void PrintTo(const Str2numCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }
};

class Str2num : public ::testing::TestWithParam<Str2numCase> {};

TEST_P(Str2num, ReadsLiteralNumbersOnly) {
    const auto& c = GetParam();
    arma::mat got = str2num(c.text);
    if (c.expected.empty()) {
        EXPECT_TRUE(got.is_empty()) << "\"" << c.text << "\" gave " << got;
        EXPECT_EQ(got.n_rows, 0u);
    } else {
        EXPECT_EQ(got.n_rows, 1u);
        EXPECT_NEAR_TOL(got, arma::mat(arma::rowvec(c.expected)), {0, 0});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Str2num,
    ::testing::Values(Str2numCase{"", {}}, Str2numCase{"   ", {}}, Str2numCase{"abc", {}}, Str2numCase{"1e3", {1000}},
                      Str2numCase{"-0.5", {-0.5}}, Str2numCase{"1,2 3", {1, 2, 3}}, Str2numCase{"2*3", {}},
                      Str2numCase{"pi", {}}, Str2numCase{"Inf", {}}, Str2numCase{"NaN", {}},
                      Str2numCase{" 20 ", {20}}, Str2numCase{"+3", {3}}, Str2numCase{".5", {0.5}},
                      Str2numCase{"5.", {5}}, Str2numCase{"1\t2", {1, 2}}, Str2numCase{"1 , 2", {1, 2}},
                      Str2numCase{"2.5E-2", {0.025}}, Str2numCase{"1-2", {}}, Str2numCase{"1,,2", {}},
                      Str2numCase{",1", {}}, Str2numCase{"1,", {}}, Str2numCase{"[1 2]", {}},
                      Str2numCase{"1e", {}}, Str2numCase{"--1", {}}, Str2numCase{"0x10", {}},
                      Str2numCase{"exit", {}}, Str2numCase{"1;2", {}}, Str2numCase{"1e400", {HUGE_VAL}}));

TEST(Num2str, ShortFormsReadBackExactly) {
    for (double x : {20.0, 0.017, 3400000.0, 5000000000.0, 0.0125, 0.02, 1000.0, -36.473, 0.5, 999.0}) {
        std::string text = num2str(x);
        arma::mat back = str2num(text);
        ASSERT_EQ(back.n_elem, 1u) << text;
        EXPECT_EQ(back(0), x) << text;
    }
    EXPECT_EQ(num2str(20.0), "20");
    EXPECT_EQ(num2str(5000000000.0), "5000000000");
    EXPECT_EQ(num2str(0.0125), "0.0125");
    EXPECT_EQ(num2str(1.0 / 3.0), "0.33333");
    EXPECT_EQ(num2str(-0.0), "0");
    EXPECT_EQ(num2str(std::numeric_limits<double>::quiet_NaN()), "NaN");
    EXPECT_EQ(num2str(-HUGE_VAL), "-Inf");
}

TEST(Num2str, KeepsAtLeastFourSignificantDigits) {
    for (double x : {1.0 / 3.0, 123.456789, 0.000123456, 98765.4321, -2.718281828}) {
        double back = str2num(num2str(x))(0);
        EXPECT_LE(std::fabs(back - x), 1e-4 * std::fabs(x)) << num2str(x);
    }
}

TEST(Num2str, RowJoinsWithTwoBlanks) { EXPECT_EQ(num2str(arma::mat{{1, 2.5, 1000}}), "1  2.5  1000"); }

TEST(TextToMatrix, ReadsBracketedRowsAndRejectsRagged) {
    EXPECT_NEAR_TOL(platform::text_to_matrix("[20 19; 19 18]"), arma::mat{{20, 19}, {19, 18}});
    EXPECT_NEAR_TOL(platform::text_to_matrix("[1 2 3]"), arma::mat(arma::rowvec{1, 2, 3}));
    EXPECT_NEAR_TOL(platform::text_to_matrix("0.5"), arma::mat(1, 1, arma::fill::value(0.5)));
    EXPECT_TRUE(platform::text_to_matrix("[1 2; 3]").is_empty());
    EXPECT_TRUE(platform::text_to_matrix("[1 2").is_empty());
    EXPECT_TRUE(platform::text_to_matrix("[]").is_empty());
    EXPECT_TRUE(platform::text_to_matrix("ones(3)").is_empty());
}

TEST(Rounding, HalvesGoAwayFromZero) {
    const std::vector<std::pair<double, double>> cases = {
        {0.5, 1}, {-0.5, -1}, {2.5, 3}, {-2.5, -3}, {0.4, 0}, {999.5, 1000}, {999.4, 999}, {0.6, 1}};
    for (auto [x, expected] : cases) EXPECT_EQ(platform::round_half_away(x), expected) << x;
    EXPECT_NEAR_TOL(platform::round_half_away(arma::mat(arma::rowvec{1.5, -1.5, 2.49})), arma::mat(arma::rowvec{2, -2, 2}));
}

TEST(Istrue, NeedsNonEmptyAndAllNonzero) {
    EXPECT_FALSE(platform::istrue(arma::mat()));
    EXPECT_FALSE(platform::istrue(arma::mat(arma::rowvec{1, 0, 1})));
    EXPECT_TRUE(platform::istrue(arma::mat(arma::rowvec{1, -2, 0.1})));
    EXPECT_FALSE(platform::istrue(arma::mat(1, 1, arma::fill::zeros)));
}

// "values == 1" and "values ~= 1" as array tests: both need a non-empty array, and with mixed
// elements neither holds; NaN equals nothing.
TEST(ArrayComparison, AllEqualAndAllDifferHoldForEveryElementOfANonEmptyArray) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        arma::mat values;
        bool equal, differ;
    };
    const Case cases[] = {
        {arma::mat(), false, false},
        {arma::mat{1}, true, false},
        {arma::mat{{1, 1}, {1, 1}}, true, false},
        {arma::mat{2}, false, true},
        {arma::mat{{2, 0, -1}}, false, true},
        {arma::mat{{1, 2}}, false, false},
        {arma::mat{nan}, false, true},
        {arma::mat{{1, nan}}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::num2str(c.values));
        EXPECT_EQ(platform::all_equal(c.values, 1), c.equal);
        EXPECT_EQ(platform::all_differ(c.values, 1), c.differ);
        // The test on the array the comparison gives, element by element.
        EXPECT_EQ(platform::all_differ(c.values, 1),
                  platform::istrue(arma::conv_to<arma::mat>::from(c.values != 1)));
    }
}

}  // namespace

namespace {

TEST(SingleNumber, OneNumberOrNothing) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"20", 20},    {" -3.5e2 ", -350}, {"1e999", inf},          {"", std::nullopt},
        {"1 2", std::nullopt}, {"1,2", std::nullopt}, {"abc", std::nullopt}, {"pi", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(platform::single_number(text), expected) << '"' << text << '"';

    EXPECT_EQ(platform::held_number(arma::mat{7}), 7.0);
    EXPECT_EQ(platform::held_number(arma::mat()), std::nullopt);
    EXPECT_EQ(platform::held_number(arma::mat{{1, 2}}), std::nullopt);
    try {
        platform::held_number(arma::mat{{1, 2}}, "ndof");
        ADD_FAILURE() << "a 1-by-2 array is not one number";
    } catch (const platform::UsageError& e) {
        EXPECT_STREQ(e.what(), "ndof must be a single number; it holds a 1-by-2 array.");
    }
}

TEST(CountOf, EachWayOfCounting) {
    using platform::Counting;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        std::optional<arma::uword> nearest, down, exact;
    };
    const Case cases[] = {
        {3, 3, 3, 3},          {2.5, 3, 2, std::nullopt}, {2.4, 2, 2, std::nullopt},
        {0, 0, 0, 0},          {0.6, 1, 0, std::nullopt}, {-0.4, std::nullopt, std::nullopt, std::nullopt},
        {nan, std::nullopt, std::nullopt, std::nullopt}, {inf, std::nullopt, std::nullopt, std::nullopt},
        {1e300, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::count_of(c.value, Counting::nearest), c.nearest) << c.value;
        EXPECT_EQ(platform::count_of(c.value, Counting::down), c.down) << c.value;
        EXPECT_EQ(platform::count_of(c.value, Counting::exact), c.exact) << c.value;
    }
}

}  // namespace

namespace {

// A value a user gave is repeated whole when short, otherwise cut without splitting a
// character and with its length named.
TEST(Excerpt, LongTextsAreCutAtACharacter) {
    EXPECT_EQ(platform::excerpt("ndof=20"), "ndof=20");
    EXPECT_EQ(platform::excerpt(std::string(60, 'a')), std::string(60, 'a'));
    std::string cut(60, '7');
    cut += "... (131072 characters)";
    EXPECT_EQ(platform::excerpt(std::string(131072, '7')), cut);
    // "é" is two bytes: a cut after 5 bytes keeps "abcd" and counts 6 characters.
    EXPECT_EQ(platform::excerpt("abcd\xc3\xa9" "f", 5), "abcd... (6 characters)");
}

TEST(MemoryText, ThreeSignificantDigitsInDecimalUnits) {
    const std::pair<double, const char*> cases[] = {
        {0, "0 bytes"},           {999, "999 bytes"},     {1000, "1.00 kB"},      {4096, "4.10 kB"},
        {80e6, "80.0 MB"},        {999.6e6, "1.00 GB"},   {8e9, "8.00 GB"},       {5.44e14, "544 TB"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(platform::memory_text(bytes), text) << bytes;
    EXPECT_GT(platform::memory_limit(), 0u);
}

// The last flush of a file is checked like every other write, and special values are spelt
// as spreadsheets read them.
TEST(CsvFile, AFailedLastFlushIsAnErrorAndSpecialValuesAreSpelt) {
    try {
        platform::write_text_file("/dev/full", "1,2\n");
        ADD_FAILURE() << "a write to a full device succeeded";
    } catch (const platform::Error& e) {
        EXPECT_EQ(std::string(e.what()), "cannot write /dev/full: it is not a regular file");
    }
    EXPECT_EQ(platform::csv_number(std::numeric_limits<double>::quiet_NaN()), "NaN");
    EXPECT_EQ(platform::csv_number(-HUGE_VAL), "-Inf");
    EXPECT_EQ(platform::csv_number(0.1), "0.1");
}

}  // namespace
