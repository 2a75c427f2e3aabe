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

// What a record may be, whatever its format or path: checked before anything is allocated.
// The time steps strong-motion instruments use lie well inside this range; outside it a step
// is a mistake (a unit of time, a lost exponent) and would make resampling run away.
inline constexpr double smallest_time_step = 1e-4;  // s
inline constexpr double largest_time_step = 1.0;    // s
// Most samples in a file and after resampling to the catalogue step: over 55 hours at 0.02 s.
inline constexpr double most_samples = 1e7;
// Largest acceleration magnitude a record may hold, in m/s²: far beyond any ground motion (a
// few tens of m/s²), far below where the programs' arithmetic would overflow.
inline constexpr double largest_acceleration = 1e10;

// Why a time step cannot be a record's ("the time step 1e-10 s is outside 0.0001 s to 1 s"),
// or empty.
std::string time_step_fault(double step);

// Why `samples` samples every `step` seconds cannot be a record, in the file or at the
// catalogue step after resampling; empty when they can.
std::string length_fault(double samples, double step);

enum class Unit { g, metres_per_second_squared, gal, millimetres_per_second_squared };

// "g", "m/s2", "m/s^2", "m/s²", "gal", "cm/s2", "mm/s2", "cm/sec/sec", ... (any case); nullopt
// for anything else.
std::optional<Unit> unit_named(std::string_view name);
std::string unit_text(Unit unit);
// Metres per second squared in one unit.
double si_factor(Unit unit);

// What the user states beside the file: the unit and the time step (needed for one column).
// `unit_option` and `time_step_option` are how the messages ask for them: the words of the
// program that reads the file.
struct ImportOptions {
    std::optional<Unit> unit;
    std::optional<double> time_step;
    std::string unit_option = "--unit ";
    std::string time_step_option = "--dt";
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
// line. `reason()` is the message without the file's name, for a caller that shows the name
// beside it.
class ImportError : public std::runtime_error {
public:
    explicit ImportError(const std::string& message) : std::runtime_error(message), reason_(message) {}
    ImportError(const std::string& file, const std::string& reason)
        : std::runtime_error(file + ": " + reason), reason_(reason) {}
    const std::string& reason() const { return reason_; }

private:
    std::string reason_;
};

// Reads a record file in any of the formats above (told apart by content, not by name) as it
// stands: `acceleration` holds the file's samples in m/s², every `file_time_step` seconds.
//
// Text is read line by line, whatever ends its lines (LF, CRLF or CR alone); a byte-order mark,
// vertical tabs and form feeds count as blanks. Lines before the first row of numbers are the
// header; from that row on every line is a row of samples or is refused by its number. The
// unit comes from a unit word standing on its own in the header (g, m/s2, cm/s2, gal, mm/s2,
// each in the usual spellings) or from ImportOptions::unit; a header naming two different
// units, or one not known here, needs the option. A semicolon file whose rows hold commas has
// decimal commas throughout.
//
// Throws ImportError naming the file and, where it can, the line (or row) and the value:
// malformed text, a step outside smallest_time_step..largest_time_step, more than most_samples
// samples, a value that is not a finite number or whose magnitude in m/s² exceeds
// largest_acceleration, an AT2 file cut inside its last value.
ImportedRecord read_record_file(const std::filesystem::path& file, const ImportOptions& options = {});

// Reads a record file as read_record_file does and resamples it to the catalogue step.
// Throws ImportError.
ImportedRecord import_record(const std::filesystem::path& file, const ImportOptions& options = {});

// Resamples samples taken every `step_in` seconds to every `step_out` seconds over the same
// duration: a windowed-sinc interpolation, low-passed below the new Nyquist frequency when the
// step grows, so that nothing above it folds back into the record. Throws ImportError when
// a step is outside the records' range or the result would exceed most_samples.
arma::vec resample(const arma::vec& samples, double step_in, double step_out);

}  // namespace records
