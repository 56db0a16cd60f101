#pragma once

#include "Catalog.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// A table of the original: its records on the original's pages, and where each was found again
// exactly (every field alike, blobs by their bytes).
struct TableRows {
    std::string table;
    // Records on the original's pages that hold a row, whatever the transaction inventory says of
    // the transactions that wrote them: it may be what the damage touched.
    std::uint64_t original = 0;
    std::uint64_t restored = 0;  // of those, found in the restored database
    std::uint64_t keptAside = 0; // found in a file of rows kept aside
    // Of `original`, rows whose every version a transaction the inventory calls not committed
    // wrote.
    std::uint64_t uncommitted = 0;
    // Of those not found, records the restored database holds only as their older version: the
    // newest, of a transaction the inventory calls not committed, is in no file.
    std::uint64_t olderVersionOnly = 0;
    // Records and slots of the original's pages that could not be read, and its data pages
    // that could not be: what rows they held is not known.
    std::uint64_t unreadable = 0;
    std::uint64_t unreadablePages = 0;
    std::uint64_t incompleteBlobs = 0; // blobs of the original some of whose pages were lost
    std::uint64_t notFound() const { return original - std::min(original, restored + keptAside); }
    bool accountedFor() const { return notFound() == 0 && unreadable == 0 && unreadablePages == 0; }
};

struct RowAccounting {
    // Why the records could not be accounted for, when they could not: nothing may be removed.
    std::optional<std::string> failure;
    std::vector<TableRows> tables; // every table of the original, in name order
    // Tables of the original whose rows could not be read: no name or no format found.
    std::vector<std::string> uncounted;
    // The user's indices, constraints and the like each file's system tables count.
    recovery::MetadataCounts originalMetadata;
    recovery::MetadataCounts restoredMetadata;

    bool everyRowAccountedFor() const;
    std::vector<TableRows> shortfalls() const; // the tables with rows not accounted for
};

// Called now and then, in the thread that accounts, while the files are read: the table and the
// rows of the original read of it so far. False stops the accounting, which then fails.
using AccountingProgress = std::function<bool(const std::string& table, std::uint64_t rows)>;

// Every record of each table of the original, read from its own data pages (not through the
// structures the engine trusts, which a damage may have emptied), looked for in the restored
// database and then in the files of rows kept aside. A record counts as found when a row there
// holds the same values as its newest version, whatever the transaction inventory says of the
// transaction that wrote it. Fields are matched by name; a field one side lacks is not compared.
// The memory it holds has a bound whatever the tables' size: a large table is read in parts.
RowAccounting accountForRows(const std::string& originalPath, const std::string& restoredPath,
                             const std::vector<std::string>& keptAsidePaths,
                             const AccountingProgress& progress = {},
                             std::size_t rowsHeldAtOnce = std::size_t(1) << 21);
