#pragma once
// Files that ship "beside the program" are looked up in the folder of the running
// executable, so the programs work from any working directory.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The folder holding the running executable.
std::filesystem::path program_dir();

// program_dir() / name.
std::filesystem::path beside_program(std::string_view name);

// The user's own records folder, where imported records go: $XDG_DATA_HOME/zelkarion/records
// (~/.local/share/zelkarion/records when unset). Empty while program_dir() is overridden, so
// that tests see only their fixtures, unless a UserRecordsDirOverride names one.
std::filesystem::path user_records_dir();

// A record file: the user's records folder when it holds `name`, else beside the program.
std::filesystem::path record_file(std::string_view name);

// What an existing path is when it is not a regular file (symbolic links followed): "a
// directory", "a named pipe", "a socket", "a character device", "a block device" or "not a
// regular file". Nothing for a regular file and for a path that does not exist.
std::optional<std::string> irregular_file_kind(const std::filesystem::path& path);

// Overrides program_dir() for the lifetime of the object (tests point it at fixtures).
class ProgramDirOverride {
public:
    explicit ProgramDirOverride(std::filesystem::path dir);
    ~ProgramDirOverride();
    ProgramDirOverride(const ProgramDirOverride&) = delete;
    ProgramDirOverride& operator=(const ProgramDirOverride&) = delete;

private:
    std::filesystem::path previous_;
};

// Overrides user_records_dir() for the lifetime of the object.
class UserRecordsDirOverride {
public:
    explicit UserRecordsDirOverride(std::filesystem::path dir);
    ~UserRecordsDirOverride();
    UserRecordsDirOverride(const UserRecordsDirOverride&) = delete;
    UserRecordsDirOverride& operator=(const UserRecordsDirOverride&) = delete;

private:
    std::filesystem::path previous_;
};

}  // namespace platform
