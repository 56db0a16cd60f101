/*
 * Follows a file that another process appends to, reading only the new bytes each time. It wakes
 * on inotify events for the file's folder or when the watched process ends, and stops when the
 * wanted text appears or time runs out.
 */
#include "TranscriptWatch.h"

#include "Measure.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace bench {

// The folder is watched rather than the file, because the file does not exist yet; IN_CREATE
// reports when it is made.
TranscriptWatch::TranscriptWatch(const QString& path) : path_(path) {
    QFile::remove(path);
    inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    ::inotify_add_watch(inotify_, folder.constData(), IN_CREATE | IN_MODIFY);
}

TranscriptWatch::~TranscriptWatch() {
    if (file_ >= 0)
        ::close(file_);
    if (inotify_ >= 0)
        ::close(inotify_);
}

// The file is opened lazily, on the first call after it exists, and is then read to end of file.
// The kept offset means each call appends only what is new.
void TranscriptWatch::readMore() {
    if (file_ < 0)
        file_ = ::open(QFile::encodeName(path_).constData(), O_RDONLY | O_CLOEXEC);
    if (file_ < 0)
        return;
    char buffer[1 << 16];
    ssize_t n;
    while ((n = ::read(file_, buffer, sizeof buffer)) > 0)
        text_.append(buffer, n);
}

bool TranscriptWatch::waitFor(const QByteArray& text, int pidfd, int timeoutMs) {
    const double deadline = nowMs() + timeoutMs;
    for (;;) {
        readMore();
        if (text_.contains(text))
            return true;
        const int remaining = static_cast<int>(deadline - nowMs());
        if (remaining <= 0)
            return false;
        struct pollfd fds[2] = {{inotify_, POLLIN, 0}, {pidfd, POLLIN, 0}};
        ::poll(fds, pidfd >= 0 ? 2 : 1, remaining);
        if (fds[0].revents & POLLIN) {
            char events[4096];
            // The events are drained and never inspected, since waking up is all they are for.
            while (::read(inotify_, events, sizeof events) > 0) {
            }
        }
        // When the process has ended, one last read catches its final output before the answer is
        // given.
        if (pidfd >= 0 && (fds[1].revents & POLLIN)) {
            readMore();
            return text_.contains(text);
        }
    }
}

} // namespace bench
