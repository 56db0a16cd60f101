/*
 * Runs one command-line tool in a new process group, with stdin from /dev/null and stdout and
 * stderr merged into one non-blocking pipe. The caller pulls output in chunks with readAvailable,
 * which also drains the rest and marks the end once the tool is reaped. wait() blocks without
 * reading, and terminate() sends SIGTERM to the group and then SIGKILL. pid_, pipe_, pidfd_,
 * reaped_, ended_ and code_ are shared by all methods, and reap() is the only place that sets the
 * exit code. start() may reuse the object only after the previous tool is reaped.
 */
#include "ToolProcess.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace platform {

namespace {

// Output a finished tool's children may still be writing is not waited for past this.
constexpr size_t DrainLimit = 1 << 20;

// nanosleep writes the time left back into t, so after EINTR the loop sleeps only the rest: 1500
// ms becomes {1 s, 500000000 ns}.
void sleepMs(int ms) {
    struct timespec t {
        ms / 1000, (ms % 1000) * 1000000L
    };
    while (::nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

// Milliseconds since start, as a steady clock counts them.
class Stopwatch {
public:
    int elapsed() const {
        return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - start_)
                                    .count());
    }

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

} // namespace

// terminate() ends and reaps the tool first, so no zombie is left when the object goes.
ToolProcess::~ToolProcess() {
    terminate();
    closePipe();
    if (pidfd_ >= 0)
        ::close(pidfd_);
}

// Returns 0 or an errno value, and EBUSY while the previous tool is unreaped.
int ToolProcess::start(const std::string& programPath, const std::vector<std::string>& arguments) {
    if (pid_ > 0 && !reaped_)
        return EBUSY;
    closePipe();
    if (pidfd_ >= 0)
        ::close(pidfd_);
    pidfd_ = -1;

    // argv points into store, which must outlive the posix_spawn call.
    std::vector<std::string> store{programPath};
    store.insert(store.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : store)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return errno;

    // posix_spawn does the part in the child itself, so nothing unsafe runs between fork and
    // exec, and a failed exec comes back as its errno.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicated descriptors 1 and 2 lose close-on-exec, while both original pipe ends keep
    // it, so only stdout and stderr reach the tool.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                              POSIX_SPAWN_SETSIGDEF);
    // Process group 0 makes the tool the leader of a new group, so kill(-pid_) also reaches its
    // children.
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t signalSet;
    sigemptyset(&signalSet);
    // An empty mask keeps the tool from inheriting signals this process blocks.
    posix_spawnattr_setsigmask(&attributes, &signalSet);
    // Signals this process ignores (SIGPIPE, say) must not stay ignored in the tool.
    sigfillset(&signalSet);
    sigdelset(&signalSet, SIGKILL);
    sigdelset(&signalSet, SIGSTOP);
    posix_spawnattr_setsigdefault(&attributes, &signalSet);

    pid_t pid = -1;
    // posix_spawn does not search PATH, so argv[0] must be a usable path.
    const int error = ::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(fds[1]);
    if (error != 0) {
        ::close(fds[0]);
        return error;
    }
    ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    pipe_ = fds[0];
    pid_ = pid;
    // Lets a wait for output also wake when the tool ends; without it, short sleeps do.
    pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    reaped_ = false;
    ended_ = false;
    code_ = -1;
    passedFileSizeLimit_ = false;
    return 0;
}

// Returns true once the tool has ended. code_ is the exit status, or 128 plus the signal number
// (SIGKILL 9 gives 137); a waitpid failure gives 1.
bool ToolProcess::reap(bool block) {
    if (reaped_)
        return true;
    if (pid_ <= 0)
        return false;
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == 0)
        return false;
    reaped_ = true;
    if (r != pid_)
        code_ = 1; // reaped elsewhere: never report a success we did not see
    else if (WIFEXITED(status))
        code_ = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        code_ = 128 + WTERMSIG(status);
    else
        code_ = 1;
    // SIGXFSZ is the signal sent when a write goes past RLIMIT_FSIZE.
    passedFileSizeLimit_ = r == pid_ && WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ;
    return true;
}

// Reads 64 KiB chunks while under DrainLimit, so the result can exceed it by less than one chunk.
// Reading stops at EAGAIN (nothing buffered now) or at end of file.
std::string ToolProcess::drain() {
    std::string rest;
    char buffer[1 << 16];
    while (pipe_ >= 0 && rest.size() < DrainLimit) {
        const ssize_t n = ::read(pipe_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        rest.append(buffer, static_cast<size_t>(n));
    }
    return rest;
}

void ToolProcess::closePipe() {
    if (pipe_ >= 0)
        ::close(pipe_);
    pipe_ = -1;
}

// Returns the first chunk that arrives. Once the tool is reaped, it returns the drained rest and
// sets ended_, after which every call returns empty. While the tool still runs, an empty result
// means the timeout passed.
std::string ToolProcess::readAvailable(int timeoutMs) {
    if (ended_)
        return {};
    const Stopwatch timer;
    for (;;) {
        if (reap(false)) {
            std::string rest = drain();
            closePipe();
            ended_ = true;
            return rest;
        }
        const int remaining = std::max(0, timeoutMs - timer.elapsed());
        // Without a pidfd, poll waits at most 20 ms so that the tool's end is noticed soon.
        const int slice = pidfd_ >= 0 ? remaining : std::min(remaining, 20);
        struct pollfd fds[2];
        nfds_t count = 0;
        if (pipe_ >= 0)
            fds[count++] = {pipe_, POLLIN, 0};
        if (pidfd_ >= 0)
            fds[count++] = {pidfd_, POLLIN, 0};
        // With neither the pipe nor a pidfd to wait on, only sleeping is left.
        if (count == 0)
            sleepMs(slice);
        else if (::poll(fds, count, slice) < 0 && errno != EINTR)
            sleepMs(std::min(slice, 20));

        // The pipe is always added first, so fds[0] is the pipe whenever pipe_ is open.
        if (pipe_ >= 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            char buffer[1 << 16];
            const ssize_t n = ::read(pipe_, buffer, sizeof buffer);
            if (n > 0)
                return std::string(buffer, static_cast<size_t>(n));
            if (n == 0)
                closePipe(); // from now on only the tool's end is awaited
        }
        // A tool that ends right at the deadline makes reap() true here; the loop then goes round
        // once more and returns the drained rest.
        if (timer.elapsed() >= timeoutMs && !reap(false))
            return {};
    }
}

// Signals the whole group, waits up to graceMs for it to exit, then kills the group and reaps with
// a blocking wait.
void ToolProcess::terminate(int graceMs) {
    if (pid_ <= 0 || reaped_)
        return;
    ::kill(-pid_, SIGTERM);
    const Stopwatch timer;
    while (!reap(false) && timer.elapsed() < graceMs) {
        if (pidfd_ >= 0) {
            struct pollfd fd {
                pidfd_, POLLIN, 0
            };
            ::poll(&fd, 1, std::max(1, graceMs - timer.elapsed()));
        } else {
            sleepMs(10);
        }
    }
    if (!reaped_) {
        ::kill(-pid_, SIGKILL);
        reap(true);
    }
}

// This process's soft limit, which spawned tools inherit; nullopt when it is unlimited or cannot
// be read.
std::optional<std::uint64_t> ToolProcess::fileSizeLimit() {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::nullopt;
    return static_cast<std::uint64_t>(limit.rlim_cur);
}

// Blocks until the tool is reaped, then closes the pipe. Any output left in the pipe is discarded.
int ToolProcess::wait() {
    if (pid_ <= 0)
        return code_;
    reap(true);
    closePipe();
    ended_ = true;
    return code_;
}

} // namespace platform
