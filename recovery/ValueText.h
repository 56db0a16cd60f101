#pragma once

#include "FieldValue.h"

#include <string>

namespace recovery {

// A value written as isql writes it where that is exact: numbers with their scale
// ("-12.34"), DATE as 2024-02-29, TIME as 13:45:00.1234, TIMESTAMP as both with a space,
// BOOLEAN as TRUE/FALSE, text and blobs as their bytes; "<null>" for NULL. Floating-point
// values get the 17 significant digits that give back the same double; WITH TIME ZONE
// values are the UTC instant followed by the zone id.
std::string valueText(const FieldValue& value);

// The proleptic Gregorian date of a day count from 1858-11-17.
std::string dateText(std::int32_t days);
std::string timeText(std::uint32_t fractions);

} // namespace recovery
