#include "platform/core/paths.hpp"

#include <cstdlib>
#include <system_error>

namespace platform {
namespace {

std::filesystem::path& override_dir() {
    static std::filesystem::path dir;
    return dir;
}

std::filesystem::path& override_records_dir() {
    static std::filesystem::path dir;
    return dir;
}

}  // namespace

std::filesystem::path user_records_dir() {
    if (!override_records_dir().empty()) return override_records_dir();
    if (!override_dir().empty()) return {};
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && *data == '/') return std::filesystem::path(data) / "zelkarion" / "records";
    const char* home = std::getenv("HOME");
    if (home && *home == '/') return std::filesystem::path(home) / ".local" / "share" / "zelkarion" / "records";
    return {};
}

std::filesystem::path record_file(std::string_view name) {
    const std::filesystem::path user = user_records_dir();
    if (!user.empty()) {
        std::error_code ec;
        std::filesystem::path mine = user / std::filesystem::path(name);
        if (std::filesystem::exists(mine, ec)) return mine;
    }
    return beside_program(name);
}

std::filesystem::path program_dir() {
    if (!override_dir().empty()) return override_dir();
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::filesystem::current_path();
    return exe.parent_path();
}

std::filesystem::path beside_program(std::string_view name) { return program_dir() / std::filesystem::path(name); }

std::optional<std::string> irregular_file_kind(const std::filesystem::path& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    switch (fs::status(path, ec).type()) {
        case fs::file_type::regular:
        case fs::file_type::not_found:
        case fs::file_type::none: return std::nullopt;
        case fs::file_type::directory: return "a directory";
        case fs::file_type::fifo: return "a named pipe";
        case fs::file_type::socket: return "a socket";
        case fs::file_type::character: return "a character device";
        case fs::file_type::block: return "a block device";
        default: return "not a regular file";
    }
}

ProgramDirOverride::ProgramDirOverride(std::filesystem::path dir) : previous_(override_dir()) {
    override_dir() = std::move(dir);
}

ProgramDirOverride::~ProgramDirOverride() { override_dir() = previous_; }

UserRecordsDirOverride::UserRecordsDirOverride(std::filesystem::path dir) : previous_(override_records_dir()) {
    override_records_dir() = std::move(dir);
}

UserRecordsDirOverride::~UserRecordsDirOverride() { override_records_dir() = previous_; }

}  // namespace platform
