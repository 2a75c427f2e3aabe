#include "records/import.hpp"

#include "platform/core/errors.hpp"
#include "platform/core/matfile.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace records {
namespace {

// Bigger text files are not records (a long record at 200 samples a second is a few MB).
constexpr std::uintmax_t largest_file = 256u << 20;
// Longest record after resampling: over 55 hours at 0.02 s.
constexpr double most_samples = 1e7;

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

std::string trimmed(std::string_view s) {
    auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos) return {};
    auto e = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(b, e - b + 1));
}

// A long token is cut in messages.
std::string shown(std::string_view token) {
    std::string t(token.substr(0, 40));
    if (token.size() > 40) t += "...";
    return t;
}

class Reader {
public:
    explicit Reader(std::filesystem::path file) : file_(std::move(file)) {}

    [[noreturn]] void fail(const std::string& what) const {
        throw ImportError(file_.filename().string() + ": " + what);
    }
    [[noreturn]] void fail_at(std::size_t line, const std::string& what) const {
        fail("line " + std::to_string(line) + ": " + what);
    }

    // Text lines of the file, without their line ends.
    std::vector<std::string> lines() const {
        std::error_code ec;
        auto status = std::filesystem::status(file_, ec);
        if (ec || !std::filesystem::exists(status)) fail("no such file");
        if (!std::filesystem::is_regular_file(status)) fail("not a regular file");
        if (std::filesystem::file_size(file_, ec) > largest_file) fail("larger than 256 MB; not a record");
        std::ifstream in(file_, std::ios::binary);
        if (!in) fail("cannot be opened");
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.find('\0') != std::string::npos) fail_at(out.size() + 1, "binary data, not text");
            out.push_back(std::move(line));
        }
        return out;
    }

    // The finite number a token spells; `decimal_comma` reads "0,25" as 0.25.
    double number(std::size_t line, std::string token, bool decimal_comma = false) const {
        if (decimal_comma) std::replace(token.begin(), token.end(), ',', '.');
        // Fortran exponents ("0.63D-02") appear in old strong-motion files.
        for (char& c : token)
            if (c == 'D' || c == 'd') c = 'e';
        const char* begin = token.c_str();
        char* end = nullptr;
        errno = 0;
        double v = std::strtod(begin, &end);
        if (token.empty() || end != begin + token.size()) fail_at(line, "\"" + shown(token) + "\" is not a number");
        if (!std::isfinite(v) || errno == ERANGE) fail_at(line, "\"" + shown(token) + "\" is not a finite number");
        return v;
    }

private:
    std::filesystem::path file_;
};

std::vector<std::string> split_blanks(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string t; in >> t;) out.push_back(t);
    return out;
}

// The unit a text names ("UNITS OF G", "cm/s/s", "acc (m/s^2)", "gal").
std::optional<Unit> unit_in_text(const std::string& text) {
    std::string t = lower(text);
    t.erase(std::remove(t.begin(), t.end(), ' '), t.end());
    if (t.find("cm/s") != std::string::npos || t.find("gal") != std::string::npos) return Unit::gal;
    if (t.find("m/s") != std::string::npos) return Unit::metres_per_second_squared;
    if (t.find("unitsofg") != std::string::npos || t.find("(g)") != std::string::npos ||
        t.find("[g]") != std::string::npos)
        return Unit::g;
    return std::nullopt;
}

// The unit of the values: the file's and the user's must agree; one of them must say it.
Unit settle_unit(const Reader& r, std::optional<Unit> in_file, std::optional<Unit> given, std::size_t line) {
    if (in_file && given && *in_file != *given)
        r.fail_at(line, "the file gives its values in " + unit_text(*in_file) + ", not in " + unit_text(*given));
    if (in_file) return *in_file;
    if (given) return *given;
    r.fail("the file does not state the unit of its values: give --unit g, m/s2 or gal");
}

bool looks_like_at2(const std::vector<std::string>& lines) {
    if (lines.size() < 4) return false;
    std::string fourth = lower(lines[3]);
    return fourth.find("npts") != std::string::npos && fourth.find("dt") != std::string::npos;
}

ImportedRecord read_at2(const Reader& r, const std::vector<std::string>& lines, const ImportOptions& options) {
    ImportedRecord out;
    out.format = "AT2";
    out.description = trimmed(lines[1]);
    out.unit = settle_unit(r, unit_in_text(lines[2]), options.unit, 3);
    // "NPTS=  4000, DT=   .0100 SEC" or "4000 0.0100 NPTS, DT".
    std::string fourth = lines[3];
    std::vector<double> numbers;
    std::string spaced;
    for (char c : fourth) spaced += (c == '=' || c == ',') ? ' ' : c;
    for (const auto& t : split_blanks(spaced)) {
        char* end = nullptr;
        double v = std::strtod(t.c_str(), &end);
        if (end == t.c_str() + t.size()) numbers.push_back(v);
    }
    if (numbers.size() < 2) r.fail_at(4, "no number of points and time step (NPTS= ..., DT= ...)");
    double npts = numbers[0], dt = numbers[1];
    if (!(npts >= 1) || npts != std::floor(npts) || npts > most_samples)
        r.fail_at(4, "the number of points " + shown(std::to_string(npts)) + " is not a whole number from 1 up");
    if (!(dt > 0) || !std::isfinite(dt)) r.fail_at(4, "the time step must be positive");
    if (options.time_step && std::abs(*options.time_step - dt) > 1e-9 * dt)
        r.fail_at(4, "the file's time step is " + shown(std::to_string(dt)) + " s, not the one given");
    const auto count = static_cast<arma::uword>(npts);
    arma::vec values(count);
    arma::uword n = 0;
    for (std::size_t i = 4; i < lines.size(); ++i) {
        for (const auto& t : split_blanks(lines[i])) {
            if (n == count)
                r.fail_at(i + 1, "more values than the " + std::to_string(count) + " points that line 4 announces");
            values(n++) = r.number(i + 1, t);
        }
    }
    if (n < count)
        r.fail_at(lines.size(), "the file ends after " + std::to_string(n) + " of the " + std::to_string(count) +
                                    " points that line 4 announces");
    out.file_time_step = dt;
    out.file_points = count;
    out.acceleration = values * si_factor(out.unit);
    return out;
}

// Columns of text or CSV. Lines that hold no number before the first row of numbers are
// header lines (their text may state the unit); blank lines are skipped.
ImportedRecord read_columns(const Reader& r, const std::vector<std::string>& lines, const ImportOptions& options) {
    std::vector<std::size_t> line_of;
    std::vector<std::vector<double>> rows;
    std::string header;
    std::optional<std::size_t> columns;
    bool decimal_comma = false;
    char separator = ' ';
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string line = trimmed(lines[i]);
        if (line.empty()) continue;
        if (!columns) {
            // The separator and the decimal mark, from the first line that starts like a number.
            char c0 = line[0];
            bool numeric = std::isdigit(static_cast<unsigned char>(c0)) || c0 == '-' || c0 == '+' || c0 == '.';
            if (!numeric) {
                if (!rows.empty()) break;
                header += line + " ";
                continue;
            }
            separator = line.find(';') != std::string::npos ? ';' : line.find('\t') != std::string::npos ? '\t'
                        : line.find(',') != std::string::npos                                       ? ','
                                                                                                      : ' ';
            decimal_comma = separator == ';' && line.find(',') != std::string::npos;
        }
        std::string spaced = line;
        if (separator != ' ') std::replace(spaced.begin(), spaced.end(), separator, ' ');
        std::vector<std::string> fields = split_blanks(spaced);
        if (!columns) {
            columns = fields.size();
            if (*columns > 2)
                r.fail_at(i + 1, std::to_string(*columns) + " values; expected time and acceleration, or acceleration alone");
        }
        if (fields.size() != *columns)
            r.fail_at(i + 1, std::to_string(fields.size()) + (fields.size() == 1 ? " value" : " values") +
                                 " where the rows above have " + std::to_string(*columns));
        std::vector<double> row;
        for (const auto& f : fields) row.push_back(r.number(i + 1, f, decimal_comma));
        rows.push_back(std::move(row));
        line_of.push_back(i + 1);
        if (double(rows.size()) > most_samples) r.fail_at(i + 1, "more than 10 million samples; not a record");
    }
    if (rows.empty()) r.fail("no samples: no line holds numbers");

    ImportedRecord out;
    arma::vec values(rows.size());
    if (*columns == 1) {
        out.format = "one-column text";
        if (!options.time_step) r.fail("one column of values: give the time step with --dt");
        out.file_time_step = *options.time_step;
        for (std::size_t k = 0; k < rows.size(); ++k) values(k) = rows[k][0];
    } else {
        out.format = "two-column text";
        if (rows.size() < 2) r.fail_at(line_of[0], "one sample gives no time step");
        double step = rows[1][0] - rows[0][0];
        if (!(step > 0)) r.fail_at(line_of[1], "the time does not increase");
        if (std::abs(rows[0][0]) > 1e-6 * step + 1e-12 && rows[0][0] < 0)
            r.fail_at(line_of[0], "the record starts before time 0");
        for (std::size_t k = 1; k < rows.size(); ++k) {
            double here = rows[k][0] - rows[k - 1][0];
            if (!(here > 0)) r.fail_at(line_of[k], "the time does not increase");
            // Times printed to a few digits wander a little; a different step is another record.
            if (std::abs(here - step) > 1e-3 * step + 1e-9)
                r.fail_at(line_of[k], "the time step changes from " + shown(std::to_string(step)) + " s");
        }
        // The step from the whole span, which printed times round least.
        step = (rows.back()[0] - rows.front()[0]) / double(rows.size() - 1);
        if (options.time_step && std::abs(*options.time_step - step) > 1e-3 * step)
            r.fail_at(line_of[1], "the file's time step is " + shown(std::to_string(step)) + " s, not the one given");
        out.file_time_step = step;
        for (std::size_t k = 0; k < rows.size(); ++k) values(k) = rows[k][1];
    }
    out.unit = settle_unit(r, unit_in_text(header), options.unit, 1);
    out.file_points = values.n_elem;
    out.acceleration = values * si_factor(out.unit);
    return out;
}

// Binary: a level-5 or version-7.3 header ("IM"/"MI" at byte 126) or NUL bytes at the start
// (version 4). Anything else is read as text.
bool is_mat_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    char head[128] = {};
    in.read(head, sizeof head);
    const auto n = static_cast<std::size_t>(in.gcount());
    if (n == 128 && ((head[126] == 'I' && head[127] == 'M') || (head[126] == 'M' && head[127] == 'I'))) return true;
    return std::find(head, head + n, '\0') != head + n;
}

ImportedRecord read_mat(const Reader& r, const std::filesystem::path& file, const ImportOptions& options) {
    platform::matfile::Variables vars;
    try {
        vars = platform::matfile::load_struct(file);
    } catch (const platform::Error& e) {
        r.fail(e.what());
    }
    const std::string stem = file.stem().string();
    const platform::Value* value = vars.find(stem);
    if (!value && vars.items.size() == 1) value = &vars.items.front().second;
    if (!value) r.fail("no variable named \"" + stem + "\" and more than one variable");
    const auto* m = std::get_if<arma::mat>(value);
    if (!m || m->n_cols < 2 || m->n_rows < 2) r.fail("the record is not a matrix of time and acceleration columns");
    ImportedRecord out;
    out.format = "MAT-file";
    out.unit = options.unit.value_or(Unit::metres_per_second_squared);
    for (arma::uword k = 0; k < m->n_rows; ++k)
        if (!std::isfinite((*m)(k, 0)) || !std::isfinite((*m)(k, 1)))
            r.fail("row " + std::to_string(k + 1) + " holds a value that is not a finite number");
    double step = ((*m)(m->n_rows - 1, 0) - (*m)(0, 0)) / double(m->n_rows - 1);
    for (arma::uword k = 1; k < m->n_rows; ++k) {
        double here = (*m)(k, 0) - (*m)(k - 1, 0);
        if (!(here > 0) || std::abs(here - step) > 1e-3 * step + 1e-9)
            r.fail("row " + std::to_string(k + 1) + ": the times are not evenly spaced and increasing");
    }
    out.file_time_step = step;
    out.file_points = m->n_rows;
    out.acceleration = arma::vec(m->col(1)) * si_factor(out.unit);
    return out;
}

double sinc(double x) { return x == 0 ? 1 : std::sin(M_PI * x) / (M_PI * x); }

}  // namespace

std::optional<Unit> unit_named(std::string_view name) {
    std::string n = lower(name);
    if (n == "g") return Unit::g;
    if (n == "m/s2" || n == "m/s^2" || n == "m/s/s" || n == "m/s\xc2\xb2" || n == "mps2") return Unit::metres_per_second_squared;
    if (n == "gal" || n == "cm/s2" || n == "cm/s^2" || n == "cm/s/s" || n == "cm/s\xc2\xb2") return Unit::gal;
    return std::nullopt;
}

std::string unit_text(Unit unit) {
    switch (unit) {
        case Unit::g: return "g";
        case Unit::gal: return "gal (cm/s²)";
        default: return "m/s²";
    }
}

double si_factor(Unit unit) {
    switch (unit) {
        case Unit::g: return standard_gravity;
        case Unit::gal: return 0.01;
        default: return 1;
    }
}

arma::mat ImportedRecord::catalogue_matrix() const {
    arma::mat out(acceleration.n_elem, 2);
    for (arma::uword k = 0; k < acceleration.n_elem; ++k) out(k, 0) = catalogue_step * double(k);
    out.col(1) = acceleration;
    return out;
}

arma::vec resample(const arma::vec& x, double step_in, double step_out) {
    if (x.is_empty()) return x;
    if (std::abs(step_in - step_out) <= 1e-9 * step_out) return x;
    const double duration = step_in * double(x.n_elem - 1);
    const auto count = static_cast<arma::uword>(std::floor(duration / step_out * (1 + 1e-12))) + 1;
    // Below the lower of the two Nyquist frequencies, with a margin when the step grows.
    const double cutoff = step_in < step_out ? 0.45 / step_out : 0.5 / step_in;  // Hz
    const double half_width = 8 / (2 * cutoff);  // s: eight lobes of the kernel each side
    const double gain = 2 * cutoff * step_in;
    arma::vec y(count);
    const auto last = static_cast<long long>(x.n_elem) - 1;
    for (arma::uword j = 0; j < count; ++j) {
        const double t = step_out * double(j);
        long long first = std::max<long long>(0, static_cast<long long>(std::ceil((t - half_width) / step_in)));
        long long stop = std::min<long long>(last, static_cast<long long>(std::floor((t + half_width) / step_in)));
        // The record is at rest before it starts and after it ends; the kernel's weights are
        // summed over its whole width, so that it passes a steady value unchanged.
        const auto reach = static_cast<long long>(std::ceil(half_width / step_in)) + 1;
        const auto centre = static_cast<long long>(std::floor(t / step_in));
        double sum = 0, weight = 0;
        for (long long k = centre - reach; k <= centre + reach; ++k) {
            const double tau = t - step_in * double(k);
            if (std::abs(tau) >= half_width) continue;
            const double h = gain * sinc(2 * cutoff * tau) * sinc(tau / half_width);  // Lanczos window
            weight += h;
            if (k >= first && k <= stop) sum += h * x(static_cast<arma::uword>(k));
        }
        y(j) = sum / weight;
    }
    return y;
}

ImportedRecord read_record_file(const std::filesystem::path& file, const ImportOptions& options) {
    Reader r(file);
    if (options.time_step && !(*options.time_step > 0 && std::isfinite(*options.time_step)))
        r.fail("the time step given must be a positive number of seconds");
    std::error_code ec;
    ImportedRecord out;
    if (std::filesystem::is_regular_file(file, ec) && is_mat_file(file)) {
        out = read_mat(r, file, options);
    } else {
        std::vector<std::string> lines = r.lines();
        out = looks_like_at2(lines) ? read_at2(r, lines, options) : read_columns(r, lines, options);
    }
    out.file_peak = arma::abs(out.acceleration).max();
    return out;
}

ImportedRecord import_record(const std::filesystem::path& file, const ImportOptions& options) {
    ImportedRecord out = read_record_file(file, options);
    if (out.file_time_step * double(out.file_points) / catalogue_step > most_samples)
        Reader(file).fail("longer than 10 million samples at 0.02 s; not a record");
    out.acceleration = resample(out.acceleration, out.file_time_step, catalogue_step);
    return out;
}

}  // namespace records
