#pragma once

#include "DatabaseFileReader.h"
#include "SampleDatabase.h"

#include <string>

namespace recovery_test {

struct Comparison {
    std::size_t rowsRead = 0;
    std::size_t rowsExpected = 0;
    std::size_t mismatches = 0;
    std::size_t assumed = 0;         // rows whose transaction state the reader had to assume
    std::size_t incompleteBlobs = 0; // blobs the reader said it could not read whole
    recovery::TableReport report;
    std::string firstMismatch;
    std::string problems; // what the reader reported of the table
    bool exact() const { return rowsRead == rowsExpected && mismatches == 0; }
};

// Reads the table with the page reader and compares it, value for value, with what isql
// selected: each value written as isql's CAST writes it, floating-point values compared as
// numbers, blobs by their length, their ends and (the large ones) their whole text. Rows are
// matched by ID; `lostPage` (when not 0) is a zeroed page whose rows may be missing and whose
// blobs may be reported incomplete, never wrong.
Comparison compareTable(recovery::DatabaseFileReader& reader, const SampleDatabase& db,
                        const std::string& table, int largeBlobBytes, std::uint32_t lostPage = 0);

} // namespace recovery_test
