#pragma once
// Pictures of what the programs show: every open figure rendered to a PNG file, for people to
// look at after a test run or a scripted session.
#include "platform/graphics/renderer.hpp"

#include <memory>
#include <string>
#include <vector>

class QApplication;

namespace platform::graphics {

// The Qt application of a command-line program that draws without a display: the off-screen
// platform unless QT_QPA_PLATFORM names another, and only critical and fatal Qt messages on
// standard error (the off-screen platform notes every window feature it lacks). One at a time.
class OffscreenApplication {
public:
    explicit OffscreenApplication(const std::string& program_name);
    ~OffscreenApplication();
    OffscreenApplication(const OffscreenApplication&) = delete;
    OffscreenApplication& operator=(const OffscreenApplication&) = delete;

private:
    std::string name_;
    int argc_ = 1;
    char* argv_[2] = {};
    std::unique_ptr<QApplication> app_;
};

// Writes one PNG per open figure (its whole window, menu and tool bar included) into `folder`,
// created when missing, named "<prefix>_<figure>_<title>.png" with the title reduced to
// letters, digits and '_'. Returns the paths written. Throws platform::Error naming the folder
// or the file when one cannot be created or written to its last byte.
std::vector<std::string> write_snapshots(Renderer& renderer, const std::string& folder, const std::string& prefix);

}  // namespace platform::graphics
