#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

// Small real programs and files for the console's tests.
namespace testprograms {

inline bool writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An executable shell script; body is the text after the #! line.
inline bool writeProgram(const QString& path, const QByteArray& body) {
    return writeFile(path, "#!/bin/sh\n" + body + "\n") &&
           QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Writes its own path and then each argument, one a line, to $RECORD.
inline const QByteArray recorder = "printf '%s\\n' \"$0\" \"$@\" > \"$RECORD\"";

// A script file from lines, ended CR LF as the repair writes them.
inline QByteArray crlf(const QByteArray& lines) {
    QByteArray script = lines;
    script.replace("\n", "\r\n");
    return script;
}

} // namespace testprograms
