/*
 * Builds the path of Temp.gdb beside a database: C:\db\X.GDB with a backslash separator gives
 * C:\db\Temp.gdb.
 */
#include "TempDbPath.h"

#include "FileSystem.h"

std::string TempDbPathFor(const std::string& databasePath, char separator) {
    const size_t last = databasePath.rfind(separator);
    const std::string folder =
        last == std::string::npos ? std::string() : databasePath.substr(0, last + 1);
    return folder + "Temp.gdb";
}

std::string TempDbPathFor(const std::string& databasePath) {
    return TempDbPathFor(databasePath, platform::pathSeparator);
}
