#pragma once

#include "RecordFormat.h"

#include <cstdint>
#include <string>
#include <vector>

namespace recovery {

// The system tables the reader needs, by their fixed relation ids.
enum SystemRelation : std::uint16_t {
    relPages = 0,
    relFields = 2,
    relIndices = 4,
    relRelationFields = 5,
    relRelations = 6,
    relFormats = 8,
    relTriggers = 12,
    relGenerators = 20,
    relRelationConstraints = 22,
    relProcedures = 26,
};

// The layout of a system table's records. The engine keeps none of them in RDB$FORMATS: it
// builds them from its own field lists, which grew from one ODS to the next.
struct SystemFormat {
    RecordFormat format;
    std::vector<std::string> names; // by field id
    int fieldId(const std::string& name) const;
};

// None (no fields) for a relation this list does not know.
SystemFormat systemFormat(std::uint16_t relation, int odsMajor, int odsMinor);

} // namespace recovery
