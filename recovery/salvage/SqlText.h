#pragma once

#include "DatabaseFileReader.h"
#include "FieldValue.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

// SQL text built from names and values read from a database file, so that no name or value can
// change the statement it goes into.
namespace salvage {

// "NAME" with every " doubled.
std::string quotedName(const std::string& name);
// 'text' with every ' doubled.
std::string quotedText(const std::string& text);
// x'..': the bytes whatever they are (OCTETS, which the engine stores into any text unchanged).
std::string hexLiteral(const std::string& bytes);

// Firebird's ids of named time zones and their names, as RDB$TIME_ZONES lists them.
using TimeZoneNames = std::map<std::uint16_t, std::string>;

// The exact literal of a value for a column stored as `field`; none when it has no literal
// (arrays, infinities and NaNs), with why in *problem; *problem is also set for a blob with
// pages lost, written as what was read of it. A named zone
// missing from `zones` is written as UTC, with *problem set.
std::optional<std::string> sqlLiteral(const recovery::FieldValue& value,
                                      const recovery::FieldDescriptor& field,
                                      const TimeZoneNames& zones, std::string* problem);

} // namespace salvage
