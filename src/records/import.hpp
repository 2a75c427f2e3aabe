#pragma once
// Earthquake records in the formats strong-motion databases hand out, turned into the
// catalogue's layout: ground acceleration in m/s² every 0.02 s.
//
//   - an AT2 text file: four header lines (the second names the event and component, the
//     third the unit, the fourth the number of points and the time step), then the values,
//     any number per line;
//   - time and acceleration in two columns of text or CSV (blanks, tabs, commas or semicolons
//     between them, a decimal comma with semicolons, header lines allowed);
//   - acceleration in one column of text, the time step given by the user;
//   - a MAT-file holding a matrix in the catalogue layout (time in s, acceleration in m/s²).
#include <armadillo>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace records {

inline constexpr double catalogue_step = 0.02;  // s
inline constexpr double standard_gravity = 9.80665;  // m/s² per g

enum class Unit { g, metres_per_second_squared, gal };

// "g", "m/s2", "m/s^2", "m/s²", "gal", "cm/s2", ... (any case); nullopt for anything else.
std::optional<Unit> unit_named(std::string_view name);
std::string unit_text(Unit unit);
// Metres per second squared in one unit.
double si_factor(Unit unit);

// What the user states beside the file: the unit and the time step (needed for one column).
struct ImportOptions {
    std::optional<Unit> unit;
    std::optional<double> time_step;
};

struct ImportedRecord {
    std::string format;             // "AT2", "two-column text", "one-column text", "MAT-file"
    std::string description;        // the event and component, when the file names them
    Unit unit = Unit::metres_per_second_squared;  // of the file's values
    double file_time_step = 0;      // s
    arma::uword file_points = 0;
    double file_peak = 0;           // largest |acceleration| of the file, m/s²
    arma::vec acceleration;         // m/s², every catalogue_step from 0 (every file_time_step from read_record_file)
    double peak() const { return acceleration.is_empty() ? 0 : arma::abs(acceleration).max(); }
    double duration() const { return acceleration.n_elem < 2 ? 0 : (acceleration.n_elem - 1) * catalogue_step; }
    // [time acceleration], one row per 0.02 s: the matrix a catalogue record file holds.
    arma::mat catalogue_matrix() const;
};

// A file that cannot be read as a record; the message names the file and, where it can, the
// line.
class ImportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads a record file in any of the formats above (told apart by content, not by name) as it
// stands: `acceleration` holds the file's samples in m/s², every `file_time_step` seconds.
// Throws ImportError.
ImportedRecord read_record_file(const std::filesystem::path& file, const ImportOptions& options = {});

// Reads a record file as read_record_file does and resamples it to the catalogue step.
// Throws ImportError.
ImportedRecord import_record(const std::filesystem::path& file, const ImportOptions& options = {});

// Resamples samples taken every `step_in` seconds to every `step_out` seconds over the same
// duration: a windowed-sinc interpolation, low-passed below the new Nyquist frequency when the
// step grows, so that nothing above it folds back into the record.
arma::vec resample(const arma::vec& samples, double step_in, double step_out);

}  // namespace records
