#include "records/import.hpp"

#include "platform/core/files.hpp"

#include "platform/core/errors.hpp"
#include "platform/core/matfile.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <vector>

namespace records {
namespace {

// Bigger text files are not records (a long record at 200 samples a second is a few MB).
constexpr std::uintmax_t largest_file = 256u << 20;

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

// Blanks of a line: those of the C locale, vertical tab and form feed among them.
constexpr const char* blanks = " \t\r\n\v\f";

std::string trimmed(std::string_view s) {
    auto b = s.find_first_not_of(blanks);
    if (b == std::string_view::npos) return {};
    auto e = s.find_last_not_of(blanks);
    return std::string(s.substr(b, e - b + 1));
}

// A long token is cut in messages.
std::string shown(std::string_view token) {
    std::string t(token.substr(0, 40));
    if (token.size() > 40) t += "...";
    return t;
}

std::string general(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

// The text of a file as lines, split at LF, CRLF or CR alone.
struct Lines {
    std::vector<std::string> lines;
    bool ends_with_line_end = true;  // false when the last line runs to the end of the file
};

class Reader {
public:
    explicit Reader(std::filesystem::path file) : file_(std::move(file)) {}

    [[noreturn]] void fail(const std::string& what) const {
        throw ImportError(file_.filename().string(), what);
    }
    [[noreturn]] void fail_at(std::size_t line, const std::string& what) const {
        fail("line " + std::to_string(line) + ": " + what);
    }

    Lines lines() const {
        // Opened without waiting: a FIFO or a device given as a record is refused, not read.
        platform::FileBytes content;
        try {
            content = platform::read_regular_file(file_, largest_file, largest_file);
        } catch (const platform::Error& e) {
            fail(e.what());
        }
        if (content.size > largest_file) fail("larger than 256 MB; not a record");
        const std::string text = std::move(content.bytes);
        Lines out;
        std::size_t begin = 0;
        while (begin < text.size()) {
            std::size_t end = begin;
            bool binary = false;
            for (; end < text.size() && text[end] != '\n' && text[end] != '\r'; ++end) binary = binary || text[end] == '\0';
            if (binary) fail_at(out.lines.size() + 1, "binary data, not text");
            if (end == text.size()) end = std::string::npos;
            const std::size_t stop = end == std::string::npos ? text.size() : end;
            std::string line = text.substr(begin, stop - begin);
            // A mark at the head of a line (the file's, or that of a file pasted in) is no text.
            if (line.compare(0, byte_order_mark.size(), byte_order_mark) == 0) line.erase(0, byte_order_mark.size());
            out.lines.push_back(std::move(line));
            if (end == std::string::npos) {
                out.ends_with_line_end = false;
                break;
            }
            begin = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
        }
        return out;
    }

    // The finite number a token spells; `decimal_comma` reads "0,25" as 0.25. Values too small
    // for a normal double (denormals, or below them: zero) are read as such.
    double number(std::size_t line, std::string_view token, bool decimal_comma = false) const {
        // The common case, a plain decimal number (a leading "+" skipped), without a copy;
        // anything else (a decimal comma, a Fortran exponent "0.63D-02", a value out of range)
        // the careful way.
        const char* first = token.data() + (!token.empty() && token[0] == '+' ? 1 : 0);
        const char* last = token.data() + token.size();
        double v = 0;
        if (!decimal_comma && first != last && !(first != token.data() && (*first == '-' || *first == '+'))) {
            const auto [end, error] = std::from_chars(first, last, v);
            if (error == std::errc() && end == last && std::isfinite(v)) return v;
        }
        std::string text(token);
        if (decimal_comma) std::replace(text.begin(), text.end(), ',', '.');
        for (char& c : text)
            if (c == 'D' || c == 'd') c = 'e';
        const char* begin = text.c_str();
        char* end = nullptr;
        errno = 0;
        v = std::strtod(begin, &end);
        if (text.empty() || end != begin + text.size()) fail_at(line, "\"" + shown(token) + "\" is not a number");
        if (!std::isfinite(v) || (errno == ERANGE && std::abs(v) >= 1))
            fail_at(line, "\"" + shown(token) + "\" is not a finite number");
        return v;
    }

    // A value in the file's unit, in m/s², refused where it is too large for a record.
    double acceleration(std::size_t line, double value, Unit unit, const char* where = "line") const {
        const double si = value * si_factor(unit);
        if (!(std::abs(si) <= largest_acceleration))
            fail(std::string(where) + " " + std::to_string(line) + ": " + general(value) + " " + unit_text(unit) +
                 " is beyond " + general(largest_acceleration) +
                 " m/s² in magnitude; no record holds that, and the results would not be finite numbers");
        return si;
    }

    void check_step(std::size_t line, double step) const {
        if (std::string fault = time_step_fault(step); !fault.empty()) {
            if (line) fail_at(line, fault);
            fail(fault);
        }
    }

private:
    std::filesystem::path file_;
};

bool is_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The words of a line between blanks, as views into it.
std::vector<std::string_view> split_blanks(std::string_view line) {
    std::vector<std::string_view> out;
    const char* p = line.data();
    const char* const end = p + line.size();
    while (p != end) {
        while (p != end && is_blank(*p)) ++p;
        const char* word = p;
        while (p != end && !is_blank(*p)) ++p;
        if (p != word) out.emplace_back(word, static_cast<std::size_t>(p - word));
    }
    return out;
}

// Words of a header that name a unit of acceleration, each standing on its own: the header is
// cut at blanks and at the brackets and marks that set a unit apart ("acc (g)", "a[gal]",
// "units: cm/s/s"). Known words give their unit; a word shaped like a unit of acceleration
// ("ft/s2", "in/sec/sec") that is not known here is listed as unknown.
struct UnitWords {
    std::vector<std::pair<std::string, Unit>> known;
    std::vector<std::string> unknown;
};

UnitWords unit_words(const std::string& text) {
    static const std::regex acceleration_shape(R"([a-z\xb5]+/(s|sec)(2|\^2|\*\*2|/s|/sec|\xc2\xb2))");
    std::string spaced = lower(text);
    for (char& c : spaced)
        if (std::strchr("()[]{}<>,;:=\"'", c)) c = ' ';
    UnitWords words;
    for (const std::string_view view : split_blanks(spaced)) {
        const std::string word(view);
        if (auto unit = unit_named(word)) {
            words.known.emplace_back(word, *unit);
        } else if (std::regex_match(word, acceleration_shape)) {
            words.unknown.push_back(word);
        }
    }
    return words;
}

std::string quoted_list(const std::vector<std::string>& words) {
    std::string out;
    for (const auto& w : words) out += (out.empty() ? "\"" : ", \"") + shown(w) + "\"";
    return out;
}

// The unit of the values: from the file's header or the user's option. A header naming one
// known unit must agree with the option; a header naming two different units, or an unknown
// one, is settled by the option alone.
Unit settle_unit(const Reader& r, const std::string& header, const ImportOptions& options, std::size_t line) {
    const std::optional<Unit> given = options.unit;
    const std::string units = options.unit_option + "g, m/s2, cm/s2 (gal) or mm/s2";
    const UnitWords words = unit_words(header);
    std::vector<std::string> seen;
    std::optional<Unit> in_file;
    bool contradictory = false;
    for (const auto& [word, unit] : words.known) {
        seen.push_back(word);
        if (in_file && *in_file != unit) contradictory = true;
        in_file = unit;
    }
    if (!words.unknown.empty() || contradictory) {
        if (given) return *given;
        seen.insert(seen.end(), words.unknown.begin(), words.unknown.end());
        r.fail_at(line, std::string(words.unknown.empty() ? "the header names more than one unit"
                                                          : "the header names a unit not known here") +
                            " (" + quoted_list(seen) + "): give the unit with " + units);
    }
    if (in_file && given && *in_file != *given)
        r.fail_at(line, "the file gives its values in " + unit_text(*in_file) + ", not in " + unit_text(*given));
    if (in_file) return *in_file;
    if (given) return *given;
    r.fail("the file does not state the unit of its values: give " + units);
}

bool looks_like_at2(const std::vector<std::string>& lines) {
    if (lines.size() < 4) return false;
    std::string fourth = lower(lines[3]);
    return fourth.find("npts") != std::string::npos && fourth.find("dt") != std::string::npos;
}

// Digits and marks of a value without its sign: fixed-width formats give every value the same.
std::size_t unsigned_width(std::string_view token) {
    return token.size() - (!token.empty() && (token[0] == '-' || token[0] == '+') ? 1 : 0);
}

ImportedRecord read_at2(const Reader& r, const Lines& text, const ImportOptions& options) {
    const std::vector<std::string>& lines = text.lines;
    ImportedRecord out;
    out.format = "AT2";
    out.description = trimmed(lines[1]);
    out.unit = settle_unit(r, lines[2], options, 3);
    // "NPTS=  4000, DT=   .0100 SEC" or "4000 0.0100 NPTS, DT".
    std::string fourth = lines[3];
    std::vector<double> numbers;
    std::string spaced;
    for (char c : fourth) spaced += (c == '=' || c == ',') ? ' ' : c;
    for (const auto view : split_blanks(spaced)) {
        const std::string t(view);
        char* end = nullptr;
        double v = std::strtod(t.c_str(), &end);
        if (end == t.c_str() + t.size()) numbers.push_back(v);
    }
    if (numbers.size() < 2) r.fail_at(4, "no number of points and time step (NPTS= ..., DT= ...)");
    double npts = numbers[0], dt = numbers[1];
    if (!(npts >= 1) || npts != std::floor(npts) || npts > most_samples)
        r.fail_at(4, "the number of points " + shown(general(npts)) + " is not a whole number from 1 to 10 million");
    if (!(dt > 0) || !std::isfinite(dt)) r.fail_at(4, "the time step must be positive");
    r.check_step(4, dt);
    if (options.time_step && std::abs(*options.time_step - dt) > 1e-9 * dt)
        r.fail_at(4, "the file's time step is " + shown(std::to_string(dt)) + " s, not the one given");
    const auto count = static_cast<arma::uword>(npts);
    // Room for what the file can hold, not for what its header claims.
    std::size_t bytes = 0;
    for (std::size_t i = 4; i < lines.size(); ++i) bytes += lines[i].size() + 1;
    std::vector<double> values;
    values.reserve(std::min<std::size_t>(count, bytes / 2 + 1));
    arma::uword n = 0;
    // How many values have each width, to tell a value cut at the end of the file.
    std::map<std::size_t, arma::uword> widths;
    std::string_view last;
    std::size_t last_line = 4;
    for (std::size_t i = 4; i < lines.size(); ++i) {
        for (const auto& t : split_blanks(lines[i])) {
            if (n == count)
                r.fail_at(i + 1, "more values than the " + std::to_string(count) + " points that line 4 announces");
            values.push_back(r.acceleration(i + 1, r.number(i + 1, t), out.unit));
            ++n;
            if (!last.empty()) ++widths[unsigned_width(last)];
            last = t;
            last_line = i + 1;
        }
    }
    if (n < count)
        r.fail_at(lines.size(), "the file ends after " + std::to_string(n) + " of the " + std::to_string(count) +
                                    " points that line 4 announces");
    // A file that stops inside its last line may have lost the end of its last value; where
    // the values before it are written to one width (nine in ten of them, or all of a short
    // record), a shorter last one shows the cut.
    if (!text.ends_with_line_end && count >= 2) {
        const auto common = std::max_element(widths.begin(), widths.end(),
                                             [](const auto& a, const auto& b) { return a.second < b.second; });
        const arma::uword before = count - 1;
        const bool one_width = before < 10 ? common->second == before : 10 * common->second >= 9 * before;
        if (one_width && unsigned_width(last) < common->first)
            r.fail_at(last_line, "the file ends inside the value \"" + shown(last) + "\"; it was cut short");
    }
    out.file_time_step = dt;
    out.file_points = count;
    out.acceleration = arma::vec(values);
    return out;
}

bool starts_like_a_number(const std::string& line) {
    const char c0 = line[0];
    return std::isdigit(static_cast<unsigned char>(c0)) || c0 == '-' || c0 == '+' || c0 == '.';
}

// Columns of text or CSV. Lines that hold no number before the first row of numbers are
// header lines (their text may state the unit); blank lines are skipped; from the first row on,
// every other line is a row.
ImportedRecord read_columns(const Reader& r, const Lines& text, const ImportOptions& options) {
    const std::vector<std::string>& lines = text.lines;
    std::string header;
    std::size_t first_row = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string line = trimmed(lines[i]);
        if (line.empty()) continue;
        if (starts_like_a_number(line)) {
            first_row = i;
            break;
        }
        header += line + " ";
    }
    if (first_row == lines.size()) r.fail("no samples: no line holds numbers");

    // The separator from the first row; a decimal comma when a semicolon file has commas in
    // any of its rows (its first may hold whole numbers only).
    const std::string& first = lines[first_row];
    const char separator = first.find(';') != std::string::npos    ? ';'
                           : first.find('\t') != std::string::npos ? '\t'
                           : first.find(',') != std::string::npos  ? ','
                                                                   : ' ';
    bool decimal_comma = false;
    if (separator == ';')
        for (std::size_t i = first_row; i < lines.size() && !decimal_comma; ++i)
            decimal_comma = lines[i].find(',') != std::string::npos;

    ImportedRecord out;
    std::vector<std::size_t> line_of;
    std::vector<double> times, values;
    std::optional<std::size_t> columns;
    for (std::size_t i = first_row; i < lines.size(); ++i) {
        std::string spaced = trimmed(lines[i]);
        if (spaced.empty()) continue;
        if (separator != ' ') std::replace(spaced.begin(), spaced.end(), separator, ' ');
        const std::vector<std::string_view> fields = split_blanks(spaced);
        if (!columns) {
            columns = fields.size();
            if (*columns > 2)
                r.fail_at(i + 1, std::to_string(*columns) + " values; expected time and acceleration, or acceleration alone");
        }
        if (fields.size() != *columns)
            r.fail_at(i + 1, std::to_string(fields.size()) + (fields.size() == 1 ? " value" : " values") +
                                 " where the rows above have " + std::to_string(*columns));
        if (*columns == 2) times.push_back(r.number(i + 1, fields[0], decimal_comma));
        values.push_back(r.number(i + 1, fields.back(), decimal_comma));
        line_of.push_back(i + 1);
        if (double(values.size()) > most_samples) r.fail_at(i + 1, "more than 10 million samples; not a record");
    }

    out.unit = settle_unit(r, header, options, first_row + 1);
    for (std::size_t k = 0; k < values.size(); ++k) values[k] = r.acceleration(line_of[k], values[k], out.unit);

    if (*columns == 1) {
        out.format = "one-column text";
        if (!options.time_step) r.fail("one column of values: give the time step with " + options.time_step_option);
        out.file_time_step = *options.time_step;
    } else {
        out.format = "two-column text";
        if (values.size() < 2) r.fail_at(line_of[0], "one sample gives no time step");
        double step = times[1] - times[0];
        if (!(step > 0)) r.fail_at(line_of[1], "the time does not increase");
        if (std::abs(times[0]) > 1e-6 * step + 1e-12 && times[0] < 0)
            r.fail_at(line_of[0], "the record starts before time 0");
        for (std::size_t k = 1; k < times.size(); ++k) {
            double here = times[k] - times[k - 1];
            if (!(here > 0)) r.fail_at(line_of[k], "the time does not increase");
            // Times printed to a few digits wander a little; a different step is another record.
            if (std::abs(here - step) > 1e-3 * step + 1e-9)
                r.fail_at(line_of[k], "the time step changes from " + shown(std::to_string(step)) + " s");
        }
        // The step from the whole span, which printed times round least.
        step = (times.back() - times.front()) / double(times.size() - 1);
        r.check_step(line_of[1], step);
        if (options.time_step && std::abs(*options.time_step - step) > 1e-3 * step)
            r.fail_at(line_of[1], "the file's time step is " + shown(std::to_string(step)) + " s, not the one given");
        out.file_time_step = step;
    }
    out.file_points = values.size();
    out.acceleration = arma::vec(values);
    return out;
}

// Binary: a level-5 or version-7.3 header ("IM"/"MI" at byte 126) or NUL bytes at the start
// (version 4). Anything else is read as text.
bool is_mat_file(const std::filesystem::path& file) {
    std::string head;
    try {
        head = platform::read_regular_file(file, 128).bytes;
    } catch (const platform::Error&) {
        return false;  // the text reader says why
    }
    if (head.size() == 128 && ((head[126] == 'I' && head[127] == 'M') || (head[126] == 'M' && head[127] == 'I'))) return true;
    return head.find('\0') != std::string::npos;
}

ImportedRecord read_mat(const Reader& r, const std::filesystem::path& file, const ImportOptions& options) {
    platform::matfile::Variables vars;
    try {
        vars = platform::matfile::load_struct(file);
    } catch (const platform::Error& e) {
        r.fail(e.what());
    }
    const std::string stem = file.stem().string();
    if (vars.items.empty()) r.fail("the MAT-file holds no variable; it may end after its header");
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
    const double step = ((*m)(m->n_rows - 1, 0) - (*m)(0, 0)) / double(m->n_rows - 1);
    for (arma::uword k = 1; k < m->n_rows; ++k) {
        double here = (*m)(k, 0) - (*m)(k - 1, 0);
        if (!(here > 0) || std::abs(here - step) > 1e-3 * step + 1e-9)
            r.fail("row " + std::to_string(k + 1) + ": the times are not evenly spaced and increasing");
    }
    r.check_step(0, step);
    if (options.time_step && std::abs(*options.time_step - step) > 1e-3 * step)
        r.fail("the file's time step is " + shown(std::to_string(step)) + " s, not the one given");
    arma::vec values(m->n_rows);
    for (arma::uword k = 0; k < m->n_rows; ++k)
        values(k) = r.acceleration(k + 1, (*m)(k, 1), out.unit, "row");
    out.file_time_step = step;
    out.file_points = m->n_rows;
    out.acceleration = std::move(values);
    return out;
}

double sinc(double x) { return x == 0 ? 1 : std::sin(M_PI * x) / (M_PI * x); }

}  // namespace

std::string time_step_fault(double step) {
    if (step >= smallest_time_step && step <= largest_time_step) return {};
    return "the time step " + general(step) + " s is outside " + general(smallest_time_step) + " s to " +
           general(largest_time_step) + " s; not a record's";
}

std::string length_fault(double samples, double step) {
    if (!(samples <= most_samples))
        return general(samples) + " samples are more than 10 million; not a record";
    const double at_catalogue_step = std::floor(step * (samples - 1) / catalogue_step) + 1;
    if (!(at_catalogue_step <= most_samples))
        return general(samples) + " samples every " + general(step) + " s make " + general(at_catalogue_step) +
               " at 0.02 s, more than 10 million; not a record";
    return {};
}

std::optional<Unit> unit_named(std::string_view name) {
    const std::string n = lower(name);
    if (n == "g") return Unit::g;
    if (n == "gal" || n == "gals") return Unit::gal;
    if (n == "mps2") return Unit::metres_per_second_squared;
    // A length per second squared, in the spellings records use.
    static const char* const per_second_squared[] = {"/s2",   "/s^2",   "/s**2",   "/s/s",    "/s\xc2\xb2",
                                                     "/sec2", "/sec^2", "/sec**2", "/sec/sec", "/sec\xc2\xb2"};
    static const std::pair<const char*, Unit> lengths[] = {
        {"m", Unit::metres_per_second_squared}, {"cm", Unit::gal}, {"mm", Unit::millimetres_per_second_squared}};
    for (const auto& [length, unit] : lengths)
        for (const char* tail : per_second_squared)
            if (n == std::string(length) + tail) return unit;
    return std::nullopt;
}

std::string unit_text(Unit unit) {
    switch (unit) {
        case Unit::g: return "g";
        case Unit::gal: return "gal (cm/s²)";
        case Unit::millimetres_per_second_squared: return "mm/s²";
        default: return "m/s²";
    }
}

double si_factor(Unit unit) {
    switch (unit) {
        case Unit::g: return standard_gravity;
        case Unit::gal: return 0.01;
        case Unit::millimetres_per_second_squared: return 0.001;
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
    for (double step : {step_in, step_out})
        if (std::string fault = time_step_fault(step); !fault.empty()) throw ImportError("resampling: " + fault);
    if (std::abs(step_in - step_out) <= 1e-9 * step_out) return x;
    const double duration = step_in * double(x.n_elem - 1);
    const double samples = std::floor(duration / step_out * (1 + 1e-12)) + 1;
    if (!(samples <= most_samples))
        throw ImportError("resampling: " + general(samples) + " samples are more than 10 million; not a record");
    const auto count = static_cast<arma::uword>(samples);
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
    if (options.time_step) {
        if (!(*options.time_step > 0 && std::isfinite(*options.time_step)))
            r.fail("the time step given must be a positive number of seconds");
        r.check_step(0, *options.time_step);
    }
    std::error_code ec;
    ImportedRecord out;
    if (std::filesystem::is_regular_file(file, ec) && is_mat_file(file)) {
        out = read_mat(r, file, options);
    } else {
        const Lines text = r.lines();
        out = looks_like_at2(text.lines) ? read_at2(r, text, options) : read_columns(r, text, options);
    }
    if (std::string fault = length_fault(double(out.file_points), out.file_time_step); !fault.empty()) r.fail(fault);
    out.file_peak = arma::abs(out.acceleration).max();
    return out;
}

ImportedRecord import_record(const std::filesystem::path& file, const ImportOptions& options) {
    ImportedRecord out = read_record_file(file, options);
    out.acceleration = resample(out.acceleration, out.file_time_step, catalogue_step);
    return out;
}

}  // namespace records
