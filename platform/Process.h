#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <sys/types.h>
#include <utility>

namespace platform {

using Environment = QList<std::pair<QByteArray, QByteArray>>;

struct StartRequest {
    QString program; // a path; never looked up on the PATH
    QList<QByteArray> arguments;
    QString workingFolder;
    Environment addedEnvironment;         // added to (or replacing in) this process's environment
    QList<QByteArray> removedEnvironment; // names not passed on
};

// A program started in a session of its own, so that it outlives this process, and not waited
// for. Its end can be polled without blocking.
class DetachedProcess {
public:
    static std::unique_ptr<DetachedProcess> start(const StartRequest& request);
    ~DetachedProcess();
    DetachedProcess(const DetachedProcess&) = delete;
    DetachedProcess& operator=(const DetachedProcess&) = delete;

    bool started() const { return pid_ > 0; }
    bool isRunning();
    // The exit status once it ended normally; none while running, after a signal, or when it
    // never started.
    std::optional<int> exitStatus();
    pid_t pid() const { return pid_; }

private:
    explicit DetachedProcess(pid_t pid) : pid_(pid) {}
    void poll();

    pid_t pid_;
    bool ended_ = false;
    std::optional<int> status_;
};

// Starts a program and forgets it: nothing is kept, and no zombie is left behind.
bool startAndForget(const StartRequest& request);

} // namespace platform
