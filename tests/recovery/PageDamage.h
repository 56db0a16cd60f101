#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Damage done to a copy of a database file, page by page, as a disk or a crash does it.
namespace recovery_test {

enum class Damage {
    None,
    ZeroedPointerPages,       // every pointer page of the table
    ZeroedRdbPages,           // every data page of RDB$PAGES
    ZeroedRdbRelations,       // every data page of RDB$RELATIONS
    ZeroedRdbRelationsTails,  // its data pages that hold only blobs and other records' fragments
    ZeroedRdbRelationsSecond, // its second data page: the user tables' records, in a small
                              // database of 4 KB pages
    ZeroedTip,                // every transaction inventory page
    FlippedTip,               // bits flipped in the TIP, below the oldest interesting transaction
                              // and after the newest one
    ZeroedHeader,             // page 0
    ScrambledOldest,          // the header's oldest transactions set past the newest one
    ZeroedRdbIndicesRoot,     // the index root page of RDB$INDICES
    ZeroedRdbTriggersPage,    // the first data page of RDB$TRIGGERS, with blobs of other pages
    ZeroedRdbFormats,         // every data page of RDB$FORMATS
    ZeroedFormatsAndFields,   // ... and of RDB$RELATION_FIELDS: no format can be found
    ZeroedDataPage,           // one data page of the table, in the middle of its pages
    ZeroedGeneratorPages,     // every page of generator values
    LoadMarkedDead,           // the transaction that wrote the table's first record marked dead
                              // in the TIP, the header's oldest transactions put before it
    LoadMarkedLimbo,          // ... marked in limbo, as one flipped bit of a committed one does
    TablePagesMarkedFree,     // the table's data and pointer pages free in the page inventory,
                              // as gfix's validation leaves a table whose definition it cannot see
};

const char* damageName(Damage damage);

// Copies `from` to `to` and damages the copy; `relation` is the table's relation id for the
// damage that names a table. Returns the pages damaged; empty, with *error set, on failure.
std::vector<std::uint32_t> damageCopy(const std::string& from, const std::string& to, Damage damage,
                                      int relation, std::string* error);

} // namespace recovery_test
