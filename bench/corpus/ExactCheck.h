#pragma once

#include "PhysicalLimit.h"
#include "Reference.h"
#include "TableDump.h"

#include <string>
#include <vector>

namespace corpus {

// A repaired database's rows of one table against the reference. A row is exactly right only
// when every one of its columns equals the reference's.
struct TableCheck {
    std::string table;
    std::size_t referenceRows = 0;
    std::size_t limitRows = 0;
    std::size_t exactRows = 0;
    std::size_t exactBeyondLimit = 0; // exactly right though the damage touched their bytes
    std::size_t otherRows = 0;        // rows of the repaired database no reference row matches
    bool complete = false;            // the repaired table could be read to its end
    std::string error;
};

// The dumps are the repaired database's, in the order of the reference's tables.
std::vector<TableCheck> checkRows(const Reference& reference, const PhysicalLimit& limit,
                                  const std::vector<TableDump>& dumps);

} // namespace corpus
