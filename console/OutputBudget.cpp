#include "OutputBudget.h"

#include <QMutexLocker>

namespace console {

bool OutputBudget::take(qsizetype amount) {
    QMutexLocker lock(&mutex_);
    // One piece larger than the whole budget still goes, alone.
    while (!closed_ && waiting_ > 0 && waiting_ + amount > limit_)
        changed_.wait(&mutex_);
    waiting_ += amount;
    return !closed_;
}

void OutputBudget::give(qsizetype amount) {
    QMutexLocker lock(&mutex_);
    waiting_ -= amount;
    changed_.wakeAll();
}

void OutputBudget::close() {
    QMutexLocker lock(&mutex_);
    closed_ = true;
    changed_.wakeAll();
}

} // namespace console
