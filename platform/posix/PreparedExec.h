#pragma once

#include "Descriptors.h"
#include "Process.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

// How a child process is made ready to run a program, shared by the calls that start one.
namespace platform::posix {

inline bool hasName(const std::string& entry, const std::string& name) {
    return entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
           entry[name.size()] == '=';
}

// Everything the child needs is built before fork, so that the child only calls
// async-signal-safe functions.
struct PreparedExec {
    std::string program;
    std::string folder;
    std::vector<std::string> argumentStore;
    std::vector<std::string> environmentStore;
    std::vector<char*> argv;
    std::vector<char*> envp;

    rlim_t fileSizeLimit = RLIM_INFINITY;

    explicit PreparedExec(const StartRequest& request)
        : program(request.program), folder(request.workingFolder) {
        if (request.fileSizeLimit > 0)
            fileSizeLimit = static_cast<rlim_t>(request.fileSizeLimit);
        argumentStore.push_back(program);
        argumentStore.insert(argumentStore.end(), request.arguments.begin(),
                             request.arguments.end());
        for (std::string& a : argumentStore)
            argv.push_back(a.data());
        argv.push_back(nullptr);

        for (char** e = environ; *e; ++e) {
            const std::string entry(*e);
            const auto named = [&entry](const std::string& name) { return hasName(entry, name); };
            const bool replaced =
                std::any_of(request.removedEnvironment.begin(), request.removedEnvironment.end(),
                            named) ||
                std::any_of(request.addedEnvironment.begin(), request.addedEnvironment.end(),
                            [&named](const auto& added) { return named(added.first); });
            if (!replaced)
                environmentStore.push_back(entry);
        }
        for (const auto& added : request.addedEnvironment)
            environmentStore.push_back(added.first + '=' + added.second);
        for (std::string& e : environmentStore)
            envp.push_back(e.data());
        envp.push_back(nullptr);
    }

    // In the child: on any failure its errno goes down the report pipe.
    [[noreturn]] void execInChild(int reportFd) {
        // Inherited by every program it starts; hard too, so that none of them can lift it.
        const struct rlimit limit { fileSizeLimit, fileSizeLimit };
        const bool bounded =
            fileSizeLimit == RLIM_INFINITY || ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
        if (bounded && (folder.empty() || ::chdir(folder.c_str()) == 0))
            ::execve(program.c_str(), argv.data(), envp.data());
        const int error = errno;
        (void)!::write(reportFd, &error, sizeof error);
        ::_exit(127);
    }
};

struct StartedChild {
    pid_t pid = -1;
    long pidfd = -1; // close-on-exec; -1 where the system has none
    int error = 0;   // fork's or execve's errno; the child is reaped then
};

// Forks a child that calls `inChild` (async-signal-safe calls only) and runs the prepared
// program; returns once execve succeeded or failed.
inline StartedChild startChild(PreparedExec& exec, void (*inChild)()) {
    StartedChild child;
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        child.error = errno;
        return child;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(report[0]);
        inChild();
        exec.execInChild(report[1]);
    }
    const int forkError = errno;
    ::close(report[1]);
    if (pid < 0) {
        ::close(report[0]);
        child.error = forkError;
        return child;
    }
    child.error = execErrorFrom(report[0]);
    ::close(report[0]);
    if (child.error != 0) {
        ::waitpid(pid, nullptr, 0);
        return child;
    }
    child.pid = pid;
    child.pidfd = ::syscall(SYS_pidfd_open, pid, 0);
    if (child.pidfd >= 0)
        ::fcntl(static_cast<int>(child.pidfd), F_SETFD, FD_CLOEXEC);
    return child;
}

} // namespace platform::posix
