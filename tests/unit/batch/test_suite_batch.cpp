#include "batch/suite_batch.hpp"
#include "batch/toolkit.hpp"
#include "record_fixture.hpp"
#include "spectrum/suite.hpp"
#include "tolerance.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <sstream>

using namespace batch;
using testing_support::RecordFolder;

namespace {

struct SuiteRun {
    int status;
    std::string out, err;
};

SuiteRun run(const std::vector<std::string>& words) {
    std::ostringstream out, err;
    const int status = run_suite_batch(words, out, err);
    return {status, out.str(), err.str()};
}

arma::vec test_motion(arma::uword n, unsigned seed) {
    arma::arma_rng::set_seed(seed);
    arma::vec a = arma::randn<arma::vec>(n);
    for (arma::uword k = 0; k < n; ++k) a(k) *= std::sin(std::numbers::pi * k / (n - 1));
    return a;
}

// Time and acceleration (m/s²) in two columns: the record's own step, read as written.
void write_two_columns(const std::filesystem::path& file, const arma::vec& a, double dt) {
    std::ofstream out(file);
    out << "time (s), acceleration (m/s2)\n";
    out.precision(17);
    for (arma::uword k = 0; k < a.n_elem; ++k) out << k * dt << ", " << a(k) << '\n';
}

template <class Json>
arma::mat matrix_of(const Json& rows) {
    arma::mat m(rows.size(), rows.empty() ? 0 : rows[0].size());
    for (arma::uword r = 0; r < m.n_rows; ++r)
        for (arma::uword c = 0; c < m.n_cols; ++c) m(r, c) = rows[r][c].is_null() ? arma::datum::nan : rows[r][c].template get<double>();
    return m;
}

}  // namespace

// A suite of three readable records (two steps, two formats) and one that is not a record: the
// bad one is named in its entry, on the error stream and in the status; the others carry every
// quantity under the names scripts read, computed at their own steps.
TEST(SuiteBatch, EveryRecordAtItsOwnStepAndABadFileReportedByName) {
    RecordFolder folder;
    const arma::vec a = test_motion(400, 1), b = test_motion(700, 2);
    write_two_columns(folder.path() / "a.csv", a, 0.005);
    write_two_columns(folder.path() / "b.csv", b, 0.01);
    folder.write("c", 0.5 * b.head(300));  // a MAT-file at 0.02 s
    std::ofstream(folder.path() / "broken.txt") << "this is no record\n";
    std::ofstream(folder.path() / ".hidden") << "left out\n";

    const SuiteRun r = run({"suite=" + folder.path().string(), "periods=[0.05 0.3 1.5]", "damping=[0.02 0.05]"});
    EXPECT_EQ(r.status, status_failed);
    EXPECT_NE(r.err.find("broken.txt"), std::string::npos) << r.err;
    const auto j = nlohmann::ordered_json::parse(r.out);
    std::vector<std::string> keys;
    for (const auto& item : j.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"periods", "damping", "records", "median", "logstd", "target"}));
    ASSERT_EQ(j["records"].size(), 4u);
    EXPECT_TRUE(j["target"].is_null());

    const arma::rowvec T{0.05, 0.3, 1.5};
    const arma::vec damping{0.02, 0.05};
    struct Expected {
        const char* name;
        arma::vec samples;
        double dt;
    };
    const Expected expected[] = {{"a.csv", a, 0.005}, {"b.csv", b, 0.01}, {"c.mat", 0.5 * b.head(300), 0.02}};
    arma::mat psa_rows(0, 3);
    // In name order: a.csv, b.csv, broken.txt, c.mat.
    for (arma::uword i = 0; i < 3; ++i) {
        const auto& rec = j["records"][i < 2 ? i : 3];
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(std::filesystem::path(rec["file"].get<std::string>()).filename(), expected[i].name);
        std::vector<std::string> record_keys;
        for (const auto& item : rec.items()) record_keys.push_back(item.key());
        EXPECT_EQ(record_keys, (std::vector<std::string>{"file", "dt", "points", "PGA", "PGV", "PGD", "Arias", "D5_95", "CAV",
                                                         "CAV_gs", "CAVstd", "SD", "SV", "PSV", "PSA"}));
        EXPECT_NEAR_TOL(rec["dt"].get<double>(), expected[i].dt, {1e-12, 0});
        EXPECT_EQ(rec["points"].get<std::size_t>(), expected[i].samples.n_elem);
        EXPECT_NEAR_TOL(rec["PGA"].get<double>(), arma::abs(expected[i].samples).max(), {1e-12, 0});
        const suite::ResponseSpectra s = suite::response_spectra(expected[i].samples, expected[i].dt, T, damping);
        EXPECT_NEAR_TOL(matrix_of(rec["SD"]), s.SD, {1e-12, 0});
        EXPECT_NEAR_TOL(matrix_of(rec["SV"]), s.SV, {1e-12, 0});
        EXPECT_NEAR_TOL(matrix_of(rec["PSA"]), s.PSA, {1e-12, 0});
        EXPECT_NEAR_TOL(matrix_of(rec["PSV"]), s.PSV, {1e-12, 0});
        psa_rows.insert_rows(psa_rows.n_rows, arma::rowvec(s.PSA.row(1)));
    }
    EXPECT_EQ(j["records"][2]["file"].get<std::string>(), (folder.path() / "broken.txt").string());
    EXPECT_TRUE(j["records"][2].contains("error"));
    EXPECT_FALSE(j["records"][2].contains("PSA"));
    // The statistics are of the records read: the geometric mean of their PSA.
    const arma::rowvec geometric = arma::exp(arma::mean(arma::log(psa_rows), 0));
    EXPECT_NEAR_TOL(matrix_of(j["median"]).row(1), arma::mat(geometric), {1e-12, 0});
}

// A one-column file states neither unit nor step: record_unit= and record_dt= give them, as
// for the other runners, and the record keeps that step.
TEST(SuiteBatch, RecordUnitAndStepForFilesThatStateNeither) {
    RecordFolder folder;
    std::ofstream(folder.path() / "plain.txt") << "0.0\n0.1\n-0.25\n0.05\n0.0\n";
    const SuiteRun r = run({"suite=[" + (folder.path() / "plain.txt").string() + "]", "record_unit=g", "record_dt=0.004",
                            "periods=[0.1 1]"});
    ASSERT_EQ(r.status, status_ok) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_NEAR_TOL(j["records"][0]["dt"].get<double>(), 0.004, {1e-12, 0});
    EXPECT_NEAR_TOL(j["records"][0]["PGA"].get<double>(), 0.25 * suite::standard_gravity, {1e-12, 0});
    // Without them the file cannot be read: reported, and the status says so.
    const SuiteRun bare = run({"suite=[" + (folder.path() / "plain.txt").string() + "]", "periods=[0.1 1]"});
    EXPECT_EQ(bare.status, status_failed);
    EXPECT_TRUE(nlohmann::json::parse(bare.out)["records"][0].contains("error"));
}

// Matching to a target file that is exactly 2.5 times a record's spectrum gives that record the
// factor 2.5, and a record three times as strong the factor 2.5/3; the scaled suite's median
// is then the target over the periods matched.
TEST(SuiteBatch, ScaleFactorOfExactMultiplesOfTheTarget) {
    RecordFolder folder;
    const arma::vec a = test_motion(600, 5);
    write_two_columns(folder.path() / "one.csv", a, 0.01);
    write_two_columns(folder.path() / "three.csv", 3.0 * a, 0.01);
    const arma::rowvec T = suite::log_periods(20, 0.05, 3.0);
    const arma::rowvec psa = suite::response_spectra(a, 0.01, T, arma::vec{0.05}).PSA;
    {
        std::ofstream target(folder.path() / "target.txt");
        target << "period (s)  PSA (m/s2)\n";
        target.precision(17);
        for (arma::uword j = 0; j < T.n_elem; ++j) target << T(j) << ' ' << 2.5 * psa(j) << '\n';
    }
    std::ostringstream periods;
    periods.precision(17);
    periods << "periods=[";
    for (double t : T) periods << t << ' ';
    periods << "]";
    const SuiteRun r = run({"suite=[" + (folder.path() / "one.csv").string() + " " + (folder.path() / "three.csv").string() + "]",
                            periods.str(), "target=" + (folder.path() / "target.txt").string(), "match=[0.1 2]"});
    ASSERT_EQ(r.status, status_ok) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_NEAR_TOL(j["records"][0]["scale"].get<double>(), 2.5, {1e-10, 0});
    EXPECT_NEAR_TOL(j["records"][1]["scale"].get<double>(), 2.5 / 3.0, {1e-10, 0});
    EXPECT_NEAR_TOL(matrix_of(j["scaled_median"]), arma::mat(2.5 * psa), {1e-10, 0});
    EXPECT_NEAR_TOL(matrix_of(j["target"]), arma::mat(2.5 * psa), {1e-10, 0});
}

// A pair whose second component is at rest: RotD100 is the first component's PSA (from its
// peaks at the samples, as RotD takes them) and RotD50 that over sqrt(2) (the median of |cos|
// over 0..179 degrees); both components' entries carry the pair's results, and the suite's
// statistics are of RotD50.
TEST(SuiteBatch, PairsGiveRotDOfTheStation) {
    RecordFolder folder;
    const arma::vec a = test_motion(500, 9);
    write_two_columns(folder.path() / "s1_h1.csv", a, 0.01);
    write_two_columns(folder.path() / "s1_h2.csv", arma::vec(500, arma::fill::zeros), 0.01);
    const SuiteRun r = run({"suite=" + folder.path().string(), "pairs=1", "periods=[0.1 0.5 2]"});
    ASSERT_EQ(r.status, status_ok) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    const arma::rowvec T{0.1, 0.5, 2};
    const arma::mat psa = arma::max(arma::abs(suite::displacement_histories(a, 0.01, T, 0.05)), 1).t() %
                          arma::square(2 * std::numbers::pi / T);
    EXPECT_TRUE(arma::all(arma::vectorise(matrix_of(j["records"][0]["PSA"]) >= psa * (1 - 1e-14))));
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(j["records"][c]["pair"].get<int>(), 1);
        EXPECT_NEAR_TOL(matrix_of(j["records"][c]["RotD100"]), psa, {1e-12, 0});
        EXPECT_NEAR_TOL(matrix_of(j["records"][c]["RotD50"]), arma::mat(psa / std::sqrt(2.0)), {1e-12, 0});
    }
    EXPECT_NEAR_TOL(matrix_of(j["median"]), arma::mat(psa / std::sqrt(2.0)), {1e-12, 0});
}

// inelastic=1: each record's constant-ductility spectra as the library gives them, at the first
// damping ratio, in the JSON and in inelastic.csv (one row per ductility and period).
TEST(SuiteBatch, InelasticSpectraOfEachRecord) {
    RecordFolder folder;
    const arma::vec a = test_motion(400, 3);
    write_two_columns(folder.path() / "a.csv", a, 0.01);
    const std::filesystem::path out = folder.path() / "tables";
    const SuiteRun r = run({"suite=[" + (folder.path() / "a.csv").string() + "]", "periods=[0.2 1]", "damping=[0.02 0.05]",
                            "inelastic=1", "ductility=[1 2 4]", "hardening=0.05", "--csv", out.string()});
    ASSERT_EQ(r.status, status_ok) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    const auto& in = j["records"][0]["inelastic"];
    const suite::InelasticSpectra expected =
        suite::constant_ductility_spectra(a, 0.01, arma::rowvec{0.2, 1}, arma::vec{1, 2, 4}, 0.02, 0.05);
    EXPECT_EQ(in["damping"].get<double>(), 0.02);
    EXPECT_EQ(in["hardening"].get<double>(), 0.05);
    EXPECT_NEAR_TOL(matrix_of(in["Cy"]), expected.Cy, {1e-12, 0});
    EXPECT_NEAR_TOL(matrix_of(in["R_mu"]), expected.R_mu, {1e-12, 0});
    EXPECT_NEAR_TOL(matrix_of(in["C_mu"]), expected.C_mu, {1e-12, 0});
    std::ifstream table(out / "inelastic.csv");
    std::vector<std::string> lines;
    for (std::string l; std::getline(table, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), 1u + 3 * 2);
    EXPECT_EQ(lines[0], "file,ductility,period,Cy,R_mu,C_mu");
}

// Streaming: a first line, one line per record in the suite's order, a last line; the same
// lines whatever the number of threads; and the JSON document holds the same records.
TEST(SuiteBatch, JsonLinesStreamInOrderWhateverTheThreads) {
    RecordFolder folder;
    for (int i = 0; i < 7; ++i) write_two_columns(folder.path() / ("r" + std::to_string(i) + ".csv"), test_motion(300 + 50 * i, 20 + i), 0.01);
    const std::string suite = "suite=" + folder.path().string();
    const SuiteRun one = run({suite, "threads=1", "--jsonl", "target=two_period", "SDS=1", "SD1=0.6", "TL=8", "match=[0.2 1]"});
    const SuiteRun three = run({suite, "threads=3", "--jsonl", "target=two_period", "SDS=1", "SD1=0.6", "TL=8", "match=[0.2 1]"});
    ASSERT_EQ(one.status, status_ok) << one.err;
    EXPECT_EQ(one.out, three.out);
    std::istringstream lines(one.out);
    std::vector<nlohmann::json> parsed;
    for (std::string line; std::getline(lines, line);) parsed.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(parsed.size(), 9u);
    EXPECT_TRUE(parsed.front().contains("periods"));
    EXPECT_TRUE(parsed.front().contains("target"));
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(std::filesystem::path(parsed[1 + i]["file"].get<std::string>()).filename(), "r" + std::to_string(i) + ".csv");
    EXPECT_TRUE(parsed.back().contains("scaled_median"));

    const auto whole = nlohmann::json::parse(run({suite, "target=two_period", "SDS=1", "SD1=0.6", "TL=8", "match=[0.2 1]"}).out);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(whole["records"][i], parsed[1 + i]);
    EXPECT_EQ(whole["median"], parsed.back()["median"]);
}

TEST(SuiteBatch, TidyTablesInTheCsvFolder) {
    RecordFolder folder;
    write_two_columns(folder.path() / "a.csv", test_motion(300, 3), 0.01);
    write_two_columns(folder.path() / "b.csv", test_motion(300, 4), 0.01);
    const std::filesystem::path out = folder.path() / "tables";
    const SuiteRun r = run({"suite=[" + (folder.path() / "a.csv").string() + " " + (folder.path() / "b.csv").string() + "]",
                            "pairs=1", "periods=[0.1 1]", "damping=[0.05 0.1]", "--csv", out.string()});
    ASSERT_EQ(r.status, status_ok) << r.err;
    auto lines_of = [](const std::filesystem::path& file) {
        std::ifstream in(file);
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    };
    const auto records = lines_of(out / "records.csv"), spectra = lines_of(out / "spectra.csv");
    const auto rotd = lines_of(out / "rotd.csv"), stats = lines_of(out / "suite.csv");
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0], "file,dt,points,PGA,PGV,PGD,Arias,D5_95,CAV,CAV_gs,CAVstd,pair,scale,error");
    EXPECT_EQ(spectra.size(), 1u + 2 * 2 * 2);  // records x damping ratios x periods
    EXPECT_EQ(spectra[0], "file,damping,period,SD,SV,PSV,PSA");
    EXPECT_EQ(rotd.size(), 1u + 2 * 2);
    EXPECT_EQ(stats.size(), 1u + 2 * 2);
    EXPECT_EQ(stats[0], "damping,period,median,logstd,target,scaled_median,scaled_logstd");
}

TEST(SuiteBatch, BadArgumentsAreRefusedBeforeAnythingRuns) {
    RecordFolder folder;
    write_two_columns(folder.path() / "a.csv", test_motion(100, 1), 0.01);
    const std::string suite = "suite=" + folder.path().string();
    struct Case {
        std::vector<std::string> words;
        std::string message;
    };
    const std::vector<Case> cases{
        {{suite, "Damping=0.05"}, "unknown parameter \"Damping\""},
        {{suite, "damping=1"}, "damping=1: give damping ratios from 0 up to (not including) 1."},
        {{suite, "periods=[1 0.5]"}, "periods=[1 0.5]: give positive periods in s, increasing."},
        {{suite, "pairs=1"}, "pairs=1 takes the records two by two; the suite holds 1."},
        {{suite, "match=[0.1 1]"}, "match=[Ta Tb] needs a target=."},
        {{suite, "target=ec8", "ag=2", "ground=C"}, "target=ec8 needs ag, ground and spectrum_type."},
        {{suite, "target=ec8", "ag=2", "ground=F", "spectrum_type=1"}, "the ground type must be one of A, B, C, D, E"},
        {{suite, "SDS=1"}, "SDS goes with target=two_period."},
        {{suite, "target=two_period", "SDS=1", "SD1=0.6", "TL=8", "match=[20 30]"}, "no period of the grid lies in the range"},
        {{suite, "target=" + (folder.path() / "absent.txt").string()}, "neither ec8, two_period nor a file that can be read"},
        {{"suite=" + (folder.path() / "absent").string()}, "not a folder"},
        {{suite, "record_unit=furlong"}, "record_unit=furlong: use g, m/s2, cm/s2 (gal) or mm/s2."},
        {{suite, "threads=0"}, "threads=0: give a whole number of threads from 1 to 1024."},
        {{suite, "ductility=[2 4]"}, "ductility goes with inelastic=1."},
        {{suite, "inelastic=1", "ductility=[0.5 2]"}, "ductility=[0.5 2]: give target ductilities of at least 1."},
        {{suite, "inelastic=1", "hardening=1"}, "hardening=1: give the post-yield stiffness ratio in [0, 1)."},
        {{suite, "--svg", (folder.path() / "drawings").string()}, "--svg is not available in this build"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const SuiteRun r = run(c.words);
        EXPECT_EQ(r.status, status_bad_arguments);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
}

// Each picture option hands the drawing its own format and folder, and the figures get the
// suite as computed: the records' ordinates, the median and, when matched, the scaled suite.
TEST(SuiteBatch, PicturesInEveryFormatAskedForEachInItsFolder) {
    RecordFolder folder;
    write_two_columns(folder.path() / "a.csv", test_motion(300, 5), 0.01);
    write_two_columns(folder.path() / "b.csv", test_motion(300, 6), 0.01);
    const std::filesystem::path pictures = folder.path() / "pictures", drawings = folder.path() / "drawings";
    std::vector<PictureFolder> asked;
    SuitePlot drawn;
    const SuitePlotter draw = [&](const std::vector<PictureFolder>& folders, const SuitePlot& plot) {
        asked = folders;
        drawn = plot;
    };
    std::ostringstream out, err;
    const int status = run_suite_batch({"suite=" + folder.path().string(), "periods=[0.1 0.5 1]", "target=two_period", "SDS=1",
                                        "SD1=0.6", "TL=8", "match=[0.1 1]", "--svg", drawings.string(), "--png=" + pictures.string()},
                                       out, err, draw);
    ASSERT_EQ(status, status_ok) << err.str();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].format, "png");
    EXPECT_EQ(asked[0].folder, pictures);
    EXPECT_EQ(asked[1].format, "svg");
    EXPECT_EQ(asked[1].folder, drawings);
    EXPECT_TRUE(std::filesystem::is_directory(pictures) && std::filesystem::is_directory(drawings));

    const auto json = nlohmann::json::parse(out.str());
    EXPECT_EQ(drawn.ordinate, "PSA");
    ASSERT_EQ(drawn.spectra.n_rows, 2u);
    EXPECT_TRUE(arma::approx_equal(drawn.spectra, matrix_of(nlohmann::json::array({json["records"][0]["PSA"][0], json["records"][1]["PSA"][0]})),
                                   "absdiff", 0.0));
    EXPECT_TRUE(arma::approx_equal(arma::mat(drawn.median), matrix_of(json["median"]), "absdiff", 0.0));
    ASSERT_EQ(drawn.scaled.n_rows, 2u);
    EXPECT_DOUBLE_EQ(drawn.scaled(1, 2), drawn.spectra(1, 2) * json["records"][1]["scale"].get<double>());
}
