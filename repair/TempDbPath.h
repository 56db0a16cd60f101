#pragma once

#include <string>

// "Temp.gdb" in the folder the path names up to its last separator; with no separator, in the
// current folder. Only `separator` counts.
std::string TempDbPathFor(const std::string& databasePath, char separator);

// The same with the separator of the system the program runs on.
std::string TempDbPathFor(const std::string& databasePath);
