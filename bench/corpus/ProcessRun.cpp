/*
 * Runs an external program in a child process with a time limit, a file size limit, added
 * environment variables and optional folder binds, and collects its combined output. runProcess
 * builds argv and envp before the fork, so the child only redirects, mounts and execs. A
 * close-on-exec pipe carries the child's errno when chdir or exec fails. The parent reads the
 * output from a pipe or leaves it in a file, kills the child's whole process group at the deadline
 * or once the child ends, and reaps it.
 */
#include "ProcessRun.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace corpus {
namespace {

// The output kept from a program that prints more than the caller wants to hold.
class KeptOutput {
public:
    // Keeps about half the limit from the start of the output and the rest from its end, counting
    // the bytes that fall between.
    explicit KeptOutput(std::size_t limit) : limit_(limit) {}

    void append(const char* data, std::size_t size) {
        // The head takes bytes until it holds half the limit, and everything after goes to the
        // tail. With a limit of 10 and 25 bytes written, the head holds bytes 0-4, the tail holds
        // the last 5, and 15 bytes are dropped.
        const std::size_t headRoom = limit_ / 2 > head_.size() ? limit_ / 2 - head_.size() : 0;
        const std::size_t toHead = std::min(headRoom, size);
        head_.append(data, toHead);
        tail_.append(data + toHead, size - toHead);
        // The tail is trimmed from the front down to the limit minus half, so an odd limit gives
        // the tail the extra byte.
        if (tail_.size() > limit_ - limit_ / 2) {
            dropped_ += tail_.size() - (limit_ - limit_ / 2);
            tail_.erase(0, tail_.size() - (limit_ - limit_ / 2));
        }
    }

    std::string text() const {
        if (dropped_ == 0)
            return head_ + tail_;
        // The marker appears only when something was dropped.
        return head_ + "\n[... " + std::to_string(dropped_) + " bytes left out ...]\n" + tail_;
    }

private:
    std::size_t limit_;
    std::size_t dropped_ = 0;
    std::string head_;
    std::string tail_;
};

// Returns the current environment with every variable named in added left out; the added entries
// go last, in their given order.
std::vector<std::string>
environmentWith(const std::vector<std::pair<std::string, std::string>>& added) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        bool replaced = false;
        for (const auto& [addedName, value] : added)
            replaced = replaced || addedName == name;
        if (!replaced)
            entries.push_back(text);
    }
    for (const auto& [name, value] : added)
        entries.push_back(name + '=' + value);
    return entries;
}

// The pointers stay valid only while strings lives and is not changed; the final nullptr ends the
// array for execve.
std::vector<char*> pointersTo(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings)
        pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Only async-signal-safe calls between fork and exec: the parent has other threads.
[[noreturn]] void startChild(const ProcessRequest& request, int outputFd, int errorPipe,
                             char* const* argv, char* const* envp) {
    ::setpgid(0, 0);
    // The child gets its own mount namespace, remounted private recursively so that its binds do
    // not reach the parent's mounts; each pair binds folder onto seenAt. If unshare or the remount
    // fails, the binds are skipped.
    if (!request.folderBinds.empty() && ::unshare(CLONE_NEWNS) == 0 &&
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0) {
        for (const auto& [folder, seenAt] : request.folderBinds)
            ::mount(folder.c_str(), seenAt.c_str(), nullptr, MS_BIND, nullptr);
    }
    // RLIMIT_FSIZE caps each file the program writes. Going past it raises SIGXFSZ, which is
    // ignored here, so the write fails instead of the process being killed.
    if (request.limits.maxFileBytes > 0) {
        const rlimit limit{request.limits.maxFileBytes, request.limits.maxFileBytes};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Ignored signals stay ignored across exec.
    ::signal(SIGXFSZ, SIG_IGN);
    ::signal(SIGPIPE, SIG_DFL);
    // stdin reads /dev/null; stdout and stderr share one descriptor, so the two streams are
    // interleaved in the order they are written.
    const int devNull = ::open("/dev/null", O_RDONLY);
    ::dup2(devNull, 0);
    ::dup2(outputFd, 1);
    ::dup2(outputFd, 2);
    // A chdir failure is reported the same way as an exec failure: errno on the error pipe, then
    // exit 127.
    if (!request.workingFolder.empty() && ::chdir(request.workingFolder.c_str()) != 0) {
        const int error = errno;
        [[maybe_unused]] const ssize_t written = ::write(errorPipe, &error, sizeof error);
        ::_exit(127);
    }
    ::execve(argv[0], argv, envp);
    const int error = errno;
    [[maybe_unused]] const ssize_t written = ::write(errorPipe, &error, sizeof error);
    ::_exit(127);
}

} // namespace

// The checks go in order: not started, then timeout, then signal, then exit code.
std::string ProcessResult::status() const {
    if (!started)
        return "not started: " + output;
    if (timedOut)
        return "timed out after " + std::to_string(limits.timeoutSeconds) + " s";
    if (signal == SIGXFSZ)
        return "SIGXFSZ (file size limit of " + std::to_string(limits.maxFileBytes >> 20) + " MiB)";
    if (signal != 0)
        return std::string("signal ") + ::strsignal(signal);
    return "exit " + std::to_string(exitCode);
}

// A name containing a slash is used as given. Otherwise each PATH folder is tried for an
// executable file, with empty entries skipped, and the bare name is returned unchanged when none
// matches.
std::string findOnPath(const std::string& name) {
    if (name.find('/') != std::string::npos)
        return name;
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    // The test start <= size lets the entry after the last colon be tried; "a::b" gives a, an
    // empty entry that is skipped, and b.
    while (start <= folders.size()) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        const std::string candidate = folders.substr(start, end - start) + '/' + name;
        if (end > start && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return name;
}

ProcessResult runProcess(const ProcessRequest& request) {
    const auto started = std::chrono::steady_clock::now();
    ProcessResult result;
    result.limits = request.limits;
    // argv[0] holds the resolved path, and execve runs that path.
    std::vector<std::string> argStrings{findOnPath(request.program)};
    argStrings.insert(argStrings.end(), request.arguments.begin(), request.arguments.end());
    std::vector<std::string> envStrings = environmentWith(request.environment);
    const std::vector<char*> argv = pointersTo(argStrings);
    const std::vector<char*> envp = pointersTo(envStrings);

    int outputPipe[2] = {-1, -1};
    int outputFd = -1;
    // Without outputPath, the output comes through a pipe and is kept in memory; with it, the
    // output goes straight to the file and result.output stays empty.
    if (request.outputPath.empty()) {
        if (::pipe2(outputPipe, O_CLOEXEC) != 0) {
            result.output = std::strerror(errno);
            return result;
        }
        outputFd = outputPipe[1];
    } else {
        outputFd =
            ::open(request.outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (outputFd < 0) {
            result.output = request.outputPath + ": " + std::strerror(errno);
            return result;
        }
    }
    // Because of close-on-exec, a successful execve closes the child's end and the parent's read
    // returns 0; on a failure, the child writes errno first.
    int errorPipe[2];
    if (::pipe2(errorPipe, O_CLOEXEC) != 0) {
        result.output = std::strerror(errno);
        return result;
    }

    const pid_t pid = ::fork();
    if (pid == 0)
        startChild(request, outputFd, errorPipe[1], argv.data(), envp.data());
    ::close(errorPipe[1]);
    ::close(outputFd);
    if (pid < 0) {
        result.output = std::strerror(errno);
        ::close(errorPipe[0]);
        if (outputPipe[0] >= 0)
            ::close(outputPipe[0]);
        return result;
    }
    ::setpgid(pid, pid); // also here, so that a kill of the group never misses it
    int childErrno = 0;
    // Blocks until the exec succeeds or fails; the read returns more than 0 bytes only when the
    // child wrote errno.
    const bool execFailed = ::read(errorPipe[0], &childErrno, sizeof childErrno) > 0;
    ::close(errorPipe[0]);

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(request.limits.timeoutSeconds);
    // poll waits at most one second at a time, so the deadline is checked at least that often;
    // with no timeout, the loop keeps waiting one second at a time.
    const auto remainingMs = [&]() -> int {
        if (request.limits.timeoutSeconds <= 0)
            return 1000;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        return static_cast<int>(std::max<long long>(0, std::min<long long>(left.count(), 1000)));
    };
    const auto pastDeadline = [&] {
        return request.limits.timeoutSeconds > 0 && Clock::now() >= deadline;
    };

    KeptOutput kept(request.keptOutputBytes);
    int status = 0;
    bool reaped = false;
    if (outputPipe[0] >= 0) {
        char buffer[65536];
        for (;;) {
            pollfd fd{outputPipe[0], POLLIN, 0};
            const int ready = ::poll(&fd, 1, remainingMs());
            if (ready > 0) {
                const ssize_t n = ::read(outputPipe[0], buffer, sizeof buffer);
                if (n > 0) {
                    kept.append(buffer, static_cast<std::size_t>(n));
                    continue;
                }
                // End of file, once every writer has closed the pipe, stops the reading; an EINTR
                // goes on to the deadline check and the next poll.
                if (n == 0 || errno != EINTR)
                    break;
            }
            // At the deadline the whole group is killed, and the loop below reaps the child.
            if (pastDeadline()) {
                result.timedOut = true;
                ::kill(-pid, SIGKILL);
                break;
            }
        }
        ::close(outputPipe[0]);
    }
    // The group is killed while the ended program is still a zombie, so that its number cannot
    // have gone to another process yet.
    for (;;) {
        siginfo_t info{};
        // WNOWAIT checks for an ended child without reaping it, so the pid stays reserved while
        // its group is killed.
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 &&
            errno != EINTR)
            break;
        // si_pid stays zero while the child is still running.
        if (info.si_pid == pid) {
            ::kill(-pid, SIGKILL); // anything it left running in its group
            reaped = ::waitpid(pid, &status, 0) == pid;
            break;
        }
        // When the output goes to a file, the deadline is caught here, checked every 20 ms.
        if (pastDeadline() && !result.timedOut) {
            result.timedOut = true;
            ::kill(-pid, SIGKILL);
        }
        ::usleep(20000);
    }

    result.output = kept.text();
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // When the exec failed, the output is replaced by the program path and errno's text, and
    // started stays false.
    if (execFailed) {
        result.output = argStrings[0] + ": " + std::strerror(childErrno);
        return result;
    }
    result.started = true;
    // exitCode and signal keep their defaults if reaping failed.
    if (reaped && WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    else if (reaped && WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    // A run that timed out reports only the timeout, not the SIGKILL that ended it.
    if (result.timedOut)
        result.signal = 0;
    return result;
}

} // namespace corpus
