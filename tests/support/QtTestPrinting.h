#pragma once

#include <QtTest>

#include <string>
#include <vector>

// So that QCOMPARE shows the core's UTF-8 texts when they differ.
namespace QTest {

template <> inline char* toString(const std::string& text) {
    return QTest::toString(QString::fromStdString(text));
}

template <> inline char* toString(const std::vector<std::string>& texts) {
    QStringList list;
    for (const std::string& text : texts)
        list << QString::fromStdString(text);
    return QTest::toString(list);
}

} // namespace QTest

// QString and QByteArray where Qt needs them, from the core's std::string.
inline QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

inline std::string std_(const QString& text) {
    return text.toStdString();
}
