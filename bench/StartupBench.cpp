/*
 * Times how long CorrigexBase takes from spawn until its first top-level window is mapped, and
 * measures its resident memory once it has settled. Each measurement is paired against a small
 * reference window program, in alternated runs. startOnce spawns the program without
 * QT_QPA_PLATFORM, waits on XWatch for a map from that pid, reads VmRSS settleMs later and then
 * ends the process. startupBench measures against the reference twice, once with no argument and
 * once with --text, and so fills four rows.
 */
#include "Benches.h"
#include "XWatch.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// This is the process environment that spawnWithoutPlatformOverride copies and filters.
extern char** environ;

namespace bench {

namespace {

// Memory is read this long after the map, once the first paint is done.
constexpr int settleMs = 500;

// store owns copies of every environment entry except QT_QPA_PLATFORM, and envp points into those
// copies, so store must outlive the posix_spawn call. Returns -1 when the spawn fails.
pid_t spawnWithoutPlatformOverride(const QString& program, const QByteArray& argument) {
    QList<QByteArray> store;
    for (char** e = environ; *e; ++e) {
        if (!QByteArray(*e).startsWith("QT_QPA_PLATFORM="))
            store.append(QByteArray(*e));
    }
    std::vector<char*> envp;
    for (QByteArray& e : store)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    QByteArray path = QFile::encodeName(program);
    QByteArray extra = argument;
    // With an empty argument, the second slot is the nullptr that ends argv, so the program gets
    // no arguments.
    char* argv[] = {path.data(), extra.isEmpty() ? nullptr : extra.data(), nullptr};
    pid_t pid = -1;
    if (::posix_spawn(&pid, path.constData(), nullptr, nullptr, argv, envp.data()) != 0)
        return -1;
    return pid;
}

// Sends SIGTERM and allows 5 s before SIGKILL. waitpid then reaps the child, and the pidfd is
// closed last.
void endProcess(pid_t pid, int pidfd) {
    ::kill(pid, SIGTERM);
    if (!waitForExit(pidfd, 5000))
        ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ::close(pidfd);
}

// From just before exec to the map of the program's window, then its resident memory.
std::optional<std::vector<double>> startOnce(XWatch& x, const QString& program,
                                             const QByteArray& argument = {}) {
    // Old events are dropped so that a map left over from an earlier run can never be matched.
    x.discardEvents();
    const double started = nowMs();
    const pid_t pid = spawnWithoutPlatformOverride(program, argument);
    if (pid <= 0)
        return std::nullopt;
    const int pidfd = openPidfd(pid);
    double mapped = 0;
    const xcb_window_t window = x.waitForMap(pid, pidfd, 20000, &mapped);
    std::optional<double> memory;
    // Memory is read only when a window was mapped and the process is still alive after settleMs;
    // waitForExit doubles as the settling wait.
    if (window != 0 && !waitForExit(pidfd, settleMs))
        memory = memoryMegabytes("VmRSS", pid);
    endProcess(pid, pidfd);
    if (!memory)
        return std::nullopt;
    // Element 0 is the milliseconds until the map and element 1 is MiB; startupBench reads them as
    // quantities[0] and quantities[1].
    return std::vector<double>{mapped - started, *memory};
}

} // namespace

std::vector<Row> startupBench(const Options& options, XWatch& x, int runs) {
    Row time{QStringLiteral("a. Start-up: exec to window mapped"),
             QStringLiteral("-"),
             QStringLiteral("ms"),
             runs,
             {},
             1.15,
             {}};
    Row memory{QStringLiteral("a. Resident memory once shown (VmRSS)"),
               QStringLiteral("-"),
               QStringLiteral("MiB"),
               runs,
               {},
               1.2,
               {}};
    Row textTime{QStringLiteral("a. Start-up, against a reference that shows one label"),
                 QStringLiteral("-"),
                 QStringLiteral("ms"),
                 runs,
                 {},
                 0,
                 {}};
    Row textMemory{QStringLiteral("a. Memory, against a reference that shows one label"),
                   QStringLiteral("-"),
                   QStringLiteral("MiB"),
                   runs,
                   {},
                   0,
                   {}};
    // Without X, only the first two rows are returned, each holding the error.
    if (!x.ok()) {
        time.error = memory.error = QStringLiteral("no X display");
        return {time, memory};
    }
    const QString folder = QDir(options.workFolder).filePath(QStringLiteral("startup"));
    QDir().mkpath(folder);
    const QString previous = QDir::currentPath();
    QDir::setCurrent(folder);
    const QString ours = QDir(options.binFolder).filePath(QStringLiteral("CorrigexBase"));
    const QString reference =
        QDir(options.binFolder).filePath(QStringLiteral("bench-reference-window"));
    // The program under test always takes the first side. The reference gets the argument, which
    // is empty or --text.
    auto measure = [&](Row& timeRow, Row& memoryRow, const QByteArray& argument) {
        progress(QStringLiteral("%1, %2 pairs").arg(timeRow.measure).arg(runs));
        const Alternated result = alternate(
            runs, true, [&] { return startOnce(x, ours); },
            [&] { return startOnce(x, reference, argument); });
        if (!result.error.isEmpty()) {
            timeRow.error = memoryRow.error = result.error;
            return;
        }
        timeRow.paired = result.quantities[0];
        memoryRow.paired = result.quantities[1];
    };
    measure(time, memory, {});
    measure(textTime, textMemory, QByteArrayLiteral("--text"));
    QDir::setCurrent(previous);
    return {time, memory, textTime, textMemory};
}

} // namespace bench
