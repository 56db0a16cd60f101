#pragma once

#include "Catalog.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// A table of the original whose rows the restored database holds fewer of.
struct TableShortfall {
    std::string table;
    std::uint64_t original = 0;
    std::uint64_t restored = 0;
};

struct RowCountCheck {
    bool read = false; // both files could be read
    std::vector<TableShortfall> shortfalls;
    std::vector<TableShortfall> tables; // every table of the original, in name order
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
