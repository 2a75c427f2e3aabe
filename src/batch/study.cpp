#include "batch/study.hpp"

#include "batch/figure_output.hpp"
#include "batch/toolkit.hpp"
#include "batch/zelk_batch.hpp"
#include "platform/core/console.hpp"
#include "platform/core/errors.hpp"
#include "platform/core/text.hpp"
#include "platform/core/blas_threads.hpp"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string_view>
#include <system_error>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <istream>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <thread>

namespace batch {
namespace {

using Json = nlohmann::ordered_json;

const char* const study_usage =
    "usage: zelk_batch [PARAMETER_FILE.mat] [name=value ...] --runs FILE|- [--jobs N] [--shard K/N] [--figures]";

struct Study {
    std::string runs;  // the file of runs, "-" for standard input
    unsigned jobs = 0;
    unsigned shard = 0, shards = 1;
    bool figures = false;
    std::vector<std::string> common;  // the words every run starts from: parameter file, name=value
};

// A whole number from `low` up, or nothing.
std::optional<unsigned> count_in(const std::string& text, unsigned low) {
    const auto value = platform::single_number(text);
    if (!value || *value != std::floor(*value) || *value < low || *value > 1e6) return std::nullopt;
    return static_cast<unsigned>(*value);
}

Study read_study(const std::vector<std::string>& words) {
    Study study;
    bool runs_given = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        const auto value = [&]() {
            if (i + 1 >= words.size()) throw platform::UsageError(w + " needs a value.");
            return words[++i];
        };
        if (w == "--runs") {
            study.runs = value();
            runs_given = true;
        } else if (w == "--jobs") {
            const std::string v = value();
            const auto n = count_in(v, 1);
            if (!n) throw platform::UsageError("--jobs " + platform::excerpt(v) + ": give a whole number from 1.");
            study.jobs = *n;
        } else if (w == "--shard") {
            const std::string v = value();
            const auto slash = v.find('/');
            const auto k = slash == std::string::npos ? std::nullopt : count_in(v.substr(0, slash), 0);
            const auto n = slash == std::string::npos ? std::nullopt : count_in(v.substr(slash + 1), 1);
            if (!k || !n || *k >= *n)
                throw platform::UsageError("--shard " + platform::excerpt(v) + ": give K/N with K from 0 to N-1.");
            study.shard = *k;
            study.shards = *n;
        } else if (w == "--figures") {
            study.figures = true;
        } else if (const auto option = w.substr(0, w.find('='));
                   option == "--csv" || option == "--png" || option == "--pdf" || option == "--svg") {
            throw platform::UsageError(option + " writes the files of one run; a study gives its figures with --figures.");
        } else {
            study.common.push_back(w);
        }
    }
    if (!runs_given || study.runs.empty()) throw platform::UsageError("--runs needs a file of runs, or - for standard input.");
    if (study.runs.find('\0') != std::string::npos) throw platform::UsageError("--runs: the file name holds a NUL character.");
    study.jobs = usable_threads(study.jobs);
    return study;
}

// Bounds on one line: its length, and how deeply its lists and objects nest (the JSON reader
// descends one call per level, so a deeper line is refused before it is read).
constexpr std::size_t longest_line = 64u << 20;  // bytes
constexpr int deepest_nesting = 64;

// The offset of the first byte that does not belong to well-formed UTF-8, if any.
std::optional<std::size_t> invalid_utf8_at(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 0;
        if (length == 0 || i + length > text.size()) return i;
        std::uint32_t code = length == 1 ? c : c & (0x7f >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xc0) != 0x80) return i;
            code = (code << 6) | (next & 0x3f);
        }
        const bool overlong = (length == 2 && code < 0x80) || (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
        if (overlong || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return i;
        i += length;
    }
    return std::nullopt;
}

// How deeply the lists and objects of a JSON text nest, counted outside its strings.
int nesting_depth(std::string_view text) {
    int depth = 0, deepest = 0;
    bool in_string = false, escaped = false;
    for (char c : text) {
        if (in_string) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

// A parameter's name as the command line spells it: a letter or "_", then letters, digits and
// "_"; anything else ("--csv", "a=b", "x y") would be read there as something else.
bool parameter_name(const std::string& name) {
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) return false;
    return std::all_of(name.begin(), name.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// A JSON value as the command line would spell it.
std::string as_text(const Json& value) {
    const auto number = [](const Json& v) {
        if (v.is_boolean()) return std::string(v.get<bool>() ? "1" : "0");
        if (!v.is_number()) throw platform::UsageError("a list holds " + v.dump() + ", not a number.");
        char text[32];
        std::snprintf(text, sizeof text, "%.17g", v.get<double>());
        return std::string(text);
    };
    if (value.is_string()) return value.get<std::string>();
    if (!value.is_array()) return number(value);
    std::string text = "[";
    for (std::size_t r = 0; r < value.size(); ++r) {
        const Json& row = value[r];
        if (r) text += row.is_array() ? "; " : " ";
        if (row.is_array()) {
            for (std::size_t c = 0; c < row.size(); ++c) text += (c ? " " : "") + number(row[c]);
        } else {
            text += number(row);
        }
    }
    return text + "]";
}

// One run of the study: its input line, and what it gave.
struct Run {
    std::size_t line = 0;  // 1-based
    std::string text;
    bool too_long = false;  // the line was longer than longest_line; `text` holds none of it
    std::string result;  // the output line
    bool ok = false;
    bool done = false;  // set under the study's lock once `result` is final
};

// For every figure, the peak of its response quantity in each series (the largest magnitude of
// the values on the figure's response axis: x on a profile, y elsewhere; null where a series
// has no finite value), named by that axis's label.
Json summary(const std::vector<engine::FigureDescription>& figures) {
    const auto trimmed = [](const std::string& text) {
        const std::size_t first = text.find_first_not_of(' ');
        return first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(' ') - first + 1);
    };
    Json list = Json::array();
    for (const auto& f : figures) {
        const bool on_x = f.response_axis == engine::ResponseAxis::x;
        Json peaks = Json::array();
        for (const auto& s : f.series) {
            double peak = -1;
            for (double value : on_x ? s.x : s.y)
                if (std::isfinite(value)) peak = std::max(peak, std::abs(value));
            peaks.push_back(peak < 0 ? Json(nullptr) : Json(peak));
        }
        list.push_back({{"number", f.number},
                        {"title", f.title},
                        {"quantity", trimmed(on_x ? f.xlabel : f.ylabel)},
                        {"peaks", peaks}});
    }
    return list;
}

// Does one run: its words are the study's own, then the line's pairs.
void perform(Run& run, const Study& study) {
    Json id = nullptr, results = Json::object();
    const auto finish = [&](const char* status, const std::string& message) {
        Json out = Json::object();
        out["line"] = run.line;
        out["id"] = id;
        out["status"] = status;
        if (!message.empty()) out["message"] = message;
        out.update(results);
        run.ok = message.empty();
        // Texts that are not UTF-8 (a record's header in a message, a file name in a title)
        // are written with U+FFFD in place of their bad bytes.
        run.result = out.dump(-1, ' ', false, Json::error_handler_t::replace);
    };
    if (run.too_long) return finish("refused", "the line is longer than 64 MB; not a run.");
    if (const auto at = invalid_utf8_at(run.text))
        return finish("refused", "the line is not UTF-8 text: byte " + std::to_string(*at + 1) + " belongs to no character.");
    if (nesting_depth(run.text) > deepest_nesting)
        return finish("refused", "the line nests lists or objects more than " + std::to_string(deepest_nesting) + " deep.");
    std::vector<std::string> words = study.common;
    try {
        const Json object = Json::parse(run.text);
        if (!object.is_object()) throw platform::UsageError("a run is a JSON object of parameter names and values.");
        for (const auto& [name, value] : object.items()) {
            if (name == "id") {
                id = value;
                continue;
            }
            if (!parameter_name(name))
                throw platform::UsageError("\"" + platform::excerpt(name) + "\" is not a parameter name" +
                                           (name.rfind("-", 0) == 0 ? "; options go on the study's command line." : "."));
            if (value.is_string() && value.get_ref<const std::string&>().find('\0') != std::string::npos)
                throw platform::UsageError("the value of " + name + " holds a NUL character.");
            words.push_back(name + "=" + as_text(value));
        }
    } catch (const Json::exception& e) {
        return finish("refused", std::string("not a JSON object: ") + e.what());
    } catch (const platform::Error& e) {
        return finish("refused", e.what());
    }

    platform::ThreadConsoleCapture console;
    Arguments arguments;
    engine::RunInputs inputs;
    try {
        arguments = parse_arguments(words);
        if (arguments.csv_dir || !arguments.pictures.empty())
            throw platform::UsageError("a run of a study writes no files; give --figures to the study.");
        inputs = checked_inputs(arguments);
    } catch (const platform::Error& e) {
        return finish("refused", e.what());
    } catch (const std::bad_alloc&) {
        return finish("failed", "there is not enough memory to read the arguments.");
    }
    try {
        const auto figures = run_figures(arguments, engine::plan_run(inputs));
        results["summary"] = summary(figures);
        if (study.figures) results["figures"] = run_json(console.lines(), figures)["figures"];
        finish("ok", "");
    } catch (const std::bad_alloc&) {
        finish("failed", "there is not enough memory for the run.");
    } catch (const std::exception& e) {
        finish("failed", e.what());
    } catch (...) {
        finish("failed", "the run ended in an unknown error.");
    }
}

// The lines of the file of runs, one at a time, from a stream or a file descriptor, each as it
// arrives: a study fed slowly starts its first runs before its input ends. A line longer than
// longest_line is passed over to its end and handed back empty, marked too long.
class LineSource {
public:
    explicit LineSource(std::istream& in) : stream_(&in) {}
    explicit LineSource(int descriptor) : descriptor_(descriptor) {}
    ~LineSource() {
        if (descriptor_ >= 0) ::close(descriptor_);
    }
    LineSource(const LineSource&) = delete;
    LineSource& operator=(const LineSource&) = delete;

    // False at the end of the input or on a read error (then `error` says why).
    bool next(std::string& line, bool& too_long) {
        line.clear();
        too_long = false;
        bool any = false;
        for (;;) {
            const int c = get();
            if (c < 0) return any;
            any = true;
            if (c == '\n') return true;
            if (line.size() < longest_line) line.push_back(static_cast<char>(c));
            else too_long = true;
        }
    }
    std::string error;

private:
    int get() {
        if (stream_) {
            const auto c = stream_->rdbuf()->sbumpc();
            if (c == std::char_traits<char>::eof()) {
                if (stream_->bad()) error = "the stream cannot be read";
                return -1;
            }
            return std::char_traits<char>::to_int_type(std::char_traits<char>::to_char_type(c)) & 0xff;
        }
        if (at_ == size_) {
            ssize_t n;
            do n = ::read(descriptor_, buffer_.data(), buffer_.size());
            while (n < 0 && errno == EINTR);
            if (n < 0) error = std::strerror(errno);
            if (n <= 0) return -1;
            at_ = 0;
            size_ = static_cast<std::size_t>(n);
        }
        return static_cast<unsigned char>(buffer_[at_++]);
    }
    std::istream* stream_ = nullptr;
    int descriptor_ = -1;
    std::array<char, 1 << 16> buffer_{};
    std::size_t at_ = 0, size_ = 0;
};

}  // namespace

bool is_study(const std::vector<std::string>& words) {
    return std::find(words.begin(), words.end(), "--runs") != words.end();
}

int run_study(const std::vector<std::string>& words, std::istream& in, std::ostream& out, std::ostream& err) {
    Study study;
    try {
        study = read_study(words);
    } catch (const platform::UsageError& e) {
        err << "zelk_batch: " << e.what() << '\n' << study_usage << '\n';
        return status_bad_arguments;
    }
    std::optional<LineSource> file;
    if (study.runs != "-") {
        const int descriptor = ::open(study.runs.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (descriptor < 0 || ::fstat(descriptor, &st) != 0 || S_ISDIR(st.st_mode)) {
            const std::string why = descriptor < 0 ? std::strerror(errno) : "it is a folder";
            if (descriptor >= 0) ::close(descriptor);
            err << "zelk_batch: the file of runs \"" << platform::excerpt(study.runs) << "\" cannot be read: " << why << ".\n";
            return status_bad_arguments;
        }
        file.emplace(descriptor);
    }
    LineSource stream_source(in);
    LineSource& source = file ? *file : stream_source;

    // Every run on one BLAS thread, and no run putting its own stages side by side: the cores
    // go to runs. The results are those of the same runs one at a time.
    const platform::SideBySideBlas one_blas_thread;
    platform::set_side_by_side(false);

    // One thread reads the lines as they come, workers take them in input order, and this
    // thread writes each result as soon as it and all before it are done, so a long study
    // streams. Lines read and not yet written are at most `window`: a slow run holds back at
    // most that many finished ones, and the input is read no further ahead.
    const std::size_t window = 4 * static_cast<std::size_t>(study.jobs);
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Run*> waiting;                       // read, not started
    std::map<std::size_t, std::unique_ptr<Run>> runs;  // read and not yet written, by sequence
    std::size_t read = 0, written_count = 0, lines_read = 0;
    bool input_ended = false, stopping = false;

    const auto reader = [&] {
        std::size_t number = 0;
        try {
            for (;;) {
                {
                    std::unique_lock lock(mutex);
                    changed.wait(lock, [&] { return stopping || read - written_count < window; });
                    if (stopping) break;
                }
                auto run = std::make_unique<Run>();
                if (!source.next(run->text, run->too_long)) break;
                ++number;
                if (!run->too_long && run->text.find_first_not_of(" \t\r") == std::string::npos) continue;
                if ((number - 1) % study.shards != study.shard) continue;
                run->line = number;
                const std::lock_guard lock(mutex);
                waiting.push_back(run.get());
                runs.emplace(read++, std::move(run));
                changed.notify_all();
            }
        } catch (const std::bad_alloc&) {
            source.error = "there is not enough memory to hold the next line";
        }
        const std::lock_guard lock(mutex);
        input_ended = true;
        lines_read = number;
        changed.notify_all();
    };
    const auto work = [&] {
        for (;;) {
            Run* run;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return stopping || !waiting.empty() || input_ended; });
                if (stopping || waiting.empty()) return;
                run = waiting.front();
                waiting.pop_front();
            }
            perform(*run, study);
            std::string().swap(run->text);
            {
                const std::lock_guard lock(mutex);
                run->done = true;
            }
            changed.notify_all();
        }
    };
    const auto stop = [&] {
        {
            const std::lock_guard lock(mutex);
            stopping = true;
        }
        changed.notify_all();
    };

    std::vector<std::jthread> workers;
    try {
        workers.emplace_back(reader);
        for (unsigned j = 0; j < study.jobs; ++j) workers.emplace_back(work);
    } catch (const std::system_error& e) {
        // A study runs on the threads it could start; without a reader and one worker it cannot.
        if (workers.size() < 2) {
            stop();
            workers.clear();
            platform::set_side_by_side(std::nullopt);
            err << "zelk_batch: the study's threads cannot be started: " << e.what() << ".\n";
            return status_failed;
        }
    }

    bool all_ok = true, written = true;
    for (;;) {
        std::unique_ptr<Run> run;
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] {
                const auto next = runs.find(written_count);
                return (next != runs.end() && next->second->done) || (input_ended && written_count == read);
            });
            const auto next = runs.find(written_count);
            if (next == runs.end()) break;
            run = std::move(next->second);
            runs.erase(next);
        }
        all_ok = all_ok && run->ok;
        if (written) written = write_output(out, run->result);
        run.reset();
        {
            const std::lock_guard lock(mutex);
            ++written_count;
        }
        changed.notify_all();
    }
    stop();
    workers.clear();
    platform::set_side_by_side(std::nullopt);
    if (!source.error.empty()) {
        err << "zelk_batch: the file of runs \"" << platform::excerpt(study.runs) << "\" cannot be read after line "
            << lines_read << ": " << source.error << ".\n";
        return status_failed;
    }
    if (!written) {
        err << "zelk_batch: the JSON cannot be written to standard output.\n";
        return status_failed;
    }
    return all_ok ? status_ok : status_failed;
}

}  // namespace batch
