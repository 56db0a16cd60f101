/*
 * Starts programs with fork and execve. PreparedExec builds argv and envp before the fork. In the
 * child, execInChild writes one byte to a close-on-exec pipe only when chdir or execve fails, so
 * the parent reading end of file means the exec succeeded. DetachedProcess::start keeps the child
 * and polls it with waitpid and WNOHANG, while startAndForget forks twice so that no zombie is
 * left behind.
 */
#include "Process.h"

#include "FileSystem.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

// Everything the child needs is built before fork, so that the child only calls
// async-signal-safe functions.
struct PreparedExec {
    // argv and envp point into these stores' bytes, which is why both stores are filled completely
    // before any pointer is taken.
    QByteArray program;
    QByteArray folder;
    QList<QByteArray> argumentStore;
    QList<QByteArray> environmentStore;
    std::vector<char*> argv;
    std::vector<char*> envp;

    explicit PreparedExec(const StartRequest& request)
        : program(encodePath(request.program)), folder(encodePath(request.workingFolder)) {
        // argv[0] is the program path itself, followed by the request's arguments.
        argumentStore.append(program);
        argumentStore.append(request.arguments);
        for (QByteArray& a : argumentStore)
            argv.push_back(a.data());
        argv.push_back(nullptr);

        // An inherited variable is dropped when it is removed or added by the request: with an
        // added PATH, the inherited PATH entry is skipped and the new one is appended at the end.
        for (char** e = environ; *e; ++e) {
            const QByteArray entry(*e);
            const QByteArray name = entry.left(entry.indexOf('='));
            bool replaced = request.removedEnvironment.contains(name);
            for (const auto& added : request.addedEnvironment)
                replaced = replaced || added.first == name;
            if (!replaced)
                environmentStore.append(entry);
        }
        for (const auto& added : request.addedEnvironment)
            environmentStore.append(added.first + '=' + added.second);
        for (QByteArray& e : environmentStore)
            envp.push_back(e.data());
        envp.push_back(nullptr);
    }

    // In the child: on any failure one byte goes down the report pipe.
    [[noreturn]] void execInChild(int reportFd) {
        // An empty folder keeps this process's current folder.
        if (folder.isEmpty() || ::chdir(folder.constData()) == 0)
            ::execve(program.constData(), argv.data(), envp.data());
        (void)!::write(reportFd, "x", 1);
        ::_exit(127);
    }
};

void closeQuietly(int fd) {
    if (fd >= 0)
        ::close(fd);
}

// Reports through a close-on-exec pipe whether execve succeeded in the child.
bool execSucceeded(int readEnd) {
    char byte;
    ssize_t n;
    do {
        n = ::read(readEnd, &byte, 1);
    } while (n < 0 && errno == EINTR);
    // End of file means the write end closed through exec's close-on-exec, or through the child's
    // exit without writing; a byte or a read error counts as failure.
    return n == 0;
}

} // namespace

std::unique_ptr<DetachedProcess> DetachedProcess::start(const StartRequest& request) {
    PreparedExec exec(request);
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return std::unique_ptr<DetachedProcess>(new DetachedProcess(-1));
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(report[0]);
        ::setsid();
        exec.execInChild(report[1]);
    }
    ::close(report[1]);
    if (pid < 0) {
        closeQuietly(report[0]);
        return std::unique_ptr<DetachedProcess>(new DetachedProcess(-1));
    }
    const bool ok = execSucceeded(report[0]);
    ::close(report[0]);
    // A failed exec ends the child with 127, and waitpid reaps it here.
    if (!ok) {
        ::waitpid(pid, nullptr, 0);
        return std::unique_ptr<DetachedProcess>(new DetachedProcess(-1));
    }
    return std::unique_ptr<DetachedProcess>(new DetachedProcess(pid));
}

DetachedProcess::~DetachedProcess() = default;

// ended_ is set whenever waitpid returns other than 0, an error included, so polling stops;
// status_ is set only for a normal exit, so after a signal it stays empty.
void DetachedProcess::poll() {
    if (pid_ <= 0 || ended_)
        return;
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(pid_, &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == 0)
        return;
    ended_ = true;
    if (r == pid_ && WIFEXITED(status))
        status_ = WEXITSTATUS(status);
}

bool DetachedProcess::isRunning() {
    poll();
    return pid_ > 0 && !ended_;
}

std::optional<int> DetachedProcess::exitStatus() {
    poll();
    return status_;
}

bool startAndForget(const StartRequest& request) {
    PreparedExec exec(request);
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return false;
    // The middle child forks the grandchild and exits at once, and its exit closes its copy of the
    // write end. The parent reaps it, then reads until the grandchild either execs or reports
    // failure; the middle child reports a failed fork the same way.
    const pid_t middle = ::fork();
    if (middle == 0) {
        ::close(report[0]);
        ::setsid();
        // The grandchild is adopted by init, which reaps it.
        const pid_t grandchild = ::fork();
        if (grandchild == 0)
            exec.execInChild(report[1]);
        if (grandchild < 0)
            (void)!::write(report[1], "x", 1);
        ::_exit(0);
    }
    ::close(report[1]);
    if (middle < 0) {
        ::close(report[0]);
        return false;
    }
    ::waitpid(middle, nullptr, 0);
    const bool ok = execSucceeded(report[0]);
    ::close(report[0]);
    return ok;
}

} // namespace platform
