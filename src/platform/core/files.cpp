#include "platform/core/files.hpp"

#include "platform/core/errors.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <vector>

namespace platform {
namespace {

std::string why() { return std::strerror(errno); }

// Closes a descriptor at the end of a scope.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

ScratchFolder::ScratchFolder(const std::filesystem::path& parent) {
    std::string name = (parent / ".writing-XXXXXX").string();
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data()))
        throw Error("no working folder can be made in " + parent.string() + ": " + why());
    path_ = buffer.data();
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void sync_to_device(const std::filesystem::path& file) {
    Descriptor d{::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
    if (d.fd < 0) throw Error(file.string() + " cannot be opened to be flushed: " + why());
    if (::fsync(d.fd) != 0) throw Error(file.string() + " cannot be flushed to the device: " + why());
}

void move_over(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0)
        throw Error(to.string() + " cannot be replaced: " + why());
    // The rename itself reaches the device with the folder's entry.
    const std::filesystem::path folder = to.has_parent_path() ? to.parent_path() : std::filesystem::path(".");
    Descriptor d{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (d.fd >= 0) ::fsync(d.fd);
}

namespace {

// The private folder of a ReplacingFile, whose failure names the file to be written.
std::filesystem::path folder_of(const std::filesystem::path& target) {
    return target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
}

}  // namespace

ReplacingFile::ReplacingFile(const std::filesystem::path& target) try
    : target_(target),
      folder_(folder_of(target)),
      scratch_(folder_ / "new") {
    // A link at the name is replaced; a device, a pipe or a folder there is no file to replace.
    struct stat there {};
    if (::lstat(target_.c_str(), &there) == 0 && !S_ISREG(there.st_mode) && !S_ISLNK(there.st_mode))
        fail("it is not a regular file");
    descriptor_ = ::open(scratch_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (descriptor_ < 0) fail("a private file cannot be made beside it: " + why());
} catch (const Error& e) {
    if (std::string(e.what()).rfind("cannot write ", 0) == 0) throw;
    throw Error("cannot write " + target.string() + ": " + e.what());
}

ReplacingFile::~ReplacingFile() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

void ReplacingFile::fail(const std::string& what) const {
    throw Error("cannot write " + target_.string() + ": " + what);
}

void ReplacingFile::write(std::string_view bytes) {
    if (descriptor_ < 0) fail("the file is closed");
    while (!bytes.empty()) {
        const ssize_t n = ::write(descriptor_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail(n < 0 ? why() : "nothing more can be written");
        written_ += static_cast<std::uintmax_t>(n);
        last_ = bytes[static_cast<std::size_t>(n) - 1];
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void ReplacingFile::commit() {
    if (descriptor_ < 0) fail("the file is closed");
    if (::fsync(descriptor_) != 0) fail("it cannot be flushed to the device: " + why());
    struct stat st {};
    if (::fstat(descriptor_, &st) != 0 || static_cast<std::uintmax_t>(st.st_size) != written_)
        fail("the device holds fewer bytes than were written");
    if (written_ > 0) {
        Descriptor reading{::open(scratch_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
        char last = 0;
        if (reading.fd < 0 || ::pread(reading.fd, &last, 1, static_cast<off_t>(written_ - 1)) != 1 || last != last_)
            fail("its last byte cannot be read back");
    }
    const int fd = descriptor_;
    descriptor_ = -1;
    if (::close(fd) != 0) fail(why());
    move_over(scratch_, target_);
}

void ReplacingFile::commit_written(std::string_view ending) {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
        descriptor_ = -1;
    }
    // The writer may have replaced the file it was given; what is there now is read.
    Descriptor reading{::open(scratch_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
    struct stat st {};
    if (reading.fd < 0 || ::fstat(reading.fd, &st) != 0 || !S_ISREG(st.st_mode)) fail("the drawing was not written");
    const std::size_t tail = std::min<std::size_t>(static_cast<std::size_t>(st.st_size), ending.size() + 64);
    std::string last(tail, '\0');
    if (tail > 0 && ::pread(reading.fd, last.data(), tail, static_cast<off_t>(st.st_size) - static_cast<off_t>(tail)) !=
                        static_cast<ssize_t>(tail))
        fail("its end cannot be read back: " + why());
    if (st.st_size == 0 || last.find(ending) == std::string::npos)
        fail("the drawing is cut short (" + std::to_string(st.st_size) + " bytes)");
    if (::fsync(reading.fd) != 0) fail("it cannot be flushed to the device: " + why());
    move_over(scratch_, target_);
}

void write_file_replacing(const std::filesystem::path& target, std::string_view bytes) {
    ReplacingFile file(target);
    file.write(bytes);
    file.commit();
}

FileBytes read_regular_file(const std::filesystem::path& file, std::uintmax_t read_at_most, std::uintmax_t largest) {
    Descriptor d{::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    if (d.fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) throw Error("no such file");
        throw Error("cannot be opened (" + why() + ")");
    }
    struct stat st {};
    if (::fstat(d.fd, &st) != 0) throw Error("cannot be read (" + why() + ")");
    if (!S_ISREG(st.st_mode)) throw Error("not a regular file");
    FileBytes out;
    out.size = static_cast<std::uintmax_t>(st.st_size);
    if (out.size > largest) return out;
    ::fcntl(d.fd, F_SETFL, ::fcntl(d.fd, F_GETFL) & ~O_NONBLOCK);
    const std::uintmax_t wanted = std::min(out.size, read_at_most);
    out.bytes.resize(static_cast<std::size_t>(wanted));
    std::size_t have = 0;
    while (have < out.bytes.size()) {
        const ssize_t n = ::read(d.fd, out.bytes.data() + have, out.bytes.size() - have);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw Error("cannot be read (" + why() + ")");
        if (n == 0) break;  // shorter than it was: what is there is what is read
        have += static_cast<std::size_t>(n);
    }
    out.bytes.resize(have);
    return out;
}

FileLock::FileLock(const std::filesystem::path& lock_file) {
    descriptor_ = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor_ < 0) throw Error(lock_file.string() + " cannot be opened as a lock: " + why());
    int status;
    do status = ::flock(descriptor_, LOCK_EX);
    while (status != 0 && errno == EINTR);
    if (status != 0) {
        const std::string message = lock_file.string() + " cannot be locked: " + why();
        ::close(descriptor_);
        throw Error(message);
    }
}

FileLock::~FileLock() {
    if (descriptor_ >= 0) ::close(descriptor_);  // closing releases the lock
}

FileDigest file_digest(const std::filesystem::path& file) {
    Descriptor d{::open(file.c_str(), O_RDONLY | O_CLOEXEC)};
    if (d.fd < 0) throw Error(file.string() + " cannot be read: " + why());
    std::uint64_t hash = 0xcbf29ce484222325ull;
    FileDigest digest;
    std::vector<unsigned char> block(1 << 16);
    for (;;) {
        const ssize_t n = ::read(d.fd, block.data(), block.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw Error(file.string() + " cannot be read: " + why());
        if (n == 0) break;
        for (ssize_t i = 0; i < n; ++i) hash = (hash ^ block[static_cast<std::size_t>(i)]) * 0x100000001b3ull;
        digest.size += static_cast<std::uintmax_t>(n);
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    digest.hash = text;
    return digest;
}

}  // namespace platform
