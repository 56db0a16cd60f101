#pragma once

#include <QMutex>
#include <QWaitCondition>

namespace console {

// Hands a pause from the script's thread to the window: the script waits for a key press
// there, or for the window to close. A key pressed while nobody waits is not kept for later.
class PauseGate {
public:
    // Blocks until press() or close(); false once closed.
    bool wait();
    void press();
    // For good: every wait from now on returns false at once.
    void close();

private:
    QMutex mutex_;
    QWaitCondition changed_;
    bool waiting_ = false;
    bool pressed_ = false;
    bool closed_ = false;
};

} // namespace console
