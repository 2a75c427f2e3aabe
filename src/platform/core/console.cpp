#include "platform/core/console.hpp"

#include <iostream>

namespace platform {
namespace {

// The sink every console line goes to; the process's standard output unless a capture is
// active.
std::function<void(std::string_view)>& sink() {
    static std::function<void(std::string_view)> current = [](std::string_view line) {
        std::cout << line << '\n' << std::flush;
    };
    return current;
}

}  // namespace

void console_line(std::string_view line) { sink()(line); }

void console_warning(std::string_view message) {
    std::string line = "Warning: ";
    line += message;
    console_line(line);
}

ConsoleCapture::ConsoleCapture() : previous_(sink()) {
    sink() = [this](std::string_view line) { lines_.emplace_back(line); };
}

ConsoleCapture::~ConsoleCapture() { sink() = previous_; }

std::string ConsoleCapture::text() const {
    std::string out;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (i) out += '\n';
        out += lines_[i];
    }
    return out;
}

}  // namespace platform
