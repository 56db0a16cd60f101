#pragma once

#include "Catalog.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// A table of the original: its rows on the original's pages, in the restored database, and
// in the file the repair kept aside.
struct TableRows {
    std::string table;
    std::uint64_t original = 0;
    std::uint64_t restored = 0;
    std::uint64_t keptAside = 0;
    bool missingRows() const { return restored + keptAside < original; }
};

struct RowCountCheck {
    bool read = false;                 // both files could be read
    std::vector<TableRows> shortfalls; // the tables with rows missing
    std::vector<TableRows> tables;     // every table of the original, in name order
    // Tables of the original whose rows could not be counted: no name or no format found.
    std::vector<std::string> uncounted;
    // The user's indices, constraints and the like each file's system tables count.
    recovery::MetadataCounts originalMetadata;
    recovery::MetadataCounts restoredMetadata;
};

// The rows of each table of the original, counted on its own data pages (not through the
// structures the engine trusts, which a damage may have emptied), against the restored
// database's. A table of the original without a name or a format counts nothing. Rows the
// repair kept aside in a file of their own, by table, are not missing.
RowCountCheck compareRowCounts(const std::string& originalPath, const std::string& restoredPath,
                               const std::map<std::string, std::uint64_t>& keptAside = {});
