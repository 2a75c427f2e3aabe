#pragma once
// Pictures of what the programs show: every open figure rendered to a PNG file, for people to
// look at after a test run or a scripted session.
#include "platform/graphics/renderer.hpp"

#include <string>
#include <vector>

namespace platform::graphics {

// Writes one PNG per open figure (its whole window, menu and tool bar included) into `folder`,
// created when missing, named "<prefix>_<figure>_<title>.png" with the title reduced to
// letters, digits and '_'. Returns the paths written. Throws platform::Error naming the folder
// or the file when one cannot be created or written to its last byte.
std::vector<std::string> write_snapshots(Renderer& renderer, const std::string& folder, const std::string& prefix);

}  // namespace platform::graphics
