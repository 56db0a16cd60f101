#pragma once

#include <QString>

#include <string>

// The core's texts are UTF-8; Qt's are QString. Converted here, at the window's edge.
inline QString toQt(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string fromQt(const QString& text) {
    return text.toStdString();
}
