#pragma once

#include <cstdint>
#include <string>

// The restore's page size when the database's own is not known, and the least one it gets.
inline constexpr int defaultRestorePageSize = 4096;

// The page size of the database's restore: that of the database itself when its header tells
// it, so that no page and no index key gets smaller, and never below 4096.
int restorePageSizeFor(const std::string& databasePath);

// How many bytes of a file's start tell whether it is a database.
inline constexpr std::size_t databaseHeaderBytes = 20;

// The file whose first databaseHeaderBytes are `start`, and which holds `fileSize` bytes, is
// a database: a header page of its own type, a page size of a database, a structure version of
// InterBase or Firebird, and a whole number of pages, more than one.
bool looksLikeDatabase(const std::string& start, std::uint64_t fileSize);
