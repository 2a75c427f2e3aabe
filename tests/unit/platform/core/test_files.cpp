// The one writer of the programs' files: a private file renamed over the name, never through a
// link, checked to its last byte, and the earlier file kept whenever a step fails.
#include "platform/core/errors.hpp"
#include "platform/core/files.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string text_of(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Folder {
public:
    Folder() : path_(fs::temp_directory_path() / ("files_test_" + std::to_string(::getpid()))) {
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~Folder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }
    std::size_t entries() const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(path_), fs::directory_iterator()));
    }

private:
    fs::path path_;
};

TEST(ReplacingFile, ALinkAtTheNameIsReplacedAndItsTargetKept) {
    const Folder folder;
    const fs::path victim = folder.path() / "victim", name = folder.path() / "out.csv";
    std::ofstream(victim) << "keep me";
    fs::create_symlink(victim, name);
    platform::write_file_replacing(name, "1,2\n");
    EXPECT_FALSE(fs::is_symlink(name));
    EXPECT_EQ(text_of(name), "1,2\n");
    EXPECT_EQ(text_of(victim), "keep me");
    EXPECT_EQ(folder.entries(), 2u) << "the private folder is gone";
}

TEST(ReplacingFile, NothingReachesTheNameUntilCommitted) {
    const Folder folder;
    const fs::path name = folder.path() / "table.csv";
    std::ofstream(name) << "earlier";
    {
        platform::ReplacingFile file(name);
        file.write("a,b\n");
        EXPECT_EQ(text_of(name), "earlier");
    }  // dropped: a failed run
    EXPECT_EQ(text_of(name), "earlier");
    EXPECT_EQ(folder.entries(), 1u);
    platform::ReplacingFile file(name);
    file.write("a,b\n");
    file.write("c,d\n");
    file.commit();
    EXPECT_EQ(text_of(name), "a,b\nc,d\n");
}

// A picture library writes the private file by name; a file without its format's closing mark
// was cut and is refused, the earlier one kept.
TEST(ReplacingFile, AFileWrittenByNameIsCheckedForItsClosingMark) {
    const Folder folder;
    const fs::path name = folder.path() / "figure.svg";
    std::ofstream(name) << "<svg>earlier</svg>\n";
    {
        platform::ReplacingFile file(name);
        std::ofstream(file.scratch()) << "<svg><path d=\"M 0";
        try {
            file.commit_written("</svg>");
            ADD_FAILURE() << "a cut drawing was accepted";
        } catch (const platform::Error& e) {
            EXPECT_EQ(std::string(e.what()), "cannot write " + name.string() + ": the drawing is cut short (17 bytes)");
        }
    }
    EXPECT_EQ(text_of(name), "<svg>earlier</svg>\n");
    platform::ReplacingFile file(name);
    std::ofstream(file.scratch()) << "<svg>new</svg>\n";
    file.commit_written("</svg>");
    EXPECT_EQ(text_of(name), "<svg>new</svg>\n");
}

// Past a file-size limit, with the signal ignored as the programs ignore it, the write fails
// with a message naming the file, and the earlier file stays whole. Run in a child, whose
// limit does not touch the test.
TEST(ReplacingFile, AFileSizeLimitFailsTheWriteAndKeepsTheEarlierFile) {
    const Folder folder;
    const fs::path name = folder.path() / "big.csv";
    std::ofstream(name) << "earlier";
    const fs::path message = folder.path() / "message";
    const pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        try {
            platform::write_file_replacing(name, std::string(10000, 'x'));
            ::_exit(0);
        } catch (const platform::Error& e) {
            std::ofstream(message) << e.what();
            ::_exit(1);
        }
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(text_of(message), "cannot write " + name.string() + ": File too large");
    EXPECT_EQ(text_of(name), "earlier");
    EXPECT_EQ(folder.entries(), 2u) << "the private folder is gone";
}

TEST(ReadRegularFile, PipesAndFoldersAreRefusedWithoutWaiting) {
    const Folder folder;
    ::mkfifo((folder.path() / "pipe").c_str(), 0644);
    const std::pair<fs::path, const char*> cases[] = {
        {folder.path() / "pipe", "not a regular file"},
        {folder.path(), "not a regular file"},
        {folder.path() / "missing", "no such file"},
    };
    for (const auto& [file, reason] : cases) {
        try {
            platform::read_regular_file(file, 100);
            ADD_FAILURE() << file;
        } catch (const platform::Error& e) {
            EXPECT_EQ(std::string(e.what()), reason) << file;
        }
    }
    std::ofstream(folder.path() / "ten") << "0123456789";
    const platform::FileBytes head = platform::read_regular_file(folder.path() / "ten", 4);
    EXPECT_EQ(head.bytes, "0123");
    EXPECT_EQ(head.size, 10u);
    EXPECT_EQ(platform::read_regular_file(folder.path() / "ten", 100, 5).bytes, "") << "beyond the largest: nothing read";
}

}  // namespace
