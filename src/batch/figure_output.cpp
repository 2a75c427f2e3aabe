#include "batch/figure_output.hpp"

#include "batch/toolkit.hpp"
#include "platform/core/csv.hpp"

#include <array>
#include <cmath>
#include <cstring>
#include <string_view>
#include <sstream>

namespace batch {

using engine::FigureDescription;
using engine::Series;

namespace {

nlohmann::json ticks(const arma::rowvec& row) { return row.is_empty() ? nlohmann::json(nullptr) : json_numbers(row); }

// A text as the JSON writes it: quoted and escaped by the library's own serialiser; bytes that
// are not UTF-8 (a record file's name, a header in a message) become U+FFFD.
std::string quoted(const std::string& text) {
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The texts of one figure, quoted, in the order the writer needs them.
struct QuotedFigure {
    std::string name, title, xlabel, ylabel, xscale, yscale;
    std::vector<std::string> styles, labels;
};

// Characters gathered in a fixed buffer and handed to the stream a buffer at a time.
class JsonWriter {
public:
    explicit JsonWriter(std::ostream& out) : out_(out) {}
    ~JsonWriter() = default;
    JsonWriter(const JsonWriter&) = delete;
    JsonWriter& operator=(const JsonWriter&) = delete;

    void text(std::string_view s) {
        if (s.size() > room()) {
            flush();
            if (s.size() > buffer_.size()) {
                out_.write(s.data(), static_cast<std::streamsize>(s.size()));
                return;
            }
        }
        std::memcpy(buffer_.data() + used_, s.data(), s.size());
        used_ += s.size();
    }
    void character(char c) {
        if (room() == 0) flush();
        buffer_[used_++] = c;
    }
    // A number as the library's serialiser writes a double: null when not finite, otherwise
    // the library's shortest round-trip form.
    void number(double x) {
        if (room() < number_room) flush();
        char* at = buffer_.data() + used_;
        if (!std::isfinite(x)) {
            std::memcpy(at, "null", 4);
            used_ += 4;
            return;
        }
        used_ += static_cast<std::size_t>(nlohmann::detail::to_chars(at, at + number_room, x) - at);
    }
    void integer(int x) { text(std::to_string(x)); }
    void numbers(const arma::rowvec& row) {
        character('[');
        for (arma::uword i = 0; i < row.n_elem; ++i) {
            if (i > 0) character(',');
            number(row(i));
        }
        character(']');
    }
    void flush() {
        out_.write(buffer_.data(), static_cast<std::streamsize>(used_));
        used_ = 0;
    }

private:
    static constexpr std::size_t number_room = 64;  // the library formats a double in fewer
    std::size_t room() const { return buffer_.size() - used_; }
    std::ostream& out_;
    std::array<char, 1 << 16> buffer_{};
    std::size_t used_ = 0;
};

}  // namespace

bool write_run_json(std::ostream& out, const std::vector<std::string>& console,
                    const std::vector<engine::FigureDescription>& figures) {
    // Keys in the order the library's object keeps them (sorted).
    std::vector<std::string> lines;
    lines.reserve(console.size());
    for (const std::string& line : console) lines.push_back(quoted(line));
    std::vector<QuotedFigure> texts;
    texts.reserve(figures.size());
    for (const FigureDescription& f : figures) {
        QuotedFigure q{f.name ? quoted(*f.name) : "null", quoted(f.title),  quoted(f.xlabel),
                       quoted(f.ylabel),                   quoted(f.xscale), quoted(f.yscale), {}, {}};
        for (const Series& s : f.series) q.styles.push_back(quoted(s.style));
        if (f.legend)
            for (const std::string& label : f.legend->labels) q.labels.push_back(quoted(label));
        texts.push_back(std::move(q));
    }

    JsonWriter w(out);
    w.text("{\"console\":[");
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) w.character(',');
        w.text(lines[i]);
    }
    w.text("],\"figures\":[");
    const auto ticks = [&](const arma::rowvec& row) {
        if (row.is_empty()) w.text("null");
        else w.numbers(row);
    };
    for (std::size_t k = 0; k < figures.size(); ++k) {
        const FigureDescription& f = figures[k];
        const QuotedFigure& q = texts[k];
        w.text(k > 0 ? ",{\"legend\":" : "{\"legend\":");
        if (f.legend) {
            w.text("{\"labels\":[");
            for (std::size_t i = 0; i < q.labels.size(); ++i) {
                if (i > 0) w.character(',');
                w.text(q.labels[i]);
            }
            w.text("],\"location\":");
            w.integer(f.legend->location);
            w.character('}');
        } else {
            w.text("null");
        }
        w.text(",\"name\":");
        w.text(q.name);
        w.text(",\"number\":");
        w.integer(f.number);
        w.text(",\"series\":[");
        for (std::size_t i = 0; i < f.series.size(); ++i) {
            w.text(i > 0 ? ",{\"style\":" : "{\"style\":");
            w.text(q.styles[i]);
            w.text(",\"x\":");
            w.numbers(f.series[i].x);
            w.text(",\"y\":");
            w.numbers(f.series[i].y);
            w.character('}');
        }
        w.text("],\"title\":");
        w.text(q.title);
        w.text(",\"xlabel\":");
        w.text(q.xlabel);
        w.text(",\"xscale\":");
        w.text(q.xscale);
        w.text(",\"xtick\":");
        ticks(f.xtick);
        w.text(",\"ylabel\":");
        w.text(q.ylabel);
        w.text(",\"yscale\":");
        w.text(q.yscale);
        w.text(",\"ytick\":");
        ticks(f.ytick);
        w.character('}');
    }
    w.text("]}");
    w.flush();
    return static_cast<bool>(out);
}

nlohmann::json run_json(const std::vector<std::string>& console, const std::vector<engine::FigureDescription>& figures) {
    nlohmann::json out;
    out["console"] = console;
    nlohmann::json list = nlohmann::json::array();
    for (const FigureDescription& f : figures) {
        nlohmann::json j;
        j["number"] = f.number;
        j["name"] = f.name ? nlohmann::json(*f.name) : nlohmann::json(nullptr);
        j["title"] = f.title;
        j["xlabel"] = f.xlabel;
        j["ylabel"] = f.ylabel;
        j["xscale"] = f.xscale;
        j["yscale"] = f.yscale;
        j["xtick"] = ticks(f.xtick);
        j["ytick"] = ticks(f.ytick);
        nlohmann::json series = nlohmann::json::array();
        for (const Series& s : f.series) series.push_back({{"x", json_numbers(s.x)}, {"y", json_numbers(s.y)}, {"style", s.style}});
        j["series"] = series;
        j["legend"] = f.legend ? nlohmann::json{{"labels", f.legend->labels}, {"location", f.legend->location}}
                               : nlohmann::json(nullptr);
        list.push_back(j);
    }
    out["figures"] = list;
    return out;
}

void write_figures_csv(const std::filesystem::path& dir, const std::vector<engine::FigureDescription>& figures) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    for (const FigureDescription& f : figures) {
        // Each result figure is one axes whose lines are its series, labelled by its legend.
        std::string csv(platform::plotted_data_header);
        for (std::size_t s = 0; s < f.series.size(); ++s) {
            const std::string label = f.legend && s < f.legend->labels.size() ? f.legend->labels[s] : "";
            platform::append_plotted_line(csv, 1, static_cast<int>(s + 1), label, f.series[s].x, f.series[s].y);
        }
        platform::write_text_file(dir / ("figure_" + std::to_string(f.number) + ".csv"), csv);
    }
}

}  // namespace batch
