// Bad input given to the runner executables as a user (or an attacker) gives it: damaged and
// strange data files, arguments out of range, outputs that cannot be written. Each row is one
// reproduction: what the program folder holds, the command, the exit status and the message
// on standard error. No row may crash, hang, or end with status 0 and no word.
#include "platform/core/matfile.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using platform::matfile::Format;

std::string file_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

struct Ran {
    int status = -1;  // the exit status, or 128 + the signal that ended the program
    std::string out, err;
};

// A folder standing in for the program's folder: the runners are linked into it, so the files
// a row writes there are the ones they find beside themselves. Commands run in it.
class ProgramFolder {
public:
    explicit ProgramFolder(const std::string& name)
        : dir_(fs::path(ZELK_FIXTURE_ROOT) / ("bad_input_" + std::to_string(::getpid()) + "_" + name)) {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // zelk_batch's picture renderer is a module it loads from beside itself.
        std::vector<const char*> files{ZELK_BATCH, TARSKEL_BATCH, ZELK_RECORD};
#ifdef ZELK_BATCH_PICTURES
        files.push_back(ZELK_BATCH_PICTURES);
#endif
        for (const char* program : files) {
            const fs::path target = dir_ / fs::path(program).filename();
            std::error_code ec;
            fs::create_hard_link(program, target, ec);
            if (ec) fs::copy_file(program, target);
        }
    }
    ~ProgramFolder() {
        std::error_code ignored;
        fs::permissions(dir_ / "read_only", fs::perms::owner_all, ignored);
        fs::remove_all(dir_, ignored);
    }
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;

    const fs::path& path() const { return dir_; }

    // Runs a runner of this folder with `args`; standard output goes to `out_file` when given;
    // `file_size_limit` bytes, when given, is the most any file it writes may hold.
    Ran run(const std::string& program, const std::vector<std::string>& args, const std::string& out_file = "",
            rlim_t file_size_limit = 0) const {
        const pid_t child = start(program, args, out_file, file_size_limit);
        return finish(program, child, out_file);
    }

    // The same in two halves, for programs that run side by side, each with its own `tag` for
    // its output files.
    pid_t start(const std::string& program, const std::vector<std::string>& args, const std::string& out_file = "",
                rlim_t file_size_limit = 0, const std::string& tag = "") const {
        const fs::path out = out_file.empty() ? dir_ / ("stdout" + tag + ".txt") : fs::path(out_file),
                       err = dir_ / ("stderr" + tag + ".txt");
        std::vector<std::string> words{(dir_ / program).string()};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        const pid_t child = ::fork();
        if (child == 0) {
            const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (o < 0 || e < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0 || ::chdir(dir_.c_str()) != 0) ::_exit(125);
            if (file_size_limit) {
                const rlimit limit{file_size_limit, file_size_limit};
                if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(125);
            }
            ::execv(argv[0], argv.data());
            ::_exit(126);
        }
        return child;
    }

    Ran finish(const std::string& program, pid_t child, const std::string& out_file = "", const std::string& tag = "") const {
        const fs::path out = out_file.empty() ? dir_ / ("stdout" + tag + ".txt") : fs::path(out_file),
                       err = dir_ / ("stderr" + tag + ".txt");
        // Far more than any row takes, even under the sanitizers: a program still running
        // then hangs.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
        int status = 0;
        while (::waitpid(child, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(child, SIGKILL);
                ::waitpid(child, &status, 0);
                ADD_FAILURE() << program << " did not end within 300 s";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        Ran ran;
        ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        ran.out = out_file.empty() ? file_text(out) : "";
        ran.err = file_text(err);
        return ran;
    }

    void save(const std::string& name, const std::vector<std::pair<std::string, platform::Value>>& variables,
              Format format = Format::level5) const {
        platform::matfile::save(dir_ / name, variables, format);
    }
    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream out(dir_ / name, std::ios::binary);
        out << bytes;
    }
    std::string read(const std::string& name) const { return file_text(dir_ / name); }

private:
    fs::path dir_;
};

// A record of `rows` samples, 0.02 s apart, named as record 1's file names it.
arma::mat record(arma::uword rows) {
    arma::mat samples(rows, 2);
    for (arma::uword i = 0; i < rows; ++i) {
        samples(i, 0) = 0.02 * static_cast<double>(i);
        samples(i, 1) = std::sin(0.3 * static_cast<double>(i));
    }
    return samples;
}

void save_record(const ProgramFolder& f, const arma::mat& samples, Format format = Format::level5) {
    f.save("Impval1.mat", {{"Impval1", samples}}, format);
}

// A version-7.3 record of 40 samples with `count` bytes set to `value` from `offset` bytes
// after the first occurrence of `mark` in the file.
void damaged_hdf5_record(const ProgramFolder& f, const std::string& mark, std::ptrdiff_t offset, std::size_t count,
                         char value) {
    save_record(f, record(40), Format::hdf5);
    std::string bytes = f.read("Impval1.mat");
    const std::size_t at = bytes.find(mark);
    ASSERT_NE(at, std::string::npos) << mark;
    ASSERT_LE(at + offset + count, bytes.size());
    for (std::size_t i = 0; i < count; ++i) bytes[at + offset + i] = value;
    f.write("Impval1.mat", bytes);
}

// 76 bytes: a version-4 sparse matrix of one entry whose last row, its dimensions, asks for
// 10^9 by 10^9 (the reader library then sizes its column starts by it: gigabytes).
void sparse_v4_record(const ProgramFolder& f) {
    std::string bytes;
    const auto put = [&](const void* p, std::size_t n) { bytes.append(static_cast<const char*>(p), n); };
    const std::int32_t header[5] = {2, 2, 3, 0, 8};  // sparse doubles, 2 rows of [i j value], no imaginary part
    put(header, sizeof header);
    put("Impval1", 8);
    const double entries[6] = {1, 1e9, 1, 1e9, 2.5, 0};  // column by column: i, j, values; the last row the size
    put(entries, sizeof entries);
    ASSERT_EQ(bytes.size(), 76u);
    f.write("Impval1.mat", bytes);
}

// A quick run of zelk_gui's model: two storeys in free vibration over 20 steps.
const std::vector<std::string> quick_run{"ndof=2", "nummode=2", "quake=0", "freevib=1", "numsteps=20", "it=0"};

std::vector<std::string> with(std::vector<std::string> words, const std::vector<std::string>& more) {
    words.insert(words.end(), more.begin(), more.end());
    return words;
}

struct Row {
    Row(const char* what_, std::function<void(const ProgramFolder&)> prepare_, std::string program_,
        std::vector<std::string> args_, int status_, std::string message_, bool prefix_ = false, bool needs_png_ = false,
        std::string mentions_ = "")
        : what(what_), prepare(std::move(prepare_)), program(std::move(program_)), args(std::move(args_)),
          status(status_), message(std::move(message_)), prefix(prefix_), needs_png(needs_png_),
          mentions(std::move(mentions_)) {}
    const char* what;
    std::function<void(const ProgramFolder&)> prepare;
    std::string program;
    std::vector<std::string> args;
    int status;
    // The first line of standard error, "{dir}" standing for the program folder; the whole
    // line unless `prefix`.
    std::string message;
    bool prefix;
    bool needs_png;
    std::string mentions;  // a text the message must hold besides
};

void nothing(const ProgramFolder&) {}

std::string replaced(std::string text, const fs::path& dir) {
    for (std::size_t at = text.find("{dir}"); at != std::string::npos; at = text.find("{dir}"))
        text.replace(at, 5, dir.string());
    return text;
}

const std::string invalid = "Please Select Correctly or Specify Valid Numbers";

std::vector<Row> rows() {
    const auto tree = [](const ProgramFolder& f) { damaged_hdf5_record(f, "TREE", 32, 8, '\xff'); };
    const auto class_name = [](const ProgramFolder& f) { damaged_hdf5_record(f, "_class", -8, 13, '\xff'); };
    const auto nan_sample = [](const ProgramFolder& f) {
        arma::mat samples = record(100);
        samples(16, 1) = arma::datum::nan;
        save_record(f, samples);
    };
    const auto read_only = [](const ProgramFolder& f) {
        save_record(f, record(100));
        fs::create_directories(f.path() / "read_only");
        fs::permissions(f.path() / "read_only", fs::perms::owner_read | fs::perms::owner_exec);
    };
    const auto apart = [](const ProgramFolder& f) { f.save("apart.mat", {{"apart", arma::mat{{0, 0.1}, {1e9, 0.2}}}}); };
    const auto tiny_step = [](const ProgramFolder& f) {
        f.write("tiny.AT2", "PEER\nEVENT\nUNITS OF G\nNPTS= 3, DT= 1e-300\n0.1 0.2 0.3\n");
    };
    const auto one_column = [](const ProgramFolder& f) { f.write("one.txt", "0.1\n0.2\n0.3\n"); };
    const auto huge_value = [](const ProgramFolder& f) { f.write("huge.txt", "t a(g)\n0 0.1\n0.02 1e307\n"); };
    const bool root = ::geteuid() == 0;  // writes into a read-only folder anyway
    const std::string damaged_v73 = "MAT-file \"{dir}/Impval1.mat\" is damaged and cannot be read: ";
    return {
        // Crashes.
        {"a v7.3 record with 8 bytes of a B-tree set to 0xff", tree, "tarskel_batch", {"option=1", "RECORD=1"}, 1,
         "tarskel_batch: " + damaged_v73, true},
        {"the same record, read by the other runner", tree, "zelk_batch", {"Earthquake=1"}, 1, "zelk_batch: " + damaged_v73,
         true},
        // The library reads what the overwritten name leaves behind: the reader process either
        // stops on it or finds no usable record, which run to run may differ.
        {"a v7.3 record whose class attribute has lost its name", class_name, "tarskel_batch", {"option=1", "RECORD=1"}, 1,
         "tarskel_batch: ", true, false, "Impval1.mat\""},
        {"the same record, read by the other runner", class_name, "zelk_batch", {"Earthquake=1"}, 1, "zelk_batch: ", true,
         false, "Impval1.mat\""},
        {"a storey count too large to allocate", nothing, "zelk_batch", {"ndof=1e9"}, 2,
         "zelk_batch: ndof=1e9: " + invalid + " (ndof must be a whole number from 1 to 999)."},
        {"a storey count beyond 32 bits", nothing, "zelk_batch", {"ndof=4294967297"}, 2,
         "zelk_batch: ndof=4294967297: " + invalid + " (ndof must be a whole number from 1 to 999)."},
        // Hangs and runaway resources.
        {"a 76-byte v4 sparse matrix with huge indices", sparse_v4_record, "tarskel_batch", {"option=1", "RECORD=1"}, 1,
         "tarskel_batch: MAT-file \"{dir}/Impval1.mat\" cannot be read: variable \"Impval1\" is a sparse matrix, which is "
         "not read."},
        {"iterations for days", nothing, "zelk_batch", {"iter=1e9"}, 2,
         "zelk_batch: iter=1e9: " + invalid + " (iter must be a whole number from 1 to 999)."},
        {"more storeys than the windows allow", nothing, "zelk_batch", {"ndof=1000"}, 2,
         "zelk_batch: ndof=1000: " + invalid + " (ndof must be a whole number from 1 to 999)."},
        {"steps that cannot fit in memory", nothing, "zelk_batch", {"quake=0", "freevib=1", "numsteps=1e12"}, 2,
         "zelk_batch: numsteps = 1000000000000: a run of 1000000000000 time steps needs about 1.22 PB of memory for its "
         "histories and figures, more than the ",
         true},
        {"a named pipe as the parameter file", [](const ProgramFolder& f) { ::mkfifo((f.path() / "params.mat").c_str(), 0644); },
         "zelk_batch", {"params.mat"}, 2, "zelk_batch: MAT-file \"params.mat\" is a named pipe, not a data file."},
        {"a folder as the parameter file", [](const ProgramFolder& f) { fs::create_directory(f.path() / "params.mat"); },
         "zelk_batch", {"params.mat"}, 2, "zelk_batch: MAT-file \"params.mat\" is a directory, not a data file."},
        // Outputs that cannot be written.
        {"--png into a file", [](const ProgramFolder& f) { f.write("taken", "x"); }, "zelk_batch",
         with(quick_run, {"--png", "taken"}), 1, "zelk_batch: cannot write into the --png folder \"taken\": it is not a folder.",
         false, true},
        {"--png under a file", [](const ProgramFolder& f) { f.write("taken", "x"); }, "zelk_batch",
         with(quick_run, {"--png", "taken/figures"}), 1,
         "zelk_batch: cannot write into the --png folder \"taken/figures\": Not a directory.", false, true},
        {"--png into a read-only folder", read_only, "zelk_batch",
         with(quick_run, {"--png", root ? "/proc/self/fdinfo" : "read_only"}), 1,
         root ? "zelk_batch: cannot write /proc/self/fdinfo/" : "zelk_batch: cannot write into the --png folder \"read_only\": Permission denied.",
         root, true},
        {"--csv into a file", [](const ProgramFolder& f) { f.write("taken", "x"); }, "zelk_batch",
         with(quick_run, {"--csv", "taken"}), 1, "zelk_batch: cannot write into the --csv folder \"taken\": it is not a folder."},
        {"--csv into a read-only folder", read_only, "tarskel_batch",
         {"option=2", "EQ=1", "SCALE2=1", "--csv", root ? "/proc/self/fdinfo" : "read_only"}, 1,
         root ? "tarskel_batch: cannot write /proc/self/fdinfo/PERIOD.csv: "
              : "tarskel_batch: cannot write into the --csv folder \"read_only\": Permission denied.",
         root},
        // Silent failures.
        {"a record with a NaN sample", nan_sample, "tarskel_batch", {"option=1", "RECORD=1"}, 1,
         "tarskel_batch: The earthquake record file \"Impval1.mat\" holds a sample that is not a number: row 17, column 2 "
         "(acceleration) of \"Impval1\" is NaN."},
        {"the same record, read by the other runner", nan_sample, "zelk_batch", {"Earthquake=1"}, 1,
         "zelk_batch: The earthquake record file \"Impval1.mat\" holds a sample that is not a number: row 17, column 2 "
         "(acceleration) of \"Impval1\" is NaN."},
        {"a record with an infinite time", [](const ProgramFolder& f) {
             arma::mat samples = record(100);
             samples(99, 0) = -arma::datum::inf;
             save_record(f, samples);
         },
         "tarskel_batch", {"option=1", "RECORD=1"}, 1,
         "tarskel_batch: The earthquake record file \"Impval1.mat\" holds a sample that is infinite: row 100, column 1 "
         "(time) of \"Impval1\" is -Inf."},
        // Unclear or wrong messages and statuses.
        {"no storeys", nothing, "zelk_batch", {"ndof=0"}, 2,
         "zelk_batch: ndof=0: " + invalid + " (ndof must be a whole number from 1 to 999)."},
        {"a damper above the top storey", nothing, "zelk_batch", {"tmdamp=1", "nodloc=21"}, 2,
         "zelk_batch: nodloc=21: " + invalid + " (every entry of nodloc must be a whole number from 1 to 20; entry 1 is 21)."},
        {"a record number past the catalogue", nothing, "zelk_batch", {"Earthquake=22"}, 2,
         "zelk_batch: Earthquake=22: " + invalid + " (Earthquake must be a whole number from 1 to 21)."},
        {"a record number that overflows", nothing, "zelk_batch", {"Earthquake=1e300"}, 2,
         "zelk_batch: Earthquake=1e300: " + invalid + " (Earthquake must be a whole number from 1 to 21)."},
        {"a time step of zero", nothing, "zelk_batch", {"dtime=0"}, 2,
         "zelk_batch: dtime=0: " + invalid + " (dtime must be a number greater than 0)."},
        {"neither analysis", nothing, "zelk_batch", {"typ1=0", "typ2=0"}, 2,
         "zelk_batch: typ1=0 and typ2=0: " + invalid +
             " (the eigenvalue analysis (typ1), the time history analysis (typ2) or both must be selected)."},
        {"text that would have to be evaluated", nothing, "zelk_batch", {"ndof=2*10"}, 2,
         "zelk_batch: ndof=2*10: " + invalid + " (not a number or a matrix of numbers)."},
        {"a record of two samples", [](const ProgramFolder& f) { save_record(f, record(2)); }, "zelk_batch",
         {"Earthquake=1"}, 1, "zelk_batch: The earthquake record file \"Impval1.mat\" holds 2 samples; a run needs at least 3."},
        {"a record of one sample", [](const ProgramFolder& f) { save_record(f, record(1)); }, "zelk_batch",
         {"Earthquake=1"}, 1, "zelk_batch: The earthquake record file \"Impval1.mat\" holds 1 sample; a run needs at least 3."},
        {"a record that is a folder", [](const ProgramFolder& f) { fs::create_directory(f.path() / "Impval1.mat"); },
         "tarskel_batch", {"option=1", "RECORD=1"}, 1,
         "tarskel_batch: The earthquake record file \"Impval1.mat\" ({dir}/Impval1.mat) is a directory, "
         "not a data file."},
        {"a 130 KB argument (the most one argument may hold is 128 KiB)", nothing, "zelk_batch",
         {"scale=" + std::string(130000, '7') + "x"}, 2,
         "zelk_batch: scale=" + std::string(60, '7') + "... (130001 characters): " + invalid +
             " (not a number or a matrix of numbers)."},
        {"a record number past the catalogue", nothing, "tarskel_batch", {"option=1", "RECORD=22"}, 2,
         "tarskel_batch: RECORD=22: " + invalid + " (RECORD must be one of the record numbers from 1 to 21)."},
        {"a record number that overflows", nothing, "tarskel_batch", {"option=1", "RECORD=1e300"}, 2,
         "tarskel_batch: RECORD=1e300: " + invalid + " (RECORD must be one of the record numbers from 1 to 21)."},
        {"a damping ratio above 1", nothing, "tarskel_batch", {"option=2", "DAMP=1.5"}, 2,
         "tarskel_batch: DAMP=1.5: " + invalid + " (DAMP must be one damping ratio from 0 to 1)."},
        // Record files for a one-off run or an import: steps, sizes and magnitudes no record has.
        {"a MAT record of two rows 1e9 s apart", apart, "tarskel_batch", {"option=1", "record=apart.mat"}, 1,
         "tarskel_batch: apart.mat: the time step 1e+09 s is outside 0.0001 s to 1 s; not a record's"},
        {"the same record, read by the other runner", apart, "zelk_batch", {"record=apart.mat"}, 1,
         "zelk_batch: apart.mat: the time step 1e+09 s is outside 0.0001 s to 1 s; not a record's"},
        {"the same record, imported", apart, "zelk_record", {"import", "apart.mat", "--as", "Apart", "--to", "mine"}, 1,
         "zelk_record: apart.mat: the time step 1e+09 s is outside 0.0001 s to 1 s; not a record's"},
        {"an AT2 step of 1e-300 s", tiny_step, "tarskel_batch", {"option=1", "record=tiny.AT2"}, 1,
         "tarskel_batch: tiny.AT2: line 4: the time step 1e-300 s is outside 0.0001 s to 1 s; not a record's"},
        {"a step of 1e-10 s given to a runner", one_column, "zelk_batch", {"record=one.txt", "record_unit=g",
         "record_dt=1e-10"}, 2,
         "zelk_batch: record_dt=1e-10: the time step 1e-10 s is outside 0.0001 s to 1 s; not a record's."},
        {"a step of 1e-10 s given to the import", one_column, "zelk_record",
         {"import", "one.txt", "--as", "One", "--unit", "g", "--dt", "1e-10", "--to", "mine"}, 2,
         "zelk_record: --dt: the time step 1e-10 s is outside 0.0001 s to 1 s; not a record's"},
        {"a value of 1e307 g", huge_value, "tarskel_batch", {"option=1", "record=huge.txt"}, 1,
         "tarskel_batch: huge.txt: line 3: 1e+307 g is beyond 1e+10 m/s² in magnitude; no record holds that, and the "
         "results would not be finite numbers"},
        {"the same record, read by the other runner", huge_value, "zelk_batch", {"record=huge.txt"}, 1,
         "zelk_batch: huge.txt: line 3: 1e+307 g is beyond 1e+10 m/s² in magnitude; no record holds that, and the "
         "results would not be finite numbers"},
        {"a scale factor of 1e308", [](const ProgramFolder& f) { save_record(f, record(100)); }, "tarskel_batch",
         {"option=1", "RECORD=1", "SCALE1=1e308"}, 1,
         "tarskel_batch: the record 1 (Impval1.mat) as scaled reaches 9.99994e+307 m/s², beyond 1e+10 m/s²; the results "
         "would not be finite numbers."},
        {"rows read as header text", [](const ProgramFolder& f) { f.write("tab.txt", "t a(g)\n0 0.1\n0.02 0.2\nend\n"); },
         "zelk_batch", {"record=tab.txt"}, 1, "zelk_batch: tab.txt: line 4: 1 value where the rows above have 2"},
    };
}

TEST(BadInput, EveryReproductionEndsWithItsStatusAndMessage) {
    for (const Row& row : rows()) {
#ifndef ZELK_BATCH_PNG
        if (row.needs_png) continue;  // this build's zelk_batch has no renderer
#endif
        SCOPED_TRACE(std::string(row.what) + ": " + row.program);
        const ProgramFolder folder("table");
        row.prepare(folder);
        const Ran ran = folder.run(row.program, row.args);
        EXPECT_EQ(ran.status, row.status) << ran.err;
        const std::string expected = replaced(row.message, folder.path());
        if (row.prefix)
            EXPECT_EQ(first_line(ran.err).substr(0, expected.size()), expected) << ran.err;
        else
            EXPECT_EQ(first_line(ran.err), expected) << ran.err;
        EXPECT_NE(first_line(ran.err).find(row.mentions), std::string::npos) << ran.err;
        EXPECT_EQ(ran.out, "") << "nothing goes to standard output when a run fails";
        std::cout << "[row] " << row.what << " | " << row.program << " | status " << ran.status << " | "
                  << first_line(ran.err) << '\n';
    }
}

// What loading the parameter file reports goes to standard error and the JSON's console list,
// never onto standard output ahead of the JSON.
TEST(BadInput, ParameterFileMessagesLeaveTheJsonIntact) {
    const ProgramFolder folder("parameter_file");
    folder.save("params.mat", {{"ndof", std::string("ten")}, {"conmass", platform::scalar(2000)}});
    const Ran ran = folder.run("zelk_batch", with({"params.mat"}, quick_run));
    ASSERT_EQ(ran.status, 0) << ran.err;
    const std::string note = "MAT-file \"params.mat\": variable \"ndof\" is a 1x3 text, not a real matrix; the program "
                             "keeps its current value.";
    EXPECT_EQ(ran.err, note + "\n");
    const nlohmann::json json = nlohmann::json::parse(ran.out);
    EXPECT_EQ(json["console"][0], note);
    EXPECT_EQ(json["console"][2], "Please wait.  This may take a while...");
}

// A version-7.3 record is read in the reader's own process and comes back whole; a full
// device under standard output is a failed run.
TEST(BadInput, AWholeVersion73RecordIsReadAndAFullStandardOutputFails) {
    const ProgramFolder folder("v73");
    arma::mat samples = record(1310);
    save_record(folder, samples, Format::hdf5);
    const Ran ran = folder.run("tarskel_batch", {"option=1", "RECORD=1", "damp=0.05"});
    ASSERT_EQ(ran.status, 0) << ran.err;
    const nlohmann::json json = nlohmann::json::parse(ran.out);
    ASSERT_EQ(json["ACCEL"][0].size(), 1310u);
    for (arma::uword i = 0; i < 1310; ++i) ASSERT_EQ(json["ACCEL"][0][i].get<double>(), samples(i, 1)) << i;

    for (const std::string program : {"tarskel_batch", "zelk_batch"}) {
        const Ran full = folder.run(program, program == "zelk_batch" ? quick_run : std::vector<std::string>{"option=1", "RECORD=1"},
                                    "/dev/full");
        EXPECT_EQ(full.status, 1) << program;
        EXPECT_EQ(full.err, program + ": the JSON cannot be written to standard output.\n") << program;
    }
}

// A one-column record of `count` samples (m/s², 0.02 s apart, unit and step given on the
// command line), distinct for each `seed`.
void write_one_column(const ProgramFolder& f, const std::string& name, int count, double seed) {
    std::string text;
    for (int k = 0; k < count; ++k) text += std::to_string(std::sin(seed + 0.1 * k)) + "\n";
    f.write(name, text);
}

std::vector<std::string> import_words(const std::string& file, const std::string& name, std::vector<std::string> more = {}) {
    return with({"import", file, "--as", name, "--unit", "m/s2", "--dt", "0.02", "--to", "mine"}, more);
}

arma::mat record_in(const fs::path& file, const std::string& name) {
    return std::get<arma::mat>(*platform::matfile::load_struct(file).find(name));
}

// Working folders of the import left beside the records.
std::vector<std::string> leftovers(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".writing-") != std::string::npos) names.push_back(name);
    }
    return names;
}

// A write that fails part-way (a file-size limit here; a full device alike) leaves the earlier
// record whole and listed, and says so with a failed status.
TEST(RecordWrites, AFailedWriteKeepsTheEarlierRecordAndSaysSo) {
    const ProgramFolder folder("write_failure");
    write_one_column(folder, "short.txt", 500, 0);
    write_one_column(folder, "long.txt", 20000, 1);
    const Ran first = folder.run("zelk_record", import_words("short.txt", "Kobe"));
    ASSERT_EQ(first.status, 0) << first.err;
    const fs::path target = folder.path() / "mine" / "Kobe.mat";
    const std::string before = file_text(target), manifest = folder.read("mine/imported_records.manifest");

    const Ran limited = folder.run("zelk_record", import_words("long.txt", "Kobe"), "", 64 * 1024);
    EXPECT_EQ(limited.status, 1) << limited.err;
    EXPECT_NE(limited.err.find("Nothing was written; mine/Kobe.mat is as it was."), std::string::npos)
        << limited.err;
    EXPECT_EQ(limited.out.find("Wrote"), std::string::npos) << limited.out;
    EXPECT_EQ(file_text(target), before);
    EXPECT_EQ(folder.read("mine/imported_records.manifest"), manifest);
    EXPECT_TRUE(leftovers(folder.path() / "mine").empty());
    // And the same import with room for it goes through, replacing the file it wrote itself.
    const Ran room = folder.run("zelk_record", import_words("long.txt", "Kobe"));
    EXPECT_EQ(room.status, 0) << room.err;
    EXPECT_EQ(record_in(target, "Kobe").n_rows, 20000u);
}

// Links planted at the target or at a working name are never written through, and a file the
// user put under an imported name (after deleting the import) is theirs: only --force replaces
// it. A list without its final line end keeps every entry.
TEST(RecordWrites, LinksAndTheUsersOwnFilesAreNeverWrittenThrough) {
    const ProgramFolder folder("links");
    write_one_column(folder, "rec.txt", 300, 2);
    fs::create_directories(folder.path() / "mine");
    folder.write("victim.txt", "keep me");
    const fs::path victim = folder.path() / "victim.txt", mine = folder.path() / "mine";
    fs::create_symlink(victim, mine / "Impval2.mat.partial");
    EXPECT_EQ(folder.run("zelk_record", import_words("rec.txt", "Impval2")).status, 0);
    fs::create_symlink(victim, mine / "Impval3.mat");
    const Ran refused = folder.run("zelk_record", import_words("rec.txt", "Impval3"));
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("--force replaces it"), std::string::npos) << refused.err;
    EXPECT_EQ(folder.run("zelk_record", import_words("rec.txt", "Impval3", {"--force"})).status, 0);
    EXPECT_FALSE(fs::is_symlink(mine / "Impval3.mat"));
    EXPECT_EQ(record_in(mine / "Impval3.mat", "Impval3").n_rows, 300u);
    EXPECT_EQ(folder.read("victim.txt"), "keep me");

    // The import deleted, the user's own file in its place.
    fs::remove(mine / "Impval2.mat");
    platform::matfile::save(mine / "Impval2.mat", {{"Impval2", arma::mat{{0, 1}, {0.02, 2}}}});
    const Ran theirs = folder.run("zelk_record", import_words("rec.txt", "Impval2"));
    EXPECT_EQ(theirs.status, 1) << theirs.err;
    EXPECT_EQ(record_in(mine / "Impval2.mat", "Impval2").n_rows, 2u);

    // An entry of an earlier list, without a final line end, stays beside the new one.
    folder.write("mine/imported_records.manifest", "Old.mat");
    EXPECT_EQ(folder.run("zelk_record", import_words("rec.txt", "Impval4")).status, 0);
    const std::string list = folder.read("mine/imported_records.manifest");
    EXPECT_NE(list.find("Old.mat\n"), std::string::npos) << list;
    EXPECT_NE(list.find("Impval4.mat\t"), std::string::npos) << list;
    EXPECT_TRUE(leftovers(mine).empty());
}

// Two imports of one name at once: each reports what it did truly, and one whole record, the
// one the list describes, is left.
TEST(RecordWrites, ConcurrentImportsOfOneNameLeaveOneWholeRecord) {
    const ProgramFolder folder("concurrent");
    write_one_column(folder, "a.txt", 3000, 3);
    write_one_column(folder, "b.txt", 4000, 4);
    const fs::path target = folder.path() / "mine" / "Kobe.mat";
    for (int round = 0; round < 20; ++round) {
        const pid_t a = folder.start("zelk_record", import_words("a.txt", "Kobe"), "", 0, "a");
        const pid_t b = folder.start("zelk_record", import_words("b.txt", "Kobe"), "", 0, "b");
        const Ran ran_a = folder.finish("zelk_record", a, "", "a"), ran_b = folder.finish("zelk_record", b, "", "b");
        ASSERT_EQ(ran_a.status, 0) << round << ": " << ran_a.err;
        ASSERT_EQ(ran_b.status, 0) << round << ": " << ran_b.err;
        EXPECT_NE(ran_a.out.find("Wrote"), std::string::npos);
        EXPECT_NE(ran_b.out.find("Wrote"), std::string::npos);
        const arma::uword rows = record_in(target, "Kobe").n_rows;
        EXPECT_TRUE(rows == 3000 || rows == 4000) << round << ": " << rows;
        // The list vouches for the file left: a third import replaces it without --force.
        const Ran third = folder.run("zelk_record", import_words("a.txt", "Kobe"));
        ASSERT_EQ(third.status, 0) << round << ": " << third.err;
    }
    EXPECT_TRUE(leftovers(folder.path() / "mine").empty());
}

}  // namespace


// ---------------------------------------------------------------------------------------------
// Studies, suites and the files both runners write: every line, file and argument works or is
// refused by name, one bad line or record never stops the others, and standard output is whole.

// A quick run as one line of a study.
const std::string quick_line = R"("ndof": 2, "nummode": 2, "quake": 0, "freevib": 1, "numsteps": 20, "it": 0)";

// An AT2 record of `count` samples, 0.01 s apart, written to one width.
std::string at2_record(int count, double seed = 0) {
    std::string text = "PEER STRONG MOTION DATABASE RECORD\nA test event\nACCELERATION TIME SERIES IN UNITS OF G\n";
    text += "NPTS= " + std::to_string(count) + ", DT= .0100 SEC\n";
    char value[32];
    for (int k = 0; k < count; ++k) {
        std::snprintf(value, sizeof value, "%15.7E", 0.1 * std::sin(seed + 0.05 * k));
        text += value;
        if (k % 5 == 4 || k + 1 == count) text += '\n';
    }
    return text;
}

// What standard output must be: nothing, one JSON document, or JSON Lines.
enum class Shape { nothing, document, lines };

struct SurfaceRow {
    SurfaceRow(const char* what_, std::function<void(const ProgramFolder&)> prepare_, std::string program_,
               std::vector<std::string> args_, int status_, std::string message_, Shape shape_,
               std::vector<std::string> out_holds_ = {}, std::vector<std::string> absent_ = {})
        : what(what_), prepare(std::move(prepare_)), program(std::move(program_)), args(std::move(args_)),
          status(status_), message(std::move(message_)), shape(shape_), out_holds(std::move(out_holds_)),
          absent(std::move(absent_)) {}
    const char* what;
    std::function<void(const ProgramFolder&)> prepare;
    std::string program;
    std::vector<std::string> args;
    int status;
    std::string message;                // the start of standard error's first line ("" : no message)
    Shape shape;
    std::vector<std::string> out_holds;  // texts standard output must hold
    std::vector<std::string> absent;     // files the run must not have made
};

std::vector<SurfaceRow> surface_rows() {
    const auto runs = [](std::string text) {
        return [text](const ProgramFolder& f) {
            f.write("runs.jsonl", text);
            f.write("good.AT2", at2_record(200));
        };
    };
    const std::string ok_line = "{" + quick_line + "}\n";
    const auto records = [](const ProgramFolder& f) {
        f.write("a.AT2", at2_record(300, 0));
        f.write("b.AT2", at2_record(300, 1));
    };
    const auto with_target = [records](std::string text) {
        return [records, text](const ProgramFolder& f) {
            records(f);
            f.write("target.txt", text);
        };
    };
    const auto folder_with_link = [records](const char* link) {
        return [records, link](const ProgramFolder& f) {
            records(f);
            fs::create_directories(f.path() / "suite");
            fs::rename(f.path() / "a.AT2", f.path() / "suite" / "a.AT2");
            fs::create_symlink(f.path() / "gone.AT2", f.path() / "suite" / link);
        };
    };
    const std::string deep(100000, '[');
    const std::string replacement = "\xef\xbf\xbd";
    return {
        // 1. Bytes that are not UTF-8: the line is refused by name, the next one runs.
        {"a value of invalid UTF-8", runs("{\"id\": 1, \"Eselfeq\": \"\xff\"}\n" + ok_line), "zelk_batch",
         {"--runs", "runs.jsonl"}, 1, "", Shape::lines,
         {R"("line":1,"id":null,"status":"refused","message":"the line is not UTF-8 text: byte 23 belongs to no character.")",
          R"("line":2,"id":null,"status":"ok")"}},
        {"a key of invalid UTF-8", runs("{\"\xc3(\": 1}\n" + ok_line), "zelk_batch", {"--runs", "runs.jsonl"}, 1, "",
         Shape::lines, {R"("status":"refused","message":"the line is not UTF-8 text: byte 3)", R"("line":2,"id":null,"status":"ok")"}},
        {"a record whose header quoted in the message is not UTF-8",
         [](const ProgramFolder& f) {
             f.write("runs.jsonl", "{\"record\": \"bad.AT2\", \"Earthquake\": 1}\n{" + quick_line + "}\n");
             f.write("bad.AT2", "PEER\nEVENT\nUNITS OF \xff\xfe parsecs\nNPTS= 3, DT= 0.01\n0.1 0.2 0.3\n");
         },
         "zelk_batch", {"--runs", "runs.jsonl"}, 1, "", Shape::lines,
         {R"("line":1,"id":null,"status":"failed","message":"bad.AT2: )", R"("line":2,"id":null,"status":"ok")"}},
        // 2. Nesting 100,000 deep, in a value and in the id.
        {"a value nested 100,000 deep", runs("{\"ndof\": " + deep + "}\n" + ok_line), "zelk_batch",
         {"--runs", "runs.jsonl"}, 1, "", Shape::lines,
         {R"("line":1,"id":null,"status":"refused","message":"the line nests lists or objects more than 64 deep.")",
          R"("line":2,"id":null,"status":"ok")"}},
        {"an id nested 100,000 deep", runs("{\"id\": " + deep + "}\n" + ok_line), "zelk_batch", {"--runs", "runs.jsonl"}, 1,
         "", Shape::lines, {R"("status":"refused","message":"the line nests lists or objects more than 64 deep.")"}},
        // 3. Options as names of a line.
        {"\"--csv\" in a line", runs("{\"--csv\": \"written\", " + quick_line + "}\n"), "zelk_batch",
         {"--runs", "runs.jsonl"}, 1, "", Shape::lines,
         {R"("status":"refused","message":"\"--csv\" is not a parameter name; options go on the study's command line.")"},
         {"written"}},
        {"\"--png\" in a line", runs("{\"--png\": \"drawn\", " + quick_line + "}\n"), "zelk_batch", {"--runs", "runs.jsonl"},
         1, "", Shape::lines, {R"("status":"refused","message":"\"--png\" is not a parameter name)"}, {"drawn"}},
        {"an option inside a value", runs("{\"Eselfeq\": \"[20 19] --csv=written\", " + quick_line + "}\n"), "zelk_batch",
         {"--runs", "runs.jsonl"}, 1, "", Shape::lines, {R"("status":"refused")"}, {"written"}},
        // 4. A NUL inside a path.
        {"a NUL inside a record's path", runs(R"({"record": "good.AT2\u0000/x/passwd", "Earthquake": 1})" "\n"), "zelk_batch",
         {"--runs", "runs.jsonl"}, 1, "", Shape::lines,
         {R"("status":"refused","message":"the value of record holds a NUL character.")"}},
        // 5. More jobs than the machine has threads run on the threads it has.
        {"--jobs 10000", runs(ok_line + ok_line + ok_line), "zelk_batch", {"--runs", "runs.jsonl", "--jobs", "10000"}, 0, "",
         Shape::lines, {R"("line":3,"id":null,"status":"ok")"}},
        // 6. A folder of runs, and a file that fails to be read part way.
        {"--runs on a folder", [](const ProgramFolder& f) { fs::create_directory(f.path() / "runs"); }, "zelk_batch",
         {"--runs", "runs"}, 2, "zelk_batch: the file of runs \"runs\" cannot be read: it is a folder.", Shape::nothing},
        {"--runs on a file that cannot be read", nothing, "zelk_batch", {"--runs", "/proc/self/mem"}, 1,
         "zelk_batch: the file of runs \"/proc/self/mem\" cannot be read after line 0: Input/output error.", Shape::nothing},
        // 7. Periods and damping ratios whose tails never end or whose spectra leave a double.
        {"a period of 1e9 s", records, "tarskel_batch", {"suite=[a.AT2]", "periods=[1e9]"}, 2,
         "tarskel_batch: periods=[1e9]: the period 1e+09 s is outside 0.001 s to 1000 s.", Shape::nothing},
        {"a period of 1e300 s", records, "tarskel_batch", {"suite=[a.AT2]", "periods=[1 1e300]"}, 2,
         "tarskel_batch: periods=[1 1e300]: the period 1e+300 s is outside 0.001 s to 1000 s.", Shape::nothing},
        {"a period of 1e-300 s", records, "tarskel_batch", {"suite=[a.AT2]", "periods=[1e-300 1]"}, 2,
         "tarskel_batch: periods=[1e-300 1]: the period 1e-300 s is outside 0.001 s to 1000 s.", Shape::nothing},
        {"a damping ratio a hair below 1", records, "tarskel_batch", {"suite=[a.AT2]", "damping=0.9999999999999999"}, 2,
         "tarskel_batch: damping=0.9999999999999999: the damping ratio 1 is above 0.99.", Shape::nothing},
        // 8. Records that are no regular files, and a suite none of whose records can be read.
        {"a FIFO in the list", [records](const ProgramFolder& f) {
             records(f);
             ::mkfifo((f.path() / "pipe.AT2").c_str(), 0644);
         },
         "tarskel_batch", {"suite=[a.AT2 pipe.AT2]"}, 1, "tarskel_batch: pipe.AT2: not a regular file", Shape::document,
         {R"({"file":"pipe.AT2","error":"not a regular file"})", R"({"file":"a.AT2","dt":0.01)"}},
        {"a dangling link listed first", folder_with_link("0_gone.AT2"), "tarskel_batch", {"suite=suite"}, 1,
         "tarskel_batch: suite/0_gone.AT2: no such file", Shape::document,
         {R"({"file":"suite/0_gone.AT2","error":"no such file"})", R"({"file":"suite/a.AT2","dt":0.01)"}},
        {"a dangling link listed last", folder_with_link("z_gone.AT2"), "tarskel_batch", {"suite=suite"}, 1,
         "tarskel_batch: suite/z_gone.AT2: no such file", Shape::document,
         {R"({"file":"suite/z_gone.AT2","error":"no such file"})", R"({"file":"suite/a.AT2","dt":0.01)"}},
        {"a suite none of whose records can be read", nothing, "tarskel_batch",
         {"suite=[x.AT2 y.AT2]", "target=ec8", "ag=2", "ground=B", "spectrum_type=1", "match=[0.2 2]"}, 1,
         "tarskel_batch: x.AT2: no such file", Shape::document,
         {R"({"file":"x.AT2","error":"no such file"},{"file":"y.AT2","error":"no such file"}])",
          R"("median":[[null,null,)"}},
        // 9. Matching where the target has no values, or values over part of the range.
        {"matching where the target has no values", with_target("5 1\n10 0.5\n"), "tarskel_batch",
         {"suite=[a.AT2]", "target=target.txt", "match=[0.2 2]"}, 2,
         "tarskel_batch: match=[0.2 2]: the target has no positive value over the range, so no record can be scaled to it.",
         Shape::nothing},
        {"matching a target of zero", records, "tarskel_batch",
         {"suite=[a.AT2]", "target=ec8", "ag=0", "ground=B", "spectrum_type=1", "match=[0.2 2]"}, 2,
         "tarskel_batch: match=[0.2 2]: the target has no positive value over the range", Shape::nothing},
        {"matching where the target covers part of the range", with_target("1 1\n10 0.5\n"), "tarskel_batch",
         {"suite=[a.AT2]", "target=target.txt", "match=[0.5 2]"}, 0,
         "tarskel_batch: warning: match=[0.5 2]: the target has values at ", Shape::document,
         {R"("warnings":["match=[0.5 2]: the target has values at )", R"("scale":)"}},
        // 10. Target files with a byte-order mark, CRLF or CR alone; folder options; split lists.
        {"a target with a byte-order mark", with_target("\xef\xbb\xbf" "0.01 1\n10 0.5\n"), "tarskel_batch",
         {"suite=[a.AT2]", "target=target.txt", "periods=[0.01 10]"}, 0, "", Shape::document, {R"("target":[[1.0,0.5]])"}},
        {"a target with CRLF lines", with_target("T PSA\r\n0.01 1\r\n10 0.5\r\n"), "tarskel_batch",
         {"suite=[a.AT2]", "target=target.txt", "periods=[0.01 10]"}, 0, "", Shape::document, {R"("target":[[1.0,0.5]])"}},
        {"a target with CR lines", with_target("T PSA\r0.01 1\r10 0.5\r"), "tarskel_batch",
         {"suite=[a.AT2]", "target=target.txt", "periods=[0.01 10]"}, 0, "", Shape::document, {R"("target":[[1.0,0.5]])"}},
        {"a target that is a FIFO", [records](const ProgramFolder& f) {
             records(f);
             ::mkfifo((f.path() / "target.txt").c_str(), 0644);
         },
         "tarskel_batch", {"suite=[a.AT2]", "target=target.txt"}, 2,
         "tarskel_batch: target=target.txt: neither ec8, two_period nor a file that can be read: not a regular file.",
         Shape::nothing},
        {"--csv --png", records, "tarskel_batch", {"suite=[a.AT2]", "--csv", "--png", "pictures"}, 2,
         "tarskel_batch: --csv needs a folder name, not the option \"--png\"", Shape::nothing, {}, {"--png", "pictures"}},
        {"a list split inside its brackets", records, "tarskel_batch", {"suite=[a.AT2", "b.AT2]", "damping=[0.02", "0.05]"}, 0,
         "", Shape::document, {R"("damping":[0.02,0.05])", R"({"file":"b.AT2","dt":0.01)"}},
        // The records at the end of the issue.
        {"an AT2 of 3 values cut inside its last", [](const ProgramFolder& f) {
             f.write("cut.AT2", "PEER\nEVENT\nUNITS OF G\nNPTS= 3, DT= 0.01\n  1.3600000E-01  1.3600000E-01  1.36");
         },
         "tarskel_batch", {"option=1", "record=cut.AT2"}, 1,
         "tarskel_batch: cut.AT2: line 5: the file ends inside the value \"1.36\"; it was cut short", Shape::nothing},
        {"a MAT-file that is only its header", [](const ProgramFolder& f) {
             std::string header(128, ' ');
             header.replace(0, 30, "MATLAB 5.0 MAT-file, Platform:");
             header[124] = 0;
             header[125] = 1;
             header[126] = 'I';
             header[127] = 'M';
             f.write("head.mat", header);
         },
         "tarskel_batch", {"option=1", "record=head.mat"}, 1,
         "tarskel_batch: head.mat: the MAT-file holds no variable; it may end after its header", Shape::nothing},
        {"a record file name that is not UTF-8", [](const ProgramFolder& f) { f.write("r\xe9" "cord.AT2", at2_record(200)); },
         "zelk_batch", {"record=r\xe9" "cord.AT2", "ndof=2", "nummode=2", "numsteps=50", "it=0"}, 0, "", Shape::document,
         {"r" + replacement + "cord"}},
    };
}

TEST(HostileInput, StudiesSuitesAndRecordsAnswerOrRefuseByName) {
    for (const SurfaceRow& row : surface_rows()) {
        SCOPED_TRACE(std::string(row.what) + ": " + row.program);
        const ProgramFolder folder("surface");
        row.prepare(folder);
        const Ran ran = folder.run(row.program, row.args);
        EXPECT_EQ(ran.status, row.status) << ran.err;
        EXPECT_EQ(first_line(ran.err).substr(0, row.message.size()), row.message) << ran.err;
        if (row.message.empty()) {
            EXPECT_EQ(ran.err.find("terminate"), std::string::npos) << ran.err;
        }
        switch (row.shape) {
        case Shape::nothing: EXPECT_EQ(ran.out, ""); break;
        case Shape::document: EXPECT_TRUE(nlohmann::json::accept(ran.out)) << ran.out.substr(0, 400); break;
        case Shape::lines: {
            std::istringstream lines(ran.out);
            for (std::string line; std::getline(lines, line);)
                EXPECT_TRUE(nlohmann::json::accept(line)) << line.substr(0, 400);
            break;
        }
        }
        for (const std::string& text : row.out_holds)
            EXPECT_NE(ran.out.find(text), std::string::npos) << text << "\nin\n" << ran.out.substr(0, 2000);
        for (const std::string& name : row.absent) EXPECT_FALSE(fs::exists(folder.path() / name)) << name;
        std::cout << "[row] " << row.what << " | " << row.program << " | status " << ran.status << " | "
                  << first_line(ran.err) << '\n';
    }
}

// 5. A study fed slowly answers its first line before its input ends.
TEST(HostileInput, AStudyFedSlowlyAnswersEachLineBeforeItsInputEnds) {
    const ProgramFolder folder("stream");
    int to_child[2], from_child[2];
    ASSERT_EQ(::pipe(to_child), 0);
    ASSERT_EQ(::pipe(from_child), 0);
    const std::string program = (folder.path() / "zelk_batch").string();
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(to_child[0], 0);
        ::dup2(from_child[1], 1);
        for (int fd : {to_child[0], to_child[1], from_child[0], from_child[1]}) ::close(fd);
        ::execl(program.c_str(), program.c_str(), "--runs", "-", "--jobs", "2", static_cast<char*>(nullptr));
        ::_exit(126);
    }
    ::close(to_child[0]);
    ::close(from_child[1]);
    // One line of output, waiting at most `seconds`.
    const auto read_line = [&](int seconds) {
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        char c;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{from_child[0], POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            if (::read(from_child[0], &c, 1) != 1) break;
            if (c == '\n') return line;
            line += c;
        }
        return line;
    };
    const std::string first = "{\"id\": \"first\", " + quick_line + "}\n";
    ASSERT_EQ(::write(to_child[1], first.data(), first.size()), static_cast<ssize_t>(first.size()));
    const std::string answer = read_line(120);
    EXPECT_EQ(answer.substr(0, 41), R"({"line":1,"id":"first","status":"ok","sum)") << answer;
    const std::string second = "{\"id\": \"second\", " + quick_line + "}\n";
    ASSERT_EQ(::write(to_child[1], second.data(), second.size()), static_cast<ssize_t>(second.size()));
    ::close(to_child[1]);
    EXPECT_EQ(read_line(120).substr(0, 28), R"({"line":2,"id":"second","sta)");
    ::close(from_child[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// Runs that write files, each with the names it writes into the folder "out".
struct Writer {
    const char* what;
    std::string program;
    std::vector<std::string> small, large;  // arguments (large: output files larger than 16 kB)
    bool needs_png;
};

std::vector<Writer> writers() {
    const std::vector<std::string> suite{"suite=[a.AT2 b.AT2]", "pairs=1", "target=ec8", "ag=2", "ground=B",
                                         "spectrum_type=1", "match=[0.2 2]"};
    return {
        {"suite tables", "tarskel_batch", with(suite, {"--csv", "out"}),
         with(suite, {"damping=[0.02 0.05 0.1 0.2]", "--csv", "out"}), false},
        {"zelk_batch figure tables", "zelk_batch", with(quick_run, {"--csv", "out"}),
         {"ndof=2", "nummode=2", "quake=0", "freevib=1", "numsteps=3000", "it=0", "--csv", "out"}, false},
        {"option 2 tables", "tarskel_batch", {"option=2", "EQ=1", "SCALE2=1", "--csv", "out"},
         {"option=2", "EQ=1", "SCALE2=1", "--csv", "out"}, false},
        {"suite figures as PDF", "tarskel_batch", with(suite, {"--pdf", "out"}), with(suite, {"--pdf", "out"}), true},
        {"suite figures as PNG and SVG", "tarskel_batch", with(suite, {"--png", "out", "--svg", "out"}),
         with(suite, {"--png", "out", "--svg", "out"}), true},
        {"zelk_batch pictures", "zelk_batch", with(quick_run, {"--png", "out"}), with(quick_run, {"--svg", "out"}), true},
    };
}

void suite_records(const ProgramFolder& f) {
    f.write("a.AT2", at2_record(300, 0));
    f.write("b.AT2", at2_record(300, 1));
    save_record(f, record(3000));
}

std::map<std::string, std::string> files_in(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) files[entry.path().filename().string()] = file_text(entry.path());
    return files;
}

// 11. A link planted at an output name is replaced, and the file it points to kept as it was.
TEST(OutputFiles, APlantedLinkIsReplacedNeverFollowed) {
    for (const Writer& w : writers()) {
#ifndef ZELK_BATCH_PNG
        if (w.needs_png) continue;
#endif
        SCOPED_TRACE(w.what);
        const ProgramFolder folder("links");
        suite_records(folder);
        ASSERT_EQ(folder.run(w.program, w.small).status, 0) << folder.read("stderr.txt");
        const auto written = files_in(folder.path() / "out");
        ASSERT_FALSE(written.empty());
        folder.write("victim.txt", "keep me");
        for (const auto& [name, bytes] : written) {
            fs::remove(folder.path() / "out" / name);
            fs::create_symlink(folder.path() / "victim.txt", folder.path() / "out" / name);
        }
        const Ran ran = folder.run(w.program, w.small);
        EXPECT_EQ(ran.status, 0) << ran.err;
        EXPECT_EQ(folder.read("victim.txt"), "keep me");
        for (const auto& [name, bytes] : written) {
            EXPECT_FALSE(fs::is_symlink(folder.path() / "out" / name)) << name;
            EXPECT_EQ(fs::file_size(folder.path() / "out" / name), bytes.size()) << name;
        }
        EXPECT_EQ(files_in(folder.path() / "out").size(), written.size()) << "private files left behind";
    }
}

// 12. Past a file-size limit (a full device alike) the runner says which file it could not
// write, fails, and leaves the earlier file whole; nothing private is left behind.
TEST(OutputFiles, AFileSizeLimitNamesTheFileAndKeepsTheEarlierOne) {
    for (const Writer& w : writers()) {
#ifndef ZELK_BATCH_PNG
        if (w.needs_png) continue;
#endif
        SCOPED_TRACE(w.what);
        const ProgramFolder folder("limit");
        suite_records(folder);
        ASSERT_EQ(folder.run(w.program, w.small, "/dev/null").status, 0) << folder.read("stderr.txt");
        const auto before = files_in(folder.path() / "out");
        const Ran ran = folder.run(w.program, w.large, "/dev/null", 16 * 1024);
        EXPECT_EQ(ran.status, 1) << ran.err;
        const std::string named = w.program + ": cannot write out/";
        // (A picture library may print its own line first.)
        EXPECT_NE(ran.err.find(named), std::string::npos) << ran.err;
        // Every file is the earlier one, or whole: none is cut.
        const auto after = files_in(folder.path() / "out");
        for (const auto& [name, bytes] : after) {
            if (!before.count(name)) continue;
            if (ran.err.find("out/" + name + ":") != std::string::npos) {
                EXPECT_EQ(bytes, before.at(name)) << name << " is not the earlier file";
            }
        }
        for (const auto& [name, bytes] : after) EXPECT_EQ(name.find(".writing-"), std::string::npos) << name;
    }
}
