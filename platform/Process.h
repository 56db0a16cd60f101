#pragma once

#include "SystemError.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

using EnvironmentChanges = std::vector<std::pair<std::string, std::string>>;

struct StartRequest {
    std::string program; // a path; never looked up on the PATH
    std::vector<std::string> arguments;
    std::string workingFolder;
    EnvironmentChanges addedEnvironment;         // added to (or replacing in) this environment
    std::vector<std::string> removedEnvironment; // names not passed on
    std::string windowTitle; // Windows: the title of the console it gets; empty, the default
    // How large the program and what it starts may make a file; 0 for no bound. POSIX: any file
    // (the system's file size limit, which ends a program that writes past it). Windows: the
    // boundedFiles, watched while the program runs; past the limit the program and everything
    // it started are ended.
    std::uint64_t fileSizeLimit = 0;
    std::vector<std::string> boundedFiles;
};

// A program started so that it outlives this process, and not waited for. Its end can be
// polled without blocking, or watched through endHandle().
class DetachedProcess {
public:
    static std::unique_ptr<DetachedProcess> start(const StartRequest& request);
    ~DetachedProcess();
    DetachedProcess(const DetachedProcess&) = delete;
    DetachedProcess& operator=(const DetachedProcess&) = delete;

    bool started() const { return id_ > 0; }
    // Why it could not be started; no error once it started.
    SystemError startError() const { return startError_; }
    bool isRunning();
    // The exit status once it ended normally; none while running, after a signal, or when it
    // never started. Windows: the exit code however it ended (a crash's too).
    std::optional<int> exitStatus();
    std::int64_t processId() const { return id_; }
    // Becomes readable (POSIX: a pidfd) or signalled (Windows: the process handle) when the
    // process ends; -1 when there is none to watch.
    std::intptr_t endHandle() const { return endHandle_; }
    // Windows: it was ended because a bounded file grew past the limit.
    bool stoppedAtSizeLimit() const;

private:
    struct SizeWatch;
    DetachedProcess();
    void poll();

    std::unique_ptr<SizeWatch> sizeWatch_; // Windows only

    std::int64_t id_ = -1;
    std::intptr_t endHandle_ = -1;
    SystemError startError_;
    bool ended_ = false;
    std::optional<int> status_;
};

// Starts a program and forgets it: nothing is kept, and no zombie is left behind.
bool startAndForget(const StartRequest& request);

// The path of this process's own program file.
std::string ownProgramPath();

// The system's command interpreter: Windows' cmd.exe (from ComSpec, else the system folder),
// /bin/sh on POSIX.
std::string commandInterpreterPath();

} // namespace platform
