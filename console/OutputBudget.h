#pragma once

#include <QMutex>
#include <QWaitCondition>

namespace console {

// How much of the script's output may wait for the window at once. The script's thread takes
// from the budget before it hands output on and waits while none is left, so a tool that prints
// faster than the window shows is held back (its pipe fills) instead of filling memory.
class OutputBudget {
public:
    explicit OutputBudget(qsizetype limit) : limit_(limit) {}

    // Blocks while the output waiting would pass the limit; false once closed.
    bool take(qsizetype amount);
    // What the window has shown.
    void give(qsizetype amount);
    // For good: every take from now on returns at once.
    void close();

private:
    QMutex mutex_;
    QWaitCondition changed_;
    const qsizetype limit_;
    qsizetype waiting_ = 0;
    bool closed_ = false;
};

} // namespace console
