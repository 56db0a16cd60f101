#pragma once

#include "Files.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <string>

namespace testsupport {

// The file's bytes, as a SHA-256 in hex: two files with the same digest hold the same bytes.
inline std::string digest(const std::string& path) {
    return QCryptographicHash::hash(QByteArray::fromStdString(readFile(path)),
                                    QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

} // namespace testsupport
