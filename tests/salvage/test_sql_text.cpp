// The SQL literals the salvage load writes: exact, and never able to change the statement.
#include "SqlText.h"

#include <doctest/doctest.h>

using namespace recovery;
using namespace salvage;

namespace {

// Every case uses the same descriptor length of 8, so only the type changes which literal is
// chosen.
FieldDescriptor stored(DataType type) {
    FieldDescriptor field;
    field.type = type;
    field.length = 8;
    return field;
}

// Lowest byte first: for 0x...A5, the first byte of the string is 0xA5.
std::string littleEndian(unsigned long long bits) {
    std::string bytes;
    for (int i = 0; i < 8; ++i)
        bytes += char((bits >> (8 * i)) & 0xff);
    return bytes;
}

} // namespace

// Quotes inside are doubled, so a" becomes "a""" and O'B becomes 'O''B'. hexLiteral writes each
// byte as two uppercase digits, NUL included. The explicit length 4 keeps the leading NUL in the
// string.
TEST_CASE("names and texts are quoted so that nothing in them ends the statement") {
    CHECK(quotedName("ORDERS") == "\"ORDERS\"");
    CHECK(quotedName("a\"; DROP TABLE X; --") == "\"a\"\"; DROP TABLE X; --\"");
    CHECK(quotedText("O'Brien'); DELETE FROM T; --") == "'O''Brien''); DELETE FROM T; --'");
    CHECK(hexLiteral(std::string("\0\xff\n'", 4)) == "x'00FF0A27'");
}

TEST_CASE("each kind of value gets its exact literal") {
    struct Case {
        FieldValue value;
        DataType type;
        std::string literal;
        bool exact;
    };
    // The scale places the decimal point: {-1234, -2} gives -12.34, and {5, -4} is padded to
    // 0.0005. Doubles are written with 17 significant digits and always an exponent, as in 2.0e0.
    // Infinity has no literal and becomes NULL with a problem. Date 0 is 1858-11-17. Time counts
    // ten-thousandths of a second, so 36001234 gives 01:00:00.1234. The offset 1619 minus 1439 is
    // 180 minutes, giving +03:00. CHAR drops trailing spaces and VARCHAR keeps them. Text with a
    // newline is written in hex.
    const Case cases[] = {
        {value::Null{}, DataType::Long, "NULL", true},
        {value::Integer{-1234, -2}, DataType::Long, "-12.34", true},
        {value::Integer{5, -4}, DataType::Int64, "0.0005", true},
        {value::Integer{-9223372036854775807LL - 1, 0}, DataType::Int64, "-9223372036854775808",
         true},
        {value::Real{0.1, false}, DataType::Double, "0.10000000000000001e0", true},
        {value::Real{1e300, false}, DataType::Double, "1.0000000000000001e+300", true},
        {value::Real{2, false}, DataType::Double, "2.0e0", true},
        {value::Real{1.0 / 0.0, false}, DataType::Double, "NULL", false},
        {value::Boolean{true}, DataType::Boolean, "TRUE", true},
        {value::Date{0}, DataType::Date, "DATE '1858-11-17'", true},
        {value::Time{3600 * 10000 + 1234}, DataType::Time, "TIME '01:00:00.1234'", true},
        {value::Timestamp{60676, 9999}, DataType::Timestamp, "TIMESTAMP '2025-01-01 00:00:00.9999'",
         true},
        {value::TimestampTz{60676, 0, 1439 + 180}, DataType::TimestampTz,
         "(TIMESTAMP '2025-01-01 00:00:00.0000 UTC' AT TIME ZONE '+03:00')", true},
        {value::TimestampTz{60676, 0, 65000}, DataType::TimestampTz,
         "(TIMESTAMP '2025-01-01 00:00:00.0000 UTC' AT TIME ZONE 'America/Sao_Paulo')", true},
        {value::TimestampTz{60676, 0, 65001}, DataType::TimestampTz,
         "(TIMESTAMP '2025-01-01 00:00:00.0000 UTC' AT TIME ZONE 'UTC')", false},
        {value::Text{"ab  ", 0}, DataType::Text, "'ab'", true},
        {value::Text{"ab  ", 0}, DataType::Varying, "'ab  '", true},
        {value::Text{"a\xc3\xa7\xc3\xa3o", 4}, DataType::Varying, "x'61C3A7C3A36F'", true},
        {value::Text{"one\ntwo", 0}, DataType::Varying, "x'6F6E650A74776F'", true},
        {value::Blob{"it's", 1, true}, DataType::Blob, "'it''s'", true},
        {value::Blob{"par", 1, false}, DataType::Blob, "'par'", false},
        {value::Opaque{littleEndian(0x22300000000000A5ULL), 22}, DataType::DecFloat16,
         "CAST('125E-2' AS DECFLOAT(16))", true},
        {value::Opaque{littleEndian(0xA22C000000000001ULL), 22}, DataType::DecFloat16,
         "CAST('-1E-3' AS DECFLOAT(16))", true},
        {value::Opaque{littleEndian(0x7800000000000000ULL), 22}, DataType::DecFloat16, "NULL",
         false},
    };
    // Only id 65000 has a name, so 65001 falls back to 'UTC' and is reported as inexact.
    const TimeZoneNames zones{{65000, "America/Sao_Paulo"}};
    for (const Case& c : cases) {
        CAPTURE(c.literal);
        std::string problem;
        const std::optional<std::string> literal =
            sqlLiteral(c.value, stored(c.type), zones, &problem);
        // value_or makes an empty optional and the literal "NULL" compare the same.
        CHECK(literal.value_or("NULL") == c.literal);
        // A case is exact exactly when sqlLiteral leaves problem empty.
        CHECK(problem.empty() == c.exact);
    }
}

// 20000 bytes are split into pieces of 8000, 8000 and 4000. The first piece is wrapped in a CAST
// to BLOB so that || joins the rest onto a blob. The size is the bytes, plus two quotes for each
// of the 3 pieces, plus 4 characters for each of the 2 joins, plus the CAST wrapper.
TEST_CASE("a long blob is pieces joined onto a blob, each piece a literal") {
    const std::string bytes(20000, 'x');
    std::string problem;
    const std::optional<std::string> literal =
        sqlLiteral(value::Blob{bytes, 0, true}, stored(DataType::Blob), {}, &problem);
    REQUIRE(literal);
    CHECK(literal->rfind("CAST('" + std::string(8000, 'x') + "' AS BLOB SUB_TYPE 0) || '", 0) == 0);
    CHECK(literal->size() ==
          20000 + 2 * 3 + 4 * 2 + std::string("CAST( AS BLOB SUB_TYPE 0)").size());
}
