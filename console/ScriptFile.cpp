/*
 * Reads a script file whole, giving the reason through error when it cannot be opened or read, and
 * maps a script status onto an exit status.
 */
#include "ScriptFile.h"

#include <QFile>

namespace console {

std::optional<QByteArray> readScript(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        *error = file.errorString();
        return std::nullopt;
    }
    return bytes;
}

int exitStatusFor(int scriptStatus) {
    // For example, 3 stays 3, while -1 and 256 both become 255.
    return scriptStatus >= 0 && scriptStatus <= 255 ? scriptStatus : 255;
}

} // namespace console
