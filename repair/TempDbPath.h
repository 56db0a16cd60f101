#pragma once

#include <QChar>
#include <QString>

#ifdef Q_OS_WIN
inline constexpr QChar platformPathSeparator = u'\\';
#else
inline constexpr QChar platformPathSeparator = u'/';
#endif

// "Temp.gdb" in the folder the path names up to its last separator; with no separator, in the
// current folder. Only `separator` counts.
QString TempDbPathFor(const QString& databasePath, QChar separator = platformPathSeparator);
