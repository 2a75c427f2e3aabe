#pragma once
// A fresh folder that stands in for the program's folder while a test runs: files written
// into it are the ones found "beside the program". Removed with everything in it afterwards.
#include "platform/core/paths.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace testing_support {

class FixtureFolder {
public:
    FixtureFolder()
        : path_(std::filesystem::temp_directory_path() /
                ("zelk_app_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name())),
          override_((std::filesystem::remove_all(path_), std::filesystem::create_directories(path_), path_)) {}
    ~FixtureFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    FixtureFolder(const FixtureFolder&) = delete;
    FixtureFolder& operator=(const FixtureFolder&) = delete;

    std::filesystem::path file(const std::string& name) const { return path_ / name; }

    // Writes raw bytes, for files that are not what their name promises.
    void write_bytes(const std::string& name, const std::string& bytes) const {
        std::ofstream out(file(name), std::ios::binary);
        out << bytes;
    }

private:
    std::filesystem::path path_;
    platform::ProgramDirOverride override_;
};

}  // namespace testing_support
