#pragma once
// Replacing a file so that a reader sees the old file or the whole new one, never a part, and
// nobody else can steer where the bytes go: the new file is written in a private folder of its
// own beside the target (so no planted link or rival writer shares its name), flushed to the
// device, checked, and moved over the target in one rename.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// A fresh folder of unique name inside `parent`, readable and writable by its owner only;
// removed with everything in it when the object goes. Throws platform::Error when it cannot
// be made.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::filesystem::path& parent);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Flushes what was written to `file` down to the device (fsync), so that a full device or an
// input/output error shows here and not later. Never follows a link. Throws platform::Error.
void sync_to_device(const std::filesystem::path& file);

// Moves `from` over `to` in one step (both in one file system; a link at `to` is replaced, not
// followed), then flushes the folder's entry. Throws platform::Error; `to` is then untouched.
void move_over(const std::filesystem::path& from, const std::filesystem::path& to);

// A file being replaced: its new bytes go to a private file in a ScratchFolder beside the
// target, never through a link, and `commit` checks them, flushes them to the device and moves
// them over the target in one rename. Until then, and whenever a step fails, the target keeps
// its earlier bytes; the private file goes with the object. Every message names the target.
class ReplacingFile {
public:
    // Throws platform::Error when no private file can be made in the target's folder.
    explicit ReplacingFile(const std::filesystem::path& target);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Appends bytes; throws platform::Error on a short or failed write (a full device, a file
    // size limit: EFBIG with SIGXFSZ ignored).
    void write(std::string_view bytes);
    // Checks that the file holds every byte written, down to the last one read back, then
    // moves it over the target.
    void commit();

    // For writers that open a file by name (a picture library): they write the private file
    // at `scratch()`, then `commit_written(ending)` checks that the file is whole (its last
    // bytes hold `ending`, the closing mark of its format) and moves it over the target.
    const std::filesystem::path& scratch() const { return scratch_; }
    void commit_written(std::string_view ending);

    const std::filesystem::path& target() const { return target_; }

private:
    [[noreturn]] void fail(const std::string& what) const;
    std::filesystem::path target_;
    ScratchFolder folder_;
    std::filesystem::path scratch_;
    int descriptor_ = -1;
    std::uintmax_t written_ = 0;
    char last_ = 0;
};

// The one way the programs write a whole file: through a ReplacingFile. Throws platform::Error
// naming `target`; the earlier file is then untouched.
void write_file_replacing(const std::filesystem::path& target, std::string_view bytes);

// Reads a regular file without waiting on a FIFO or a device (it is opened without blocking and
// its type checked on the open descriptor). `size` is the file's size; `bytes` its first
// `read_at_most` bytes, or nothing when the size is beyond `largest`. Throws platform::Error
// whose message is the reason alone: "no such file", "not a regular file", "cannot be opened
// (...)", "cannot be read (...)".
struct FileBytes {
    std::string bytes;
    std::uintmax_t size = 0;
};
FileBytes read_regular_file(const std::filesystem::path& file, std::uintmax_t read_at_most,
                            std::uintmax_t largest = UINTMAX_MAX);

// An exclusive advisory lock on `lock_file`, held while the object lives: processes that take
// the same lock run their sections one after the other. The file is created when missing, never
// through a link, and left in place. Throws platform::Error.
class FileLock {
public:
    explicit FileLock(const std::filesystem::path& lock_file);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int descriptor_ = -1;
};

// The size and the 64-bit FNV-1a hash (16 hex digits) of a file's bytes: enough to tell a file
// from the one a program wrote, not a defence against forgery.
struct FileDigest {
    std::uintmax_t size = 0;
    std::string hash;
    bool operator==(const FileDigest&) const = default;
};
// Throws platform::Error when the file cannot be read.
FileDigest file_digest(const std::filesystem::path& file);

}  // namespace platform
