#pragma once

#include "Catalog.h"
#include "RecordFormat.h"

#include <string>

namespace recovery {

// The SQL name of a field's type ("NUMERIC(12,2)", "VARCHAR(40)"), from how the format stores
// it and, where RDB$FIELDS still tells, its domain's precision and character length.
std::string sqlTypeName(const FieldDescriptor& field, const DomainType* domain);

} // namespace recovery
