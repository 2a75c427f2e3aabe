#include "platform/core/paths.hpp"

#include <system_error>

namespace platform {
namespace {

std::filesystem::path& override_dir() {
    static std::filesystem::path dir;
    return dir;
}

}  // namespace

std::filesystem::path program_dir() {
    if (!override_dir().empty()) return override_dir();
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::filesystem::current_path();
    return exe.parent_path();
}

std::filesystem::path beside_program(std::string_view name) { return program_dir() / std::filesystem::path(name); }

ProgramDirOverride::ProgramDirOverride(std::filesystem::path dir) : previous_(override_dir()) {
    override_dir() = std::move(dir);
}

ProgramDirOverride::~ProgramDirOverride() { override_dir() = previous_; }

}  // namespace platform
