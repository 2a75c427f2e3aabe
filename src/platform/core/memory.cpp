#include "platform/core/memory.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>

namespace platform {
namespace {

std::uint64_t physical_memory() {
    const long pages = ::sysconf(_SC_PHYS_PAGES), page = ::sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || page <= 0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page);
}

std::uint64_t resource_limit(int resource) {
    rlimit limit{};
    if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::numeric_limits<std::uint64_t>::max();
    return limit.rlim_cur;
}

// The memory.max of the process's own control group (version 2); none when unset or unknown.
std::uint64_t control_group_limit() {
    std::ifstream groups("/proc/self/cgroup");
    std::string line;
    while (std::getline(groups, line)) {
        if (line.rfind("0::", 0) != 0) continue;
        std::ifstream max("/sys/fs/cgroup" + line.substr(3) + "/memory.max");
        std::uint64_t bytes = 0;
        if (max >> bytes) return bytes;  // "max" reads as no number: no limit
    }
    return std::numeric_limits<std::uint64_t>::max();
}

}  // namespace

std::uint64_t memory_limit() {
    // Read once: every data file read asks, and the answer does not change while a program runs.
    static const std::uint64_t limit =
        std::min({physical_memory(), resource_limit(RLIMIT_AS), resource_limit(RLIMIT_DATA), control_group_limit()});
    return limit;
}

std::string memory_text(double bytes) {
    if (!(bytes >= 1000)) return std::to_string(static_cast<long long>(std::max(bytes, 0.0))) + " bytes";
    static constexpr const char* units[] = {"kB", "MB", "GB", "TB", "PB", "EB"};
    int unit = 0;
    double value = bytes / 1000;
    while (value >= 999.5 && unit < 5) {
        value /= 1000;
        ++unit;
    }
    char text[32];
    const int decimals = value >= 99.95 ? 0 : value >= 9.995 ? 1 : 2;
    std::snprintf(text, sizeof text, "%.*f %s", decimals, value, units[unit]);
    return text;
}

}  // namespace platform
