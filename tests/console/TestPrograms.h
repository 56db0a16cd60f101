#pragma once

#include "Files.h"

#include <QByteArray>
#include <QString>

// Small real programs and files for the console's tests, on the tests' own file helpers.
namespace testprograms {

inline bool writeFile(const QString& path, const QByteArray& bytes) {
    return testsupport::writeFile(path.toStdString(), bytes.toStdString());
}

inline QByteArray readFile(const QString& path) {
    return QByteArray::fromStdString(testsupport::readFile(path.toStdString()));
}

// An executable shell script; body is the text after the #! line.
inline bool writeProgram(const QString& path, const QByteArray& body) {
    return testsupport::writeProgram(path.toStdString(), body.toStdString());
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
