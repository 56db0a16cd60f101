#pragma once

#include <string>

// The restore's page size when the database's own is not known, and the least one it gets.
inline constexpr int defaultRestorePageSize = 4096;

// The page size of the database's restore: that of the database itself when its header tells
// it, so that no page and no index key gets smaller, and never below 4096.
int restorePageSizeFor(const std::string& databasePath);
