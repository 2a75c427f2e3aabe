/*
 * Checks the state and the numerical side of the program without opening a window. The usual path
 * is a Tarskel filled by assign_defaults, a few changed fields, then the parameter load or
 * compute. Spectra come back from compute as a separate value and are put into a state by
 * store_results. Neither the load nor compute is given a path, so the tests create a RecordFolder
 * and write its files first. Computed spectra are held against spectra_option1 and
 * spectra_option2, called directly on samples scaled in the test.
 */
#include "platform/core/console.hpp"
#include "platform/core/errors.hpp"
#include "platform/core/matfile.hpp"
#include "record_fixture.hpp"
#include "tarskel/state.hpp"
#include "tolerance.hpp"

using namespace tarskel;
using testing_support::RecordFolder;
using testing_support::test_record;

namespace {

// Leaves option empty, as the first test checks, so a test that computes has to choose option 1 or
// 2 itself.
Tarskel defaults() {
    Tarskel t;
    assign_defaults(t);
    return t;
}

arma::mat row(std::initializer_list<double> values) { return arma::mat(arma::rowvec(values)); }

}  // namespace

TEST(TarskelState, StartsEmptyAndTakesTheDefaults) {
    Tarskel fresh;
    EXPECT_TRUE(fresh.option.is_empty() && fresh.RECORD.is_empty() && fresh.damp.is_empty() && fresh.err.is_empty());
    EXPECT_TRUE(fresh.EQ_data.empty() && fresh.mat0.is_empty() && fresh.SD.is_empty());

    const Tarskel t = defaults();
    EXPECT_NEAR_TOL(t.RECORD, row({1}), {0, 0});
    EXPECT_NEAR_TOL(t.SCALE1, row({1}), {0, 0});
    EXPECT_NEAR_TOL(t.numdamp, row({5}), {0, 0});
    EXPECT_NEAR_TOL(t.damp, row({0.02, 0.05, 0.1, 0.15, 0.2}), {0, 0});
    EXPECT_NEAR_TOL(t.numquakes, row({3}), {0, 0});
    EXPECT_NEAR_TOL(t.EQ, row({1, 5, 10}), {0, 0});
    EXPECT_NEAR_TOL(t.SCALE2, row({1, 2, 1}), {0, 0});
    EXPECT_NEAR_TOL(t.DAMP, row({0.02}), {0, 0});
    EXPECT_TRUE(t.option.is_empty());

    // The catalogue copy and what is derived from it.
    EXPECT_EQ(t.EQ_data.n_rows, 22u);
    // Row 0 is the heading line, so the row index is the record number. Row 12 is the record that
    // the compute test writes as Park040, and its "1310" is text, equal to the number of samples
    // written there.
    EXPECT_EQ(t.EQ_data(1, 7), "2688");
    EXPECT_EQ(t.EQ_data(12, 7), "1310");
    EXPECT_NEAR_TOL(t.EQ_l, row({22}), {0, 0});
    ASSERT_EQ(t.EQ_string.n_elem(), 22u);
    // With start position 0, rfind can match only at the very beginning, which makes this a prefix
    // test.
    EXPECT_EQ(t.EQ_string[0].rfind("Num Description", 0), 0u);
    EXPECT_EQ(t.EQ_1.n_rows, 22u);
    EXPECT_EQ(t.EQ_3[1], "Imperial Valley 1");
    // EQ_SC is indexed by record number: records 1, 5 and 10 hold 1, 2 and 1, all others 1.
    arma::mat sc(22, 1, arma::fill::ones);
    // Zero-based index 4 is record 5, the middle entry of EQ {1, 5, 10}, whose SCALE2 entry is 2.
    sc(4) = 2;
    EXPECT_NEAR_TOL(t.EQ_SC, sc, {0, 0});
}

TEST(TarskelState, BannerOpensWithNameAndVersionAndClosesWithTheConsoleNote) {
    const auto lines = banner();
    // This guard has to be fatal: size() - 4 is unsigned and would wrap round on a shorter list.
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[0], "TARSKEL");
    EXPECT_EQ(lines[1], "Version as of January, 2001");
    EXPECT_EQ(lines[lines.size() - 4], " ");
    EXPECT_EQ(lines[lines.size() - 3], "Closing this window will terminate the program.");
    EXPECT_EQ(lines[lines.size() - 2], std::string(51, '-'));
    EXPECT_EQ(lines.back(), " ");
}

TEST(TarskelState, ParameterFileReplacesOnlyTheListedVariablesItHolds) {
    RecordFolder folder;
    // Two entries are taken and two passed over, which shows that a refused entry does not stop
    // the others from loading.
    platform::matfile::save(folder.path() / "tarskel_gui.mat",
                            {{"damp", platform::Value(row({0.3, 0.4}))},
                             {"mat0", platform::Value(arma::mat(64, 3, arma::fill::value(0.5)))},
                             {"SD", platform::Value(row({7}))},          // a result: not a parameter
                             {"SCALE1", platform::Value(std::string("x"))}}); // wrong type: refused
    Tarskel t = defaults();
    platform::ConsoleCapture console;
    const auto report = load_parameter_file(t);
    EXPECT_TRUE(report.file_found);
    EXPECT_NEAR_TOL(t.damp, row({0.3, 0.4}), {0, 0});
    EXPECT_EQ(t.mat0.n_rows, 64u);
    EXPECT_TRUE(t.SD.is_empty());
    EXPECT_NEAR_TOL(t.SCALE1, row({1}), {0, 0});
    EXPECT_NEAR_TOL(t.RECORD, row({1}), {0, 0});

    // A missing file is reported through file_found, not thrown. A second state is needed because
    // t already holds the loaded values.
    std::filesystem::remove(folder.path() / "tarskel_gui.mat");
    Tarskel u = defaults();
    EXPECT_FALSE(load_parameter_file(u).file_found);
    EXPECT_NEAR_TOL(u.damp, row({0.02, 0.05, 0.1, 0.15, 0.2}), {0, 0});
    EXPECT_TRUE(u.mat0.is_empty());
}

// Option 1 steps a record of its own length (a short record stops at its end); option 2 pads
// every record to 1500 steps. Each must agree with the core computation on the scaled samples.
TEST(TarskelCompute, ReadsScalesAndSizesTheRecordsOfEachOption) {
    RecordFolder folder;
    // The lengths lie on both sides of the 1500 steps of option 2: 1310 and 900 fall short of it,
    // 2000 runs past it.
    const arma::vec park = test_record(1310, 1), impval = test_record(2000, 2), nridge = test_record(900, 3);
    folder.write("Park040", park);
    folder.write("Impval1", impval);
    folder.write("Nridge1", nridge);

    Tarskel t = defaults();
    t.option = {1};
    t.RECORD = {12};
    t.SCALE1 = {0.5};
    t.numdamp = {2};  // damp still holds five: only the first two count
    const Spectra one = compute(t);
    const Spectra one_ref = spectra_option1(0.5 * park, arma::vec{0.02, 0.05});
    EXPECT_EQ(one.TIME.n_elem, 1310u);
    // Steps are 0.02 apart starting at 0, so the last of 1310 is at 1309 * 0.02 = 26.18; the
    // tolerance allows for rounding.
    EXPECT_NEAR(one.TIME.back(), 26.18, 1e-12);
    EXPECT_NEAR_TOL(one.SD, one_ref.SD, {0, 0});
    EXPECT_NEAR_TOL(one.ACCEL, one_ref.ACCEL, {0, 0});

    t.option = {2};
    t.numquakes = {3};
    // EQ and SCALE2 pair by position, and the result rows follow this order, not the record
    // number: record 12 times 1, record 1 times 2, record 5 times -1.
    t.EQ = row({12, 1, 5});
    t.SCALE2 = row({1, 2, -1});
    t.DAMP = {0.05};
    const Spectra two = compute(t);
    ASSERT_EQ(two.SD.n_rows, 3u);
    EXPECT_EQ(two.TIME.n_elem, 1500u);
    const std::vector<arma::vec> scaled{park, 2 * impval, -nridge};
    // The callback receives row numbers counted from 1, hence i - 1 into the zero-based vector.
    const Spectra two_ref = spectra_option2(3, [&](arma::uword i) { return scaled[i - 1]; }, 0.05);
    EXPECT_NEAR_TOL(two.SD, two_ref.SD, {0, 0});
    EXPECT_NEAR_TOL(two.ACCEL, two_ref.ACCEL, {0, 0});
    // The last 190 steps of the short record are zero ground acceleration.
    EXPECT_TRUE(arma::all(arma::vectorise(two.ACCEL.row(0).cols(1310, 1499)) == 0));

    // This state never went through compute, so the spectra found in it can come only from
    // store_results.
    Tarskel stored = defaults();
    store_results(stored, two);
    EXPECT_NEAR_TOL(stored.SA, two.SA, {0, 0});
    EXPECT_EQ(stored.PERIOD.n_elem, 160u);
    EXPECT_EQ(stored.ACCEL.n_rows, 3u);
}

// Option 1 reads its record before the progress display starts; option 2 starts the display,
// then reads each record after its progress report, so a missing file stops it at that row.
TEST(TarskelCompute, MissingRecordFileStopsTheComputationAtItsRow) {
    RecordFolder folder;
    // Only record 1 gets a file, so record 3 fails in both options while option 2 still completes
    // its first row.
    folder.write("Impval1", test_record(100, 4));
    std::vector<std::string> events;
    ComputeObserver observer{[&] { events.push_back("started"); },
                             [&](double x) { events.push_back("bar " + std::to_string(x)); }};

    Tarskel t = defaults();
    t.option = {1};
    t.RECORD = {3};  // Mexcit1.mat is absent
    EXPECT_THROW(compute(t, observer), platform::NumericError);
    // This check must precede the option 2 run, because both runs append to the same list.
    EXPECT_TRUE(events.empty());

    t.option = {2};
    t.numquakes = {2};
    t.EQ = row({1, 3});
    t.SCALE2 = row({1, 1});
    try {
        compute(t, observer);
        ADD_FAILURE() << "a missing record file must stop the computation";
    } catch (const platform::NumericError& e) {
        EXPECT_NE(std::string(e.what()).find("Mexcit1.mat"), std::string::npos) << e.what();
    }
    // The reported fraction is the row number over numquakes + 1, so two records give 1/3 and 2/3
    // and the bar is not yet full at the last record.
    const std::vector<std::string> expected{"started", "bar " + std::to_string(1 / 3.0), "bar " + std::to_string(2 / 3.0)};
    EXPECT_EQ(events, expected);
}

TEST(TarskelCompute, RefusesOptionValuesThatDescribeNoComputation) {
    RecordFolder folder;
    folder.write("Impval1", test_record(100, 5));
    struct Case {
        const char* what;
        std::function<void(Tarskel&)> change;
    };
    // The changes set fields against each other or the catalogue: 7 ratios counted against 5 held,
    // or record 22 where the 22 rows, less the heading, end at record 21.
    const std::vector<Case> cases{
        {"more ratios counted than held", [](Tarskel& t) { t.option = {1}; t.numdamp = {7}; }},
        {"two scale factors in option 1", [](Tarskel& t) { t.option = {1}; t.SCALE1 = row({1, 2}); }},
        {"record outside the catalogue", [](Tarskel& t) { t.option = {1}; t.RECORD = {22}; }},
        {"fractional record number", [](Tarskel& t) { t.option = {1}; t.RECORD = {1.5}; }},
        {"fewer scale factors than records", [](Tarskel& t) { t.option = {2}; t.SCALE2 = row({1, 2}); }},
        {"no damping ratio in option 2", [](Tarskel& t) { t.option = {2}; t.DAMP.reset(); }},
    };
    for (const Case& c : cases) {
        // Rebuilding the defaults keeps one case's bad value from being the reason a later case
        // throws.
        Tarskel t = defaults();
        c.change(t);
        EXPECT_THROW(compute(t), platform::UsageError) << c.what;
    }
}
