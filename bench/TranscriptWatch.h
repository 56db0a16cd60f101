#pragma once

#include <QByteArray>
#include <QString>

namespace bench {

// Follows the transcript a console writes (CORRIGEX_CONSOLE_TRANSCRIPT) as it grows, woken by
// inotify, so the moment a text appears is seen without polling.
class TranscriptWatch {
public:
    // The file is removed first; the console creates it.
    explicit TranscriptWatch(const QString& path);
    ~TranscriptWatch();
    TranscriptWatch(const TranscriptWatch&) = delete;
    TranscriptWatch& operator=(const TranscriptWatch&) = delete;

    // Waits until the transcript holds `text`; false on timeout or when pidfd says the console
    // ended first.
    bool waitFor(const QByteArray& text, int pidfd, int timeoutMs);
    const QByteArray& text() const { return text_; }

private:
    void readMore();

    QString path_;
    int inotify_ = -1;
    int file_ = -1;
    QByteArray text_;
};

} // namespace bench
