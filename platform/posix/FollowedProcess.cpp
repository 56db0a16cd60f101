/*
 * Starts a program and follows it to its end on Linux. Signals that end this process are handed on
 * to the child, and the child's exit is seen through its pidfd or by polling. Its read and write
 * counters and file positions are read from /proc. The child is left unreaped until its last
 * counters are taken, then reaped, and its status becomes an exit code or 128 plus the ending
 * signal. followedChild is the one piece of state the signal handler shares with start and
 * waitForEnd.
 */
#include "FollowedProcess.h"

#include "Descriptors.h"
#include "PreparedExec.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {

namespace {

// The child's pid for the signal handler, 0 when none is followed; sig_atomic_t so the handler
// reads it whole.
volatile sig_atomic_t followedChild = 0;

// The child is in this process's group and gets the terminal's signals itself; one sent to
// this process alone is handed on, and this process stays to report the child's end.
void handOn(int signal) {
    if (followedChild > 0)
        ::kill(static_cast<pid_t>(followedChild), signal);
}

void handOnEndingSignals() {
    struct sigaction action {};
    action.sa_handler = handOn;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls this process is blocked in resume after a signal is handed on.
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        ::sigaction(signal, &action, nullptr);
}

std::optional<IoCounters> countersOf(std::int64_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/io");
    std::string name;
    std::uint64_t value = 0;
    IoCounters counters;
    int found = 0;
    while (file >> name >> value) {
        if (name == "rchar:") {
            counters.read = value;
            ++found;
        } else if (name == "wchar:") {
            counters.written = value;
            ++found;
        }
    }
    // Both rchar and wchar must be found; an unreadable file, as for a process already gone, gives
    // none.
    if (found != 2)
        return std::nullopt;
    return counters;
}

std::optional<std::uint64_t> positionIn(const std::string& fdinfo) {
    std::ifstream file(fdinfo);
    std::string name;
    std::uint64_t value = 0;
    if (file >> name >> value && name == "pos:")
        return value;
    return std::nullopt;
}

} // namespace

FollowedProcess::~FollowedProcess() {
    // Waits without a limit for a started child, a second at a time, so that it is reaped before
    // the handle closes.
    while (id_ > 0 && !ended_)
        waitForEnd(1000);
    if (handle_ >= 0)
        ::close(static_cast<int>(handle_));
}

SystemError FollowedProcess::start(const std::string& program,
                                   const std::vector<std::string>& arguments) {
    StartRequest request;
    request.program = program;
    request.arguments = arguments;
    posix::PreparedExec exec(request);
    handOnEndingSignals();
    // The function given to startChild puts the four signals back to their default action, so the
    // child is not left with the handler.
    const posix::StartedChild child = posix::startChild(exec, [] {
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
            ::signal(signal, SIG_DFL);
    });
    if (child.error != 0)
        return {child.error};
    id_ = child.pid;
    followedChild = child.pid;
    if (child.pidfd >= 0)
        handle_ = child.pidfd;
    return {};
}

bool FollowedProcess::waitForEnd(int timeoutMs) {
    if (id_ <= 0 || ended_)
        return true;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const pid_t pid = static_cast<pid_t>(id_);
    int status = 0;
    for (;;) {
        // Not reaped yet, so that what it read and wrote can still be counted.
        siginfo_t info{};
        // WNOWAIT only looks: the ended child stays a zombie whose /proc/<pid>/io can still be
        // read before waitpid reaps it.
        const int waited =
            ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
        if (waited == 0 && info.si_pid == pid) {
            finalCounters_ = countersOf(id_);
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        if (waited < 0 && errno != EINTR) {
            // Nothing left to wait for; whatever happened, it is not a success.
            ended_ = true;
            status_ = 255;
            return true;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // A timeout of 0 still checks once, then returns false while the child runs.
        if (left.count() <= 0)
            return false;
        // The pidfd becomes readable when the child ends; without one, the loop checks again every
        // 100 ms at most.
        if (handle_ >= 0) {
            struct pollfd end {
                static_cast<int>(handle_), POLLIN, 0
            };
            ::poll(&end, 1, static_cast<int>(left.count()));
        } else {
            ::usleep(static_cast<useconds_t>(std::min<long long>(left.count(), 100) * 1000));
        }
    }
    ended_ = true;
    followedChild = 0;
    if (WIFEXITED(status)) {
        status_ = static_cast<std::uint32_t>(WEXITSTATUS(status));
    } else if (WIFSIGNALED(status)) {
        signal_ = WTERMSIG(status);
        // A child killed by SIGKILL, signal 9, gives 137.
        status_ = 128u + static_cast<std::uint32_t>(*signal_);
    } else {
        status_ = 255;
    }
    return true;
}

std::optional<IoCounters> FollowedProcess::ioCounters() const {
    if (id_ <= 0)
        return std::nullopt;
    // After the end, these are the counters taken just before reaping, since /proc no longer has
    // the process.
    return ended_ ? finalCounters_ : countersOf(id_);
}

std::optional<std::uint64_t> FollowedProcess::offsetIn(const FileIdentity& file) const {
    if (id_ <= 0 || ended_)
        return std::nullopt;
    const std::string folder = "/proc/" + std::to_string(id_);
    DIR* descriptors = ::opendir((folder + "/fd").c_str());
    if (!descriptors)
        return std::nullopt;
    std::optional<std::uint64_t> furthest;
    while (const dirent* entry = ::readdir(descriptors)) {
        if (entry->d_name[0] == '.')
            continue;
        struct stat st {};
        // stat through /proc/<pid>/fd/<n> reaches the open file itself, which is matched by device
        // and inode.
        if (::stat((folder + "/fd/" + entry->d_name).c_str(), &st) != 0 ||
            static_cast<std::uint64_t>(st.st_dev) != file.device ||
            static_cast<std::uint64_t>(st.st_ino) != file.file)
            continue;
        // Of several descriptors open on the same file, the furthest position wins; none when the
        // file is not open.
        if (const auto at = positionIn(folder + "/fdinfo/" + entry->d_name))
            furthest = std::max(furthest.value_or(0), *at);
    }
    ::closedir(descriptors);
    return furthest;
}

} // namespace platform
