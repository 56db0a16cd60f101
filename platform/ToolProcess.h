#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform {

// One program run to its end by the console, as cmd.exe runs a tool: same environment and
// working folder as this process, no input, and its output and errors merged into one stream.
// The program gets a process group of its own so that ending it also ends what it started.
// Not thread-safe: one thread drives it from start to wait.
class ToolProcess {
public:
    ToolProcess() = default;
    // A tool still running is terminated and reaped.
    ~ToolProcess();
    ToolProcess(const ToolProcess&) = delete;
    ToolProcess& operator=(const ToolProcess&) = delete;

    // Returns 0 once the program runs, else the errno of why it could not be started
    // (for a failed exec, the exec's own errno). arguments are argv[1..], passed as given.
    int start(const std::string& programPath, const std::vector<std::string>& arguments);

    // Output that arrives within timeoutMs; empty on a timeout and at the end.
    std::string readAvailable(int timeoutMs);
    // No more output will come: the tool ended and what it wrote has been read.
    bool atEnd() const { return ended_; }

    // SIGTERM to the tool's process group, then SIGKILL if the tool outlives the grace.
    void terminate(int graceMs = 2000);

    // Waits for the tool to end: its exit code, or 128 + the signal that ended it.
    int wait();
    // Once it ended: the system ended it for writing a file past this process's file size
    // limit, which it inherits.
    bool passedFileSizeLimit() const { return passedFileSizeLimit_; }
    // That limit in bytes; none when files may grow without one.
    static std::optional<std::uint64_t> fileSizeLimit();

    pid_t pid() const { return pid_; }

private:
    bool reap(bool block);
    std::string drain();
    void closePipe();

    pid_t pid_ = -1;
    int pipe_ = -1;
    int pidfd_ = -1;
    bool reaped_ = false;
    bool ended_ = true;
    int code_ = -1;
    bool passedFileSizeLimit_ = false;
};

} // namespace platform
