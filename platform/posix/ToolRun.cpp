/*
 * Runs a tool to completion in a forked child that has its own process group, with stdin from
 * /dev/null and stdout and stderr sent to one pipe. Output is collected until every writer closes
 * the pipe or the deadline passes; on a timeout the whole group is killed, and the child is reaped
 * in either case. status is filled in only when the program started, did not time out and exited
 * normally.
 */
#include "ToolRun.h"

#include "PreparedExec.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {

ToolRunResult runTool(const StartRequest& request, int timeoutMs) {
    ToolRunResult result;
    posix::PreparedExec exec(request);
    int output[2];
    int report[2];
    // Failures before the fork return the result unchanged.
    if (::pipe2(output, O_CLOEXEC) != 0)
        return result;
    if (::pipe2(report, O_CLOEXEC) != 0) {
        ::close(output[0]);
        ::close(output[1]);
        return result;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        // A group of its own, so that a tool that hangs is ended with what it started.
        ::setpgid(0, 0);
        const int nothing = ::open("/dev/null", O_RDONLY);
        ::dup2(nothing, 0);
        ::dup2(output[1], 1);
        ::dup2(output[1], 2);
        exec.execInChild(report[1]);
    }
    ::close(output[1]);
    ::close(report[1]);
    if (pid < 0) {
        ::close(output[0]);
        ::close(report[0]);
        return result;
    }
    int execError = 0;
    // The read returns 0 when a successful execve closes the close-on-exec write end, and more
    // than 0 when the child wrote its errno.
    const bool execFailed = ::read(report[0], &execError, sizeof execError) > 0;
    ::close(report[0]);
    result.started = !execFailed;

    // The deadline is counted from after the exec outcome is known.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char buffer[1 << 16];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) {
            result.timedOut = true;
            ::kill(-pid, SIGKILL);
            break;
        }
        struct pollfd ready {
            output[0], POLLIN, 0
        };
        // The pipe is blocking, so the read comes only after poll reports it ready or interrupted;
        // EAGAIN is still retried.
        if (::poll(&ready, 1, static_cast<int>(left)) < 0 && errno != EINTR)
            break;
        const ssize_t n = ::read(output[0], buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        // Zero means the tool and every child that inherited its output have closed it.
        if (n <= 0)
            break; // every writer is gone
        result.output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(output[0]);
    int status = 0;
    // The wait blocks until the child has ended; when the group was killed, this comes soon after.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (result.started && !result.timedOut && WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    return result;
}

} // namespace platform
