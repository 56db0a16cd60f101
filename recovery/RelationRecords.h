#pragma once

#include "DatabaseFacts.h"
#include "StoredRecord.h"

#include <string>
#include <vector>

namespace recovery {

class PageMap;
class PageSource;

// What a mended copy's RDB$RELATIONS needs for the engine to read the metadata again, when
// records of it were lost with a page: every relation the engine looks for must have a
// record it can read whole.
struct RelationRecordsPlan {
    // Records to mark deleted: whose fragments were lost, or rewritten below.
    std::vector<RecordPlace> toDelete;
    // Unpacked records in RDB$RELATIONS' own layout, to be written anew: a system
    // relation's from a new database of the same ODS, a user table's from its fields and
    // formats, and a record whose blobs were lost with those blobs left NULL.
    std::vector<std::string> toAdd;
    std::vector<std::string> mends; // in the operator's words
};

// `damaged` is the file `source` reads, opened again for its tables' names when a user
// table's record is lost; `model` a new database the same tools made.
RelationRecordsPlan planRelationRecords(PageSource& source, const DatabaseFacts& facts,
                                        const PageMap& map, const std::string& damaged,
                                        const std::string& model);

} // namespace recovery
