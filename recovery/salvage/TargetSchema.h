#pragma once

#include "FirebirdRun.h"
#include "SqlText.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace salvage {

struct TargetColumn {
    std::string name;
    bool computed = false;
    bool identityAlways = false; // GENERATED ALWAYS AS IDENTITY (Firebird 4 and later)
};

struct TargetTable {
    std::string name;
    std::vector<TargetColumn> columns;
    std::set<std::string> parents; // tables its foreign keys refer to, itself left out
};

// What the load must know of the database the rows go into, asked of its system tables.
struct TargetSchema {
    std::map<std::string, TargetTable> tables;
    std::vector<std::string> activeTriggers; // the user's, not those of CHECK constraints
    TimeZoneNames timeZones;                 // Firebird 4 and later
};

std::optional<TargetSchema> readTargetSchema(const FirebirdRun& tools, const std::string& database,
                                             const std::string& scratchScript, std::string* error);

// A generator of the user's, or of an identity column, and its value; none when the engine
// could not read it (its page was lost).
struct GeneratorValue {
    std::string name;
    std::optional<std::int64_t> value;
};
using GeneratorValues = std::vector<GeneratorValue>;

std::optional<GeneratorValues> readGenerators(const FirebirdRun& tools, const std::string& database,
                                              const std::string& scratchScript, std::string* error);

// Tables in an order where a table's parents come before it; in a cycle, as the names sort.
std::vector<std::string> parentsFirst(const TargetSchema& schema);

} // namespace salvage
