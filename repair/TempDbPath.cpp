#include "TempDbPath.h"

QString TempDbPathFor(const QString& databasePath, QChar separator) {
    const qsizetype last = databasePath.lastIndexOf(separator);
    return databasePath.left(last + 1) + QStringLiteral("Temp.gdb");
}
