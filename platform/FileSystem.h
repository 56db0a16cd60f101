#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// File and folder calls of the repair, for POSIX. Paths are the user's text; they are encoded
// to the file system's bytes here and nowhere else.
namespace platform {

// Something is at the path and it is not a folder. An empty path is no file.
bool fileExists(const QString& path);

// Outcome deliberately ignored by callers; returns whether the file is gone.
bool deleteFile(const QString& path);

// Moves a file and never replaces one already at the target. Within a file system this is one
// atomic rename; across file systems the data is copied into a new file, flushed, and the source
// removed only once the copy is complete. On failure the source is left as it was.
bool moveFileNoReplace(const QString& from, const QString& to);

// Both paths name the same file on disk (not merely the same text).
bool isSameFile(const QString& a, const QString& b);

bool isExecutableFile(const QString& path);

QString currentFolder();
bool setCurrentFolder(const QString& path);
QString parentOfCurrentFolder();

// Creates or empties the file and writes the lines one by one, testing each write.
// Returns 0, or the errno of the first failure; the file is closed in every case.
int writeLines(const QString& path, const QList<QByteArray>& lines);

// The system's text for an errno, in the user's locale.
QString systemErrorText(int error);

QByteArray encodePath(const QString& path);

} // namespace platform
