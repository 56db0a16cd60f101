#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>

// One console started on a command script; never waited for, only asked how it is doing.
class ConsoleRun {
public:
    virtual ~ConsoleRun() = default;
    virtual bool isRunning() = 0;
    // The exit status once it ended; none while it runs, when it was killed, or never started.
    virtual std::optional<int> exitStatus() = 0;
    virtual qint64 processId() const = 0; // 0 when it never started
};

class ConsoleLauncher {
public:
    virtual ~ConsoleLauncher() = default;
    // Starts the console on the script with the current folder as its working folder.
    virtual std::shared_ptr<ConsoleRun> start(const QString& scriptPath) = 0;
};

// Starts our console program from a fixed path, with the tool password in its environment.
class ProcessConsoleLauncher : public ConsoleLauncher {
public:
    ProcessConsoleLauncher(QString consoleProgram, QByteArray toolPassword);
    std::shared_ptr<ConsoleRun> start(const QString& scriptPath) override;

    // The console program beside the running executable.
    static QString consoleBesideApplication();

private:
    QString consoleProgram_;
    QByteArray toolPassword_;
};
