/*
 * Starts programs that run on past the caller. DetachedProcess::start forks through startChild
 * with the child calling setsid, then keeps the child's pid and pidfd, or the start error. poll
 * reaps without blocking and records the exit code. startAndForget forks twice, so the program's
 * parent exits at once and the caller reaps only that middle process. The file also reports the
 * shell path and this program's own executable path.
 */
#include "Process.h"

#include "Descriptors.h"
#include "PreparedExec.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

using posix::PreparedExec;

} // namespace

struct DetachedProcess::SizeWatch {};

DetachedProcess::DetachedProcess() = default;

// The system ends a program that writes past the limit itself; nothing is watched here.
bool DetachedProcess::stoppedAtSizeLimit() const {
    return false;
}

// A process object is always returned; on failure it carries startError_ and no id.
std::unique_ptr<DetachedProcess> DetachedProcess::start(const StartRequest& request) {
    std::unique_ptr<DetachedProcess> process(new DetachedProcess());
    PreparedExec exec(request);
    // A session of its own: the console outlives this program and its terminal.
    const posix::StartedChild child = posix::startChild(exec, [] { ::setsid(); });
    if (child.error != 0) {
        process->startError_ = {child.error};
        return process;
    }
    process->id_ = child.pid;
    process->endHandle_ = child.pidfd;
    return process;
}

DetachedProcess::~DetachedProcess() {
    if (endHandle_ >= 0)
        ::close(static_cast<int>(endHandle_));
}

// poll makes no system call before a start or after the end, and a result of 0 means the child
// still runs. A failed waitpid also marks the process ended. status_ is set only on a normal exit,
// so a death by signal leaves it unchanged.
void DetachedProcess::poll() {
    if (id_ <= 0 || ended_)
        return;
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(static_cast<pid_t>(id_), &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == 0)
        return;
    ended_ = true;
    if (r == id_ && WIFEXITED(status))
        status_ = WEXITSTATUS(status);
}

// The grandchild inherits the report pipe's write end. A successful execve closes it through
// O_CLOEXEC, while a failure writes its errno into it. The caller reads the pipe after reaping the
// middle process; since the grandchild still holds the write end, the read waits until the exec
// succeeds or fails.
bool startAndForget(const StartRequest& request) {
    PreparedExec exec(request);
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return false;
    const pid_t middle = ::fork();
    if (middle == 0) {
        ::close(report[0]);
        ::setsid();
        // The grandchild is adopted by init, which reaps it.
        const pid_t grandchild = ::fork();
        if (grandchild == 0)
            exec.execInChild(report[1]);
        // A failed second fork is reported through the same pipe, so the caller sees it as a start
        // error.
        if (grandchild < 0) {
            const int error = errno;
            (void)!::write(report[1], &error, sizeof error);
        }
        ::_exit(0);
    }
    ::close(report[1]);
    if (middle < 0) {
        ::close(report[0]);
        return false;
    }
    ::waitpid(middle, nullptr, 0);
    const bool ok = posix::execErrorFrom(report[0]) == 0;
    ::close(report[0]);
    return ok;
}

std::string commandInterpreterPath() {
    return "/bin/sh";
}

// readlink adds no terminating null, so the string is cut to the n bytes it returned. A failure
// (-1) gives an empty path.
std::string ownProgramPath() {
    std::string path(PATH_MAX, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    path.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return path;
}

} // namespace platform
