#pragma once

#include "DatabaseFileReader.h"
#include "FieldValue.h"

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

// The exact literal of a value for a column stored as `field`; none when it has no literal
// (DECFLOAT and arrays, a FLOAT that is not a number), with why in *problem.
std::optional<std::string> sqlLiteral(const recovery::FieldValue& value,
                                      const recovery::FieldDescriptor& field, std::string* problem);

} // namespace salvage
