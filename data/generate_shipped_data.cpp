// Writes the files that ship beside the programs: the 20 earthquake record files and the
// parameter files "zelk_gui.mat" and "tarskel_gui.mat".
//
//   generate_shipped_data <output folder> <manifest file>
//
// The historical accelerograms cannot ship with the programs, so each record file holds a
// synthetic stand-in with the catalogue's length and peak acceleration (sign included).
// A file is only replaced when this generator wrote the copy on disk (its hash is in the
// manifest) and the new contents differ: a record the user put in its place is never
// overwritten. Deleting a file brings the synthetic one back at the next build.
#include "synthetic_motion.hpp"

#include "platform/core/console.hpp"
#include "platform/core/errors.hpp"
#include "platform/core/matfile.hpp"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Variables = std::vector<std::pair<std::string, platform::Value>>;

constexpr double record_step_s = 0.02;

struct RecordSpec {
    const char* name;        // file name without ".mat", and the name of its one variable
    arma::uword rows;        // at least the larger count of the two catalogues
    double peak_cm_s2;       // the catalogue's acc column, with its sign
    data::MotionModel model;
};

// Site and envelope per record, chosen from each record's description:
//
// | record     | rows | acc cm/s² | f_g Hz | ζ_g  | f_f Hz | ζ_f | t1 s | t2 s | c 1/s | character                          |
// |------------|------|-----------|--------|------|--------|-----|------|------|-------|------------------------------------|
// | Impval1    | 2689 |   341.7   |  2.5   | 0.5  |  0.25  | 0.7 |  1.5 |  10  | 0.20  | deep alluvium, moderate duration   |
// | Impval2    | 2674 |   210.1   |  2.2   | 0.5  |  0.25  | 0.7 |  1.5 |  11  | 0.20  | the other component                |
// | Mexcit1    | 9006 |   -97.965 |  0.5   | 0.08 |  0.05  | 0.7 | 20   |  70  | 0.05  | soft lake clay: narrow band, long  |
// | Mexcit2    | 9006 |  -167.92  |  0.48  | 0.08 |  0.05  | 0.7 | 20   |  70  | 0.05  | the other component                |
// | Nridge1    | 5000 |   592.639 |  3.0   | 0.45 |  0.3   | 0.7 |  1   |   6  | 0.35  | near fault: short and strong       |
// | Nridge2    | 5000 |  -865.97  |  3.5   | 0.4  |  0.3   | 0.7 |  1   |   6  | 0.35  | near fault (also S_monica)         |
// | Nridge3    | 5000 |   337.32  |  2.5   | 0.45 |  0.25  | 0.7 |  1.5 |   8  | 0.30  | valley alluvium near the fault     |
// | Oakwh1     | 5000 |   270.361 |  1.2   | 0.3  |  0.12  | 0.7 |  4   |  15  | 0.20  | soft bay mud and fill, distant     |
// | Oakwh2     | 5000 |  -215.5   |  1.1   | 0.3  |  0.12  | 0.7 |  4   |  15  | 0.20  | the other component                |
// | Pacoima1   | 2086 |  1054.9   |  5.0   | 0.6  |  0.4   | 0.7 |  1   |   7  | 0.40  | rock abutment near fault: strong   |
// | Pacoima2   | 2088 | -1148.1   |  4.5   | 0.6  |  0.4   | 0.7 |  1   |   7  | 0.40  | the other component                |
// | Park040    | 1312 |  -232.6   |  4.0   | 0.5  |  0.35  | 0.7 |  0.5 |   4  | 0.50  | near fault, very short             |
// | Park130    | 1312 |  -269.6   |  3.5   | 0.5  |  0.35  | 0.7 |  0.5 |   4  | 0.50  | the other component                |
// | Sanfern1   | 2976 |  -250     |  2.0   | 0.5  |  0.2   | 0.7 |  2   |  12  | 0.20  | city alluvium, moderate distance   |
// | Sanfern2   | 2984 |  -131.7   |  2.2   | 0.5  |  0.2   | 0.7 |  2   |  12  | 0.20  | the other component                |
// | Kern1      | 2720 |   152.7   |  3.0   | 0.6  |  0.3   | 0.7 |  3   |  16  | 0.15  | firm ground, distant, long         |
// | Kern2      | 2720 |   175.9   |  2.8   | 0.6  |  0.3   | 0.7 |  3   |  16  | 0.15  | the other component                |
// | Kobe       | 2567 |   818.02  |  1.5   | 0.4  |  0.15  | 0.7 |  2   |   8  | 0.30  | near fault on stiff soil: strong   |
//
// f_g, ζ_g: Kanai–Tajimi site filter; f_f, ζ_f: Clough–Penzien high-pass; t1, t2, c: the
// envelope (t/t1)² up to t1, 1 up to t2, exp(-c (t - t2)) after.
const RecordSpec synthetic_records[] = {
    {"Impval1", 2689, 341.7, {2.5, 0.5, 0.25, 0.7, 1.5, 10, 0.20, 1}},
    {"Impval2", 2674, 210.1, {2.2, 0.5, 0.25, 0.7, 1.5, 11, 0.20, 2}},
    {"Mexcit1", 9006, -97.965, {0.5, 0.08, 0.05, 0.7, 20, 70, 0.05, 3}},
    {"Mexcit2", 9006, -167.92, {0.48, 0.08, 0.05, 0.7, 20, 70, 0.05, 4}},
    {"Nridge1", 5000, 592.639, {3.0, 0.45, 0.3, 0.7, 1, 6, 0.35, 5}},
    {"Nridge2", 5000, -865.97, {3.5, 0.4, 0.3, 0.7, 1, 6, 0.35, 6}},
    {"Nridge3", 5000, 337.32, {2.5, 0.45, 0.25, 0.7, 1.5, 8, 0.30, 7}},
    {"Oakwh1", 5000, 270.361, {1.2, 0.3, 0.12, 0.7, 4, 15, 0.20, 8}},
    {"Oakwh2", 5000, -215.5, {1.1, 0.3, 0.12, 0.7, 4, 15, 0.20, 9}},
    {"Pacoima1", 2086, 1054.9, {5.0, 0.6, 0.4, 0.7, 1, 7, 0.40, 10}},
    {"Pacoima2", 2088, -1148.1, {4.5, 0.6, 0.4, 0.7, 1, 7, 0.40, 11}},
    {"Park040", 1312, -232.6, {4.0, 0.5, 0.35, 0.7, 0.5, 4, 0.50, 12}},
    {"Park130", 1312, -269.6, {3.5, 0.5, 0.35, 0.7, 0.5, 4, 0.50, 13}},
    {"Sanfern1", 2976, -250, {2.0, 0.5, 0.2, 0.7, 2, 12, 0.20, 14}},
    {"Sanfern2", 2984, -131.7, {2.2, 0.5, 0.2, 0.7, 2, 12, 0.20, 15}},
    {"Kern1", 2720, 152.7, {3.0, 0.6, 0.3, 0.7, 3, 16, 0.15, 17}},
    {"Kern2", 2720, 175.9, {2.8, 0.6, 0.3, 0.7, 3, 16, 0.15, 18}},
    {"Kobe", 2567, 818.02, {1.5, 0.4, 0.15, 0.7, 2, 8, 0.30, 19}},
};

// The catalogue lists the Santa Monica record twice (records 6 and 16): one ground motion
// under two file names.
struct SameRecord {
    const char* name;
    const char* same_as;
};
const SameRecord duplicate_records[] = {{"S_monica", "Nridge2"}};

constexpr arma::uword sine_rows = 3000;
constexpr double sine_amplitude = 9.18;  // m/s², the catalogue's 918 cm/s²

arma::mat synthetic_record(const RecordSpec& spec) {
    const arma::vec acceleration = data::synthetic_acceleration(spec.model, spec.rows, record_step_s);
    return data::record_matrix(data::scale_to_peak(acceleration, spec.peak_cm_s2 / 100), record_step_s);
}

// The test input: exactly 9.18·sin(2πt).
arma::mat sine_record() {
    arma::vec acceleration(sine_rows);
    for (arma::uword i = 0; i < sine_rows; ++i)
        acceleration(i) = sine_amplitude * std::sin(2 * std::numbers::pi * (static_cast<double>(i) * record_step_s));
    return data::record_matrix(acceleration, record_step_s);
}

// 64 colours from dark blue through blue, cyan, yellow and red to dark red.
arma::mat colour_map() {
    const arma::vec stops = {0.0, 1.0 / 8, 3.0 / 8, 5.0 / 8, 7.0 / 8, 1.0};
    const arma::mat colours = {{0, 0, 0.5}, {0, 0, 1}, {0, 1, 1}, {1, 1, 0}, {1, 0, 0}, {0.5, 0, 0}};
    const arma::vec at = arma::linspace(0, 1, 64);
    arma::mat map(64, 3);
    for (arma::uword c = 0; c < 3; ++c) {
        arma::vec channel;
        arma::interp1(stops, colours.col(c), at, channel, "linear");
        map.col(c) = channel;
    }
    return arma::clamp(map, 0.0, 1.0);
}

// Line colours in the order plots use them.
arma::mat colour_order() {
    return {{0, 0, 1}, {0, 0.5, 0}, {1, 0, 0}, {0, 0.75, 0.75}, {0.75, 0, 0.75}, {0.75, 0.75, 0}, {0.25, 0.25, 0.25}};
}

// The progress bar before any progress: four corners at x = 0, from y = 0 to y = 1, lit
// face-on (normals along +z).
arma::mat empty_bar_vertices() { return {{0, 0}, {0, 0}, {0, 1}, {0, 1}}; }
arma::mat empty_bar_normals() { return {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}}; }

struct ShippedFile {
    std::string file_name;
    Variables variables;
};

std::vector<ShippedFile> shipped_files() {
    std::vector<ShippedFile> files;
    std::map<std::string, arma::mat> made;
    for (const auto& spec : synthetic_records) {
        made[spec.name] = synthetic_record(spec);
        files.push_back({std::string(spec.name) + ".mat", {{spec.name, made[spec.name]}}});
    }
    for (const auto& same : duplicate_records)
        files.push_back({std::string(same.name) + ".mat", {{same.name, made.at(same.same_as)}}});
    files.push_back({"sin_load.mat", {{"sin_load", sine_record()}}});
    files.push_back({"zelk_gui.mat", {{"mat0", colour_map()}}});
    files.push_back({"tarskel_gui.mat",
                     {{"mat0", colour_map()}, {"mat1", colour_order()}, {"mat2", empty_bar_normals()}, {"mat3", empty_bar_vertices()}}});
    return files;
}

// ---- writing without overwriting what the user put there ----

std::optional<std::string> file_contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// FNV-1a, 64 bits: enough to recognise a file this generator wrote.
std::string fingerprint(const std::string& bytes) {
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char byte : bytes) hash = (hash ^ byte) * 1099511628211ull;
    std::ostringstream text;
    text << std::hex << hash;
    return text.str();
}

using Manifest = std::map<std::string, std::string>;  // file name -> fingerprint written

Manifest read_manifest(const fs::path& file) {
    Manifest manifest;
    std::ifstream in(file);
    std::string name, print;
    while (in >> name >> print) manifest[name] = print;
    return manifest;
}

void write_manifest(const fs::path& file, const Manifest& manifest) {
    std::ofstream out(file, std::ios::trunc);
    for (const auto& [name, print] : manifest) out << name << ' ' << print << '\n';
    if (!out) throw platform::Error("Cannot write the manifest " + file.string() + ".");
}

// Writes one file unless the copy on disk is the same or is not this generator's.
void ship(const fs::path& folder, const ShippedFile& shipped, const Manifest& previous, Manifest& written) {
    const fs::path target = folder / shipped.file_name;
    fs::path fresh = target;
    fresh += ".new";
    platform::matfile::save(fresh, shipped.variables);
    const std::string made = file_contents(fresh).value_or("");
    const std::optional<std::string> on_disk = file_contents(target);
    if (on_disk) {
        const auto known = previous.find(shipped.file_name);
        const bool ours = known != previous.end() && known->second == fingerprint(*on_disk);
        if (*on_disk == made || !ours) {
            fs::remove(fresh);
            if (*on_disk == made) written[shipped.file_name] = fingerprint(made);
            else platform::console_line("Kept " + target.string() + ": it was not written by this generator (delete it to get the synthetic file back).");
            return;
        }
    }
    fs::rename(fresh, target);
    written[shipped.file_name] = fingerprint(made);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        platform::console_line("usage: generate_shipped_data <output folder> <manifest file>");
        return 2;
    }
    try {
        const fs::path folder = argv[1], manifest_file = argv[2];
        fs::create_directories(folder);
        const Manifest previous = read_manifest(manifest_file);
        Manifest written;
        for (const auto& shipped : shipped_files()) ship(folder, shipped, previous, written);
        write_manifest(manifest_file, written);
    } catch (const std::exception& e) {
        platform::console_line(std::string("generate_shipped_data: ") + e.what());
        return 1;
    }
    return 0;
}
