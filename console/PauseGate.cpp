/*
 * wait clears pressed_ and sets waiting_, so press() only counts during a wait; close() is sticky
 * and frees current and later waits with false.
 */
#include "PauseGate.h"

#include <QMutexLocker>

namespace console {

bool PauseGate::wait() {
    QMutexLocker lock(&mutex_);
    waiting_ = true;
    pressed_ = false;
    while (!pressed_ && !closed_)
        changed_.wait(&mutex_);
    waiting_ = false;
    return !closed_;
}

void PauseGate::press() {
    QMutexLocker lock(&mutex_);
    if (!waiting_)
        return;
    pressed_ = true;
    changed_.wakeAll();
}

void PauseGate::close() {
    QMutexLocker lock(&mutex_);
    closed_ = true;
    changed_.wakeAll();
}

} // namespace console
