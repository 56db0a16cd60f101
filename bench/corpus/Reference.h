#pragma once

#include "FirebirdTools.h"
#include "RecordLocator.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace corpus {

struct ReferenceRow {
    std::string key;
    std::string line; // as TableDump makes it
    Footprint footprint;
};

struct ReferenceTable {
    std::string name;
    int relation = 0;
    std::vector<ReferenceRow> rows; // by key
};

// What a sound copy of the business database holds, and where: the exact check compares a
// repaired database against the rows, the physical limit of a damaged copy is read from the
// footprints.
struct Reference {
    int pageSize = 0;
    std::int64_t generatorValue = 0;
    std::vector<ReferenceTable> tables;   // in the order of businessTables()
    std::map<std::string, int> relations; // every relation, system ones too, by name
    std::map<int, std::vector<std::uint32_t>> pointerPages; // by relation, in sequence order
    std::map<int, std::uint32_t> indexRoots;                // by relation

    std::size_t rowCount() const;
    const ReferenceTable* table(const std::string& name) const;
};

// Dumps the database's tables and finds every row's footprint in its pages; nullopt, with
// *error, when a table cannot be read whole or a row is not where its RDB$DB_KEY says.
std::optional<Reference> makeReference(const FirebirdTools& tools, const std::string& database,
                                       std::string* error);

// The reference as files in a folder: reference.rows (table, key, line), footprints (table,
// key, page:offset:length ...) and facts (page size, generator, relations, pages).
bool saveReference(const Reference& reference, const std::string& folder, std::string* error);
std::optional<Reference> loadReference(const std::string& folder, std::string* error);

} // namespace corpus
