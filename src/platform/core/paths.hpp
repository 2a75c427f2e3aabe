#pragma once
// Files that ship "beside the program" are looked up in the folder of the running
// executable, so the programs work from any working directory.
#include <filesystem>
#include <string_view>

namespace platform {

// The folder holding the running executable.
std::filesystem::path program_dir();

// program_dir() / name.
std::filesystem::path beside_program(std::string_view name);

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

}  // namespace platform
