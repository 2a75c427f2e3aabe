#include "platform/core/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <limits>

namespace platform {
namespace {

// Exit statuses of the child besides 0.
constexpr int exit_work_threw = 3;
constexpr int exit_output_lost = 4;

// The child's address space now, in bytes: the ceiling is set relative to it, since a forked
// child starts with all of its parent's mappings (under AddressSanitizer, terabytes of
// reserved shadow memory).
std::uint64_t address_space_in_use() {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGE_SIZE));
}

bool write_all(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

[[noreturn]] void child_main(int out_fd, const std::function<std::string()>& work, const ChildLimits& limits) {
    const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null_fd >= 0) {
        ::dup2(null_fd, STDOUT_FILENO);
        ::dup2(null_fd, STDERR_FILENO);
    }
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    // A fault ends the child plainly, whatever handlers the parent installed (a sanitizer's
    // report, a toolkit's crash handler): the parent only needs to see the signal.
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) std::signal(fault, SIG_DFL);
    const std::uint64_t ceiling = address_space_in_use() + limits.memory_bytes;
    const rlimit memory{ceiling, ceiling};
    ::setrlimit(RLIMIT_AS, &memory);
    int status = 0;
    try {
        if (!write_all(out_fd, work())) status = exit_output_lost;
    } catch (...) {
        status = exit_work_threw;
    }
    ::_exit(status);
}

std::string seconds_text(std::chrono::milliseconds time) {
    return std::to_string(time.count() / 1000) + "." + std::to_string(time.count() % 1000 / 100) + " s";
}

struct Pipe {
    int read_end = -1, write_end = -1;
    Pipe() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) == 0) read_end = fds[0], write_end = fds[1];
    }
    ~Pipe() {
        close_read();
        close_write();
    }
    void close_read() {
        if (read_end >= 0) ::close(read_end);
        read_end = -1;
    }
    void close_write() {
        if (write_end >= 0) ::close(write_end);
        write_end = -1;
    }
};

}  // namespace

ChildOutcome run_in_child(const std::function<std::string()>& work, const ChildLimits& limits) {
    Pipe pipe;
    if (pipe.read_end < 0) return {std::nullopt, "could not be started: no pipe (" + std::string(std::strerror(errno)) + ")"};
    const pid_t child = ::fork();
    if (child < 0) return {std::nullopt, "could not be started (" + std::string(std::strerror(errno)) + ")"};
    if (child == 0) {
        ::close(pipe.read_end);
        child_main(pipe.write_end, work, limits);
    }
    pipe.close_write();

    // Read until the child closes its end, it sends more than allowed, or time runs out.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + limits.time;
    std::string output;
    std::string failure;
    char buffer[65536];
    while (failure.empty()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            failure = "took longer than " + seconds_text(limits.time);
            break;
        }
        pollfd ready{pipe.read_end, POLLIN, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(std::min<long long>(left, std::numeric_limits<int>::max())));
        if (polled < 0 && errno == EINTR) continue;
        if (polled <= 0) continue;  // the deadline is checked above
        const ssize_t n = ::read(pipe.read_end, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // end of the child's output
        if (output.size() + static_cast<std::size_t>(n) > limits.output_bytes) {
            failure = "sent more data than its result may hold";
            break;
        }
        output.append(buffer, static_cast<std::size_t>(n));
    }
    pipe.close_read();
    if (!failure.empty()) ::kill(child, SIGKILL);

    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!failure.empty()) return {std::nullopt, failure};
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        return {std::nullopt, "stopped on signal " + std::to_string(signal) + " (" + ::strsignal(signal) + ")"};
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {std::nullopt, "failed with exit status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1)};
    return {std::move(output), {}};
}

}  // namespace platform
