#pragma once

#include "FileSystem.h"
#include "SystemError.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// What the system has counted of a program's input and output, through any file or pipe.
struct IoCounters {
    std::uint64_t read = 0;
    std::uint64_t written = 0;
};

// A program run as a child that shares this process's input, output, errors and console, so
// that what it writes goes wherever this process's own output goes, untouched. A signal or
// Ctrl+C that would end this process reaches the child instead, and this process waits for it.
class FollowedProcess {
public:
    FollowedProcess() = default;
    // A child still running is waited for: it is never left alone or killed from here.
    ~FollowedProcess();
    FollowedProcess(const FollowedProcess&) = delete;
    FollowedProcess& operator=(const FollowedProcess&) = delete;

    // program is a path, not looked up; arguments are argv[1..], passed as given.
    SystemError start(const std::string& program, const std::vector<std::string>& arguments);

    // Waits up to timeoutMs for the child's end; true once it ended.
    bool waitForEnd(int timeoutMs);

    // Once it ended: the status to exit with so that the caller sees what the child did. POSIX:
    // its exit code, or 128 + the signal that ended it; Windows: its exit code as it is, a
    // crash's NTSTATUS included.
    std::uint32_t exitStatus() const { return status_; }
    // POSIX: the signal that ended it; none when it exited, and always on Windows.
    std::optional<int> endingSignal() const { return signal_; }

    // Once it ended, the counts at its end. None when the system does not tell.
    std::optional<IoCounters> ioCounters() const;

    // POSIX: the furthest offset of the child's open descriptors on that file; none when it
    // has none open or the system does not tell. Always none on Windows.
    std::optional<std::uint64_t> offsetIn(const FileIdentity& file) const;

private:
    std::intptr_t handle_ = -1; // POSIX: a pidfd, or -1; Windows: the process handle
    std::int64_t id_ = -1;
    bool ended_ = false;
    std::uint32_t status_ = 0;
    std::optional<int> signal_;
    std::optional<IoCounters> finalCounters_;
};

} // namespace platform
