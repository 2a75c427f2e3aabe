#include "batch/study.hpp"

#include "batch/figure_output.hpp"
#include "batch/toolkit.hpp"
#include "batch/zelk_batch.hpp"
#include "platform/core/console.hpp"
#include "platform/core/errors.hpp"
#include "platform/core/text.hpp"
#include "platform/core/blas_threads.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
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
    if (study.jobs == 0) study.jobs = std::max(1u, std::thread::hardware_concurrency());
    return study;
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
    std::string result;  // the output line
    bool ok = false;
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
        run.result = out.dump();
    };
    std::vector<std::string> words = study.common;
    try {
        const Json object = Json::parse(run.text);
        if (!object.is_object()) throw platform::UsageError("a run is a JSON object of parameter names and values.");
        for (const auto& [name, value] : object.items()) {
            if (name == "id") id = value;
            else words.push_back(name + "=" + as_text(value));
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
    }
}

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
    std::ifstream file;
    if (study.runs != "-") {
        file.open(study.runs);
        if (!file) {
            err << "zelk_batch: the file of runs \"" << platform::excerpt(study.runs) << "\" cannot be read.\n";
            return status_bad_arguments;
        }
    }
    std::istream& source = study.runs == "-" ? in : file;

    std::vector<Run> runs;
    std::size_t number = 0;
    for (std::string text; std::getline(source, text);) {
        ++number;
        if (text.find_first_not_of(" \t\r") == std::string::npos) continue;
        if ((number - 1) % study.shards != study.shard) continue;
        runs.push_back({number, std::move(text), {}, false});
    }

    // Every run on one BLAS thread, and no run putting its own stages side by side: the cores
    // go to runs. The results are those of the same runs one at a time.
    const platform::SideBySideBlas one_blas_thread;
    platform::set_side_by_side(false);

    // Workers take runs in input order; the lines go out in that order as soon as each and all
    // before it are done, so a long study streams.
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::condition_variable done;
    std::vector<char> finished(runs.size(), 0);
    const auto work = [&] {
        for (std::size_t i = next++; i < runs.size(); i = next++) {
            perform(runs[i], study);
            {
                const std::lock_guard lock(mutex);
                finished[i] = 1;
            }
            done.notify_all();
        }
    };
    std::vector<std::jthread> workers;
    const unsigned jobs = std::min<unsigned>(study.jobs, std::max<std::size_t>(1, runs.size()));
    for (unsigned j = 0; j < jobs; ++j) workers.emplace_back(work);

    bool all_ok = true, written = true;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        {
            std::unique_lock lock(mutex);
            done.wait(lock, [&] { return finished[i] != 0; });
        }
        all_ok = all_ok && runs[i].ok;
        if (written) written = write_output(out, runs[i].result);
        std::string().swap(runs[i].result);
        std::string().swap(runs[i].text);
    }
    workers.clear();
    platform::set_side_by_side(std::nullopt);
    if (!written) {
        err << "zelk_batch: the JSON cannot be written to standard output.\n";
        return status_failed;
    }
    return all_ok ? status_ok : status_failed;
}

}  // namespace batch
