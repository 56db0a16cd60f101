#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace recovery {

// One field of one row, as the record holds it.
namespace value {

struct Null {};
// SMALLINT, INTEGER, BIGINT and the NUMERIC/DECIMAL kept in them: value × 10^scale.
struct Integer {
    std::int64_t value = 0;
    int scale = 0;
};
// INT128 and NUMERIC/DECIMAL over 18 digits (ODS 13).
struct Int128 {
    std::uint64_t low = 0;
    std::int64_t high = 0;
    int scale = 0;
};
struct Real {
    double value = 0;
    bool single = false; // FLOAT rather than DOUBLE PRECISION
};
struct Boolean {
    bool value = false;
};
// Days since 1858-11-17 (the Modified Julian Day), as Firebird counts them.
struct Date {
    std::int32_t days = 0;
};
// Ten-thousandths of a second since midnight.
struct Time {
    std::uint32_t fractions = 0;
};
struct Timestamp {
    std::int32_t days = 0;
    std::uint32_t fractions = 0;
};
// WITH TIME ZONE (ODS 13): the instant in UTC and Firebird's zone id.
struct TimeTz {
    std::uint32_t fractions = 0;
    std::uint16_t zone = 0;
};
struct TimestampTz {
    std::int32_t days = 0;
    std::uint32_t fractions = 0;
    std::uint16_t zone = 0;
};
// CHAR (with its padding) and VARCHAR: the bytes in the field's character set.
struct Text {
    std::string bytes;
    std::int16_t characterSet = 0;
};
struct Blob {
    std::string bytes;
    std::int16_t subType = 0;
    bool complete = true; // false when some of its pages were lost
    // Longer than the reader takes (its length in the file's own words): not read at all.
    bool overLimit = false;
    std::uint64_t declaredLength = 0;
};
// Stored bytes the reader does not interpret (DECFLOAT, arrays).
struct Opaque {
    std::string bytes;
    std::uint8_t type = 0;
};

} // namespace value

using FieldValue =
    std::variant<value::Null, value::Integer, value::Int128, value::Real, value::Boolean,
                 value::Date, value::Time, value::Timestamp, value::TimeTz, value::TimestampTz,
                 value::Text, value::Blob, value::Opaque>;

inline bool isNull(const FieldValue& v) {
    return std::holds_alternative<value::Null>(v);
}

} // namespace recovery
