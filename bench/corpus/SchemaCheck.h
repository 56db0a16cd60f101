#pragma once

#include "IsqlSections.h"
#include "Reference.h"

#include <cstdint>
#include <optional>
#include <string>

namespace corpus {

// What a repaired database kept of the business database's definitions.
struct SchemaState {
    int indexesActive = 0;     // of the 14, present and not RDB$INDEX_INACTIVE
    int foreignKeysActive = 0; // of the 4, declared and with their index active
    bool trigger = false;      // present and active
    bool procedure = false;    // present and runs
    bool view = false;         // present and can be read
    std::optional<std::int64_t> generator;
    bool generatorRight = false; // the reference's value
    std::string error;           // what isql said when a query failed

    bool objectsRight() const { return trigger && procedure && view && generatorRight; }
};

// The statements that read it, in list mode, and what they printed.
std::string schemaStatements();
SchemaState readSchema(const SectionOutput& output, const Reference& reference);

} // namespace corpus
