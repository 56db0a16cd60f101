#pragma once

#include "OutputBudget.h"
#include "PauseGate.h"
#include "ScriptInterpreter.h"

#include <QByteArray>
#include <QThread>

#include <atomic>

namespace console {

// Runs one script off the GUI thread. What the script shows leaves through output(), queued
// to the window; key presses and the window's closing come back through pressKey() and stop().
class ScriptThread : public QThread {
    Q_OBJECT
public:
    explicit ScriptThread(QByteArray script, QObject* parent = nullptr);

    // Thread-safe, as are stop() and shown().
    void pressKey() { gate_.press(); }
    // The window has shown that much of the output (in characters).
    void shown(qsizetype amount) { budget_.give(amount); }
    // Ends a running tool or a pause, and with them the script.
    void stop();
    // The script's status, once finished.
    int status() const { return status_; }

signals:
    void output(const QString& text);

protected:
    void run() override;

private:
    void send(const QString& text);

    QByteArray script_;
    PauseGate gate_;
    OutputBudget budget_{1 << 20};
    ScriptInterpreter interpreter_;
    std::atomic<int> status_{1};
};

} // namespace console
