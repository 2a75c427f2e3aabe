// The files the build leaves beside the executables (this test runs from that folder too).
#include "platform/core/matfile.hpp"
#include "platform/core/paths.hpp"
#include "tolerance.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <numbers>

namespace {

// These expectations repeat the generator's own table instead of sharing it, so a changed row
// count or peak has to be edited in both places.
struct ShippedRecord {
    const char* name;
    arma::uword rows;   // the larger count of the two catalogues
    double peak_cm_s2;  // the catalogue's acc column, with its sign
};

// S_monica carries the numbers of Nridge2, because the generator stores one matrix under both
// names. The peak given for sin_load is never compared.
const ShippedRecord shipped_records[] = {
    {"Impval1", 2689, 341.7},   {"Impval2", 2674, 210.1},   {"Mexcit1", 9006, -97.965}, {"Mexcit2", 9006, -167.92},
    {"Nridge1", 5000, 592.639}, {"Nridge2", 5000, -865.97}, {"Nridge3", 5000, 337.32},  {"Oakwh1", 5000, 270.361},
    {"Oakwh2", 5000, -215.5},   {"Pacoima1", 2086, 1054.9}, {"Pacoima2", 2088, -1148.1}, {"Park040", 1312, -232.6},
    {"Park130", 1312, -269.6},  {"Sanfern1", 2976, -250},   {"Sanfern2", 2984, -131.7}, {"S_monica", 5000, -865.97},
    {"Kern1", 2720, 152.7},     {"Kern2", 2720, 175.9},     {"Kobe", 2567, 818.02},     {"sin_load", 3000, 918},
};

// Must equal the step the generator samples with: it also turns Fourier bins into Hz and row
// counts into seconds below.
constexpr double step_s = 0.02;

// A variable that is absent or of another type gives an empty matrix, so a row-count assertion
// fails in the caller instead of std::get throwing here.
arma::mat record(const std::string& name) {
    const auto loaded = platform::matfile::load_struct(platform::beside_program(name + ".mat"));
    const platform::Value* value = loaded.find(name);
    if (!value || !std::holds_alternative<arma::mat>(*value)) return {};
    return std::get<arma::mat>(*value);
}

// A file that cannot be opened gives an empty vector, which the layout test rejects by size before
// it indexes any byte.
std::vector<unsigned char> file_bytes(const std::string& file) {
    std::ifstream in(platform::beside_program(file), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Copies through memcpy because an offset need not be aligned for T. A read past the end gives
// zero, and the bytes are taken in the machine's own order, so the expected values presume a
// little-endian host.
template <typename T>
T read_at(const std::vector<unsigned char>& bytes, std::size_t at) {
    T value{};
    if (at + sizeof(T) <= bytes.size()) std::memcpy(&value, bytes.data() + at, sizeof(T));
    return value;
}

TEST(ShippedRecords, OneVariableNamedAfterTheFileWithTheCatalogueLengthStepAndPeak) {
    for (const auto& r : shipped_records) {
        SCOPED_TRACE(r.name);
        // Loaded whole to count the variables: record() looks up one name and would not notice
        // extra ones.
        const auto loaded = platform::matfile::load_struct(platform::beside_program(std::string(r.name) + ".mat"));
        ASSERT_EQ(loaded.items.size(), 1u);
        EXPECT_EQ(loaded.items[0].first, r.name);
        const arma::mat samples = record(r.name);
        ASSERT_EQ(samples.n_rows, r.rows);
        ASSERT_EQ(samples.n_cols, 2u);

        const arma::vec time = samples.col(0), acceleration = samples.col(1);
        EXPECT_EQ(time(0), 0.0);
        // Times are stored as i·dt, each rounded, so their differences are not exactly 0.02. Near
        // the 180 s end of the longest records neighbouring doubles lie about 3e-14 apart, well
        // inside the tolerance.
        EXPECT_NEAR_TOL(arma::mat(arma::diff(time)), arma::mat(r.rows - 1, 1, arma::fill::value(step_s)), {0, 1e-12});
        // The largest sample is about 9.162, so an exact comparison with 9.18 would fail.
        if (std::string(r.name) == "sin_load") continue;  // its peak falls between samples, see below

        const double peak = r.peak_cm_s2 / 100;  // cm/s² -> m/s²
        const arma::uword at = arma::index_max(arma::abs(acceleration));
        // Exact equality holds because scale_to_peak assigns the peak to that sample, and the
        // generator forms it with the same division by 100.
        EXPECT_EQ(acceleration(at), peak) << "largest magnitude at row " << at + 1;
        EXPECT_LE(arma::abs(acceleration).max(), std::abs(peak));
        // The mean is removed before scaling, which multiplies what is left of it by the same
        // factor; hence a bound relative to the peak.
        EXPECT_LT(std::abs(arma::mean(acceleration)), 1e-9 * std::abs(peak));
    }
}

TEST(ShippedRecords, SineLoadIsExactlyTheSineOfTwoPiT) {
    const arma::mat samples = record("sin_load");
    ASSERT_EQ(samples.n_rows, 3000u);
    for (arma::uword i = 0; i < samples.n_rows; ++i) {
        const double t = static_cast<double>(i) * step_s;
        // The angle is grouped as in the generator, 2π times (i · step). Near t = 60 s it is about
        // 377, where doubles are 5.7e-14 apart, so another grouping could miss the tolerance once
        // multiplied by 9.18.
        ASSERT_NEAR(samples(i, 1), 9.18 * std::sin(2 * std::numbers::pi * t), 1e-13) << "row " << i + 1;
    }
    // The crests at t = 0.25 + k lie midway between samples 0.24 and 0.26.
    EXPECT_NEAR(arma::abs(samples.col(1)).max(), 9.18 * std::cos(2 * std::numbers::pi * 0.01), 1e-12);
}

TEST(ShippedRecords, SantaMonicaIsTheSecondNorthridgeRecord) {
    const arma::mat santa_monica = record("S_monica"), northridge = record("Nridge2");
    ASSERT_EQ(santa_monica.n_rows, 5000u);
    EXPECT_TRUE(arma::approx_equal(santa_monica, northridge, "absdiff", 0.0));
}

// The records are synthetic, but each must have the character of its site: the soft-clay
// records of Mexico City are narrow-band near 0.5 Hz and long, the near-fault records short.
// Share of the signal's energy (sum of squared Fourier amplitudes) between two frequencies.
double energy_share(const arma::vec& acceleration, double from_hz, double to_hz) {
    const arma::uword n = acceleration.n_elem;
    const arma::vec power = arma::square(arma::abs(arma::fft(acceleration)));
    double inside = 0, total = 0;
    // The spectrum of a real signal is mirrored about n/2, so the lower half is enough for a
    // ratio.
    for (arma::uword k = 0; k <= n / 2; ++k) {
        // With 9006 rows the bins lie 1/180.12 = 0.0056 Hz apart and the last one is at 25 Hz.
        const double f = static_cast<double>(k) / (static_cast<double>(n) * step_s);
        total += power(k);
        if (f >= from_hz && f <= to_hz) inside += power(k);
    }
    return inside / total;
}

// Significant duration: the time between 5 % and 95 % of the Arias intensity (integral of a²).
double significant_duration_s(const arma::vec& acceleration) {
    const arma::vec arias = arma::cumsum(arma::square(acceleration));
    const double total = arias(arias.n_elem - 1);
    // The running sum never decreases and ends at the total, so for a share up to 1 a first row
    // exists. Reaching 5 % at row index 100 and 95 % at 600 gives 500 · 0.02 = 10 s.
    const auto first_reaching = [&](double share) {
        return static_cast<double>(arma::as_scalar(arma::find(arias >= share * total, 1)));
    };
    return (first_reaching(0.95) - first_reaching(0.05)) * step_s;
}

TEST(ShippedRecords, SiteCharacterFollowsTheDescriptions) {
    // The generator's envelope for these two is flat from 20 s to 70 s, which alone exceeds the 40
    // s bound.
    for (const char* name : {"Mexcit1", "Mexcit2"}) {
        const arma::vec a = record(name).col(1);
        EXPECT_GT(energy_share(a, 0.35, 0.65), 0.6) << name;
        EXPECT_GT(significant_duration_s(a), 40.0) << name;
    }
    // Kobe has the lowest site frequency of this group, 1.5 Hz, so it lies closest to the band
    // that must stay nearly empty.
    for (const char* name : {"Nridge1", "Nridge2", "Pacoima1", "Pacoima2", "Park040", "Park130", "Kobe"}) {
        const arma::vec a = record(name).col(1);
        EXPECT_LT(significant_duration_s(a), 12.0) << name;
        EXPECT_LT(energy_share(a, 0.35, 0.65), 0.2) << name;
    }
}

// The published level-5 layout, read here without any MAT-file library: the 128-byte
// header, then one uncompressed double matrix of `rows` x 2 named after the file.
TEST(ShippedRecords, FilesFollowThePlainLevel5Layout) {
    for (const auto& r : shipped_records) {
        SCOPED_TRACE(r.name);
        const auto bytes = file_bytes(std::string(r.name) + ".mat");
        const std::string name = r.name;
        ASSERT_GT(bytes.size(), 176u);
        EXPECT_EQ(read_at<std::uint16_t>(bytes, 124), 0x0100);
        EXPECT_EQ(bytes[126], 'I');
        EXPECT_EQ(bytes[127], 'M');
        EXPECT_EQ(read_at<std::uint32_t>(bytes, 128), 14u);                 // a matrix
        // The count leaves out the 128-byte header and the matrix element's own 8-byte tag.
        EXPECT_EQ(read_at<std::uint32_t>(bytes, 132), bytes.size() - 136);  // spanning the rest
        // The low byte is the class and the next one holds the flags, so equality with 6 also
        // requires every flag to be clear.
        EXPECT_EQ(read_at<std::uint32_t>(bytes, 144) & 0xFFFF, 6u);         // class double, real
        EXPECT_EQ(read_at<std::int32_t>(bytes, 160), static_cast<std::int32_t>(r.rows));
        EXPECT_EQ(read_at<std::int32_t>(bytes, 164), 2);
        // The name: a short element (size and type in one word) up to 4 characters.
        const std::uint32_t name_tag = read_at<std::uint32_t>(bytes, 168);
        std::size_t name_size = 0, name_at = 0, after_name = 0;
        // An ordinary tag holds only the type, leaving the upper half zero. Kobe is short: size 4
        // in the upper half, text at 172, next element at 176. Impval1 has 7 characters: text at
        // 176, padded to 8 bytes, next element at 184.
        if (name_tag >> 16) {
            name_size = name_tag >> 16, name_at = 172, after_name = 176;
        } else {
            name_size = read_at<std::uint32_t>(bytes, 172), name_at = 176, after_name = 176 + (name_size + 7) / 8 * 8;
        }
        EXPECT_EQ(name_tag & 0xFFFF, 1u);  // 8-bit characters
        // Asserted before the length is used to build iterators into the buffer.
        ASSERT_EQ(name_size, name.size());
        EXPECT_EQ(std::string(bytes.begin() + static_cast<std::ptrdiff_t>(name_at),
                              bytes.begin() + static_cast<std::ptrdiff_t>(name_at + name_size)),
                  name);
        const std::size_t data_at = after_name + 8;
        ASSERT_EQ(bytes.size(), data_at + r.rows * 2 * 8);
        EXPECT_EQ(read_at<std::uint32_t>(bytes, after_name), 9u);  // doubles
        EXPECT_EQ(read_at<std::uint32_t>(bytes, after_name + 4), r.rows * 2 * 8);
        const arma::mat samples = record(r.name);
        // Armadillo and the file both store column by column, so the raw blocks can be compared
        // directly.
        EXPECT_EQ(std::memcmp(bytes.data() + data_at, samples.memptr(), samples.n_elem * 8), 0);
    }
}

// Emptiness is tested first because min() and max() need at least one element.
bool in_unit_range(const arma::mat& m) { return !m.is_empty() && m.min() >= 0 && m.max() <= 1; }

TEST(ShippedParameterFiles, ColourMapsAndTheEmptyProgressBar) {
    const auto zelk = platform::matfile::load_struct(platform::beside_program("zelk_gui.mat"));
    ASSERT_EQ(zelk.items.size(), 1u);
    ASSERT_NE(zelk.find("mat0"), nullptr);
    const auto& zelk_map = std::get<arma::mat>(*zelk.find("mat0"));
    EXPECT_EQ(zelk_map.n_rows, 64u);
    EXPECT_EQ(zelk_map.n_cols, 3u);
    EXPECT_TRUE(in_unit_range(zelk_map));

    const auto tarskel = platform::matfile::load_struct(platform::beside_program("tarskel_gui.mat"));
    ASSERT_EQ(tarskel.items.size(), 4u);
    // These assertions come before the std::get calls below, which dereference the lookups and
    // throw on another type.
    for (const char* name : {"mat0", "mat1", "mat2", "mat3"}) {
        ASSERT_NE(tarskel.find(name), nullptr) << name;
        ASSERT_TRUE(std::holds_alternative<arma::mat>(*tarskel.find(name))) << name;
    }
    const auto& map = std::get<arma::mat>(*tarskel.find("mat0"));
    const auto& order = std::get<arma::mat>(*tarskel.find("mat1"));
    const auto& normals = std::get<arma::mat>(*tarskel.find("mat2"));
    const auto& vertices = std::get<arma::mat>(*tarskel.find("mat3"));
    EXPECT_TRUE(arma::approx_equal(map, zelk_map, "absdiff", 0.0));
    EXPECT_EQ(order.n_cols, 3u);
    EXPECT_TRUE(in_unit_range(order));
    ASSERT_EQ(normals.n_rows, 4u);
    ASSERT_EQ(normals.n_cols, 3u);
    // Sums along each row, so this checks that every normal has unit length, not which way it
    // points.
    EXPECT_NEAR_TOL(arma::mat(arma::sqrt(arma::sum(arma::square(normals), 1))), arma::mat(4, 1, arma::fill::ones));
    // Four corners at x = 0 (no progress yet), y = 0, 0, 1, 1.
    EXPECT_NEAR_TOL(vertices, arma::mat{{0, 0}, {0, 0}, {0, 1}, {0, 1}}, {0, 0});
}

}  // namespace
