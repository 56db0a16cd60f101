#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace console {

// The script's bytes, read whole once; none when it cannot be read, with the reason in error.
std::optional<QByteArray> readScript(const QString& path, QString* error);

// A script status as a process exit status, which keeps only 0..255: anything outside would
// be cut to its low byte, and 256 would read as success, so it becomes 255.
int exitStatusFor(int scriptStatus);

} // namespace console
