#pragma once

#include "BusinessTables.h"
#include "FirebirdTools.h"
#include "IsqlSections.h"

#include <cstdint>
#include <string>
#include <vector>

namespace corpus {

// One row as the exact check compares it: every column, in order.
struct DumpedRow {
    std::string key;   // the ID
    std::string line;  // the columns joined by '|', strings and blobs as length:bytes
    int relation = -1; // from RDB$DB_KEY, when the dump reads it
    std::uint64_t recordNumber = 0;
    std::vector<std::string> blobIds; // as isql shows them ("81:1e0"), empty for a null blob
};

struct TableDump {
    std::vector<DumpedRow> rows; // in the order isql gave them
    bool complete = false;       // isql read the whole table
    std::string error;
};

// The longest blob text the dump holds; the business database's are shorter.
inline constexpr int dumpedBlobBytes = 32000;

// Reading RDB$DB_KEY takes more time than all the columns together: only the reference needs it.
enum class RecordNumbers { Read, Skipped };

// Reads every row of the business tables with one isql-fb session; of a table that cannot be
// read to its end, the rows read before the error are kept.
std::vector<TableDump> dumpTables(const FirebirdTools& tools, const std::string& database,
                                  RecordNumbers recordNumbers = RecordNumbers::Skipped);

// The statement the dump runs in list mode, and what isql prints for it cut into rows.
std::string dumpStatement(const Table& table, RecordNumbers recordNumbers);
TableDump parseDump(const Table& table, RecordNumbers recordNumbers, const std::string& output);
TableDump dumpOfSection(const Table& table, RecordNumbers recordNumbers,
                        const SectionOutput& section);

} // namespace corpus
