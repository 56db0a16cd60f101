/*
 * Turns values the page reader produced into SQL literal text for the statements that load rows.
 * sqlLiteral picks a form by the value's variant type and, for text, CHAR and DECFLOAT, by the
 * column's declared type. A value that can be written only approximately still gets a literal,
 * with problem set to say why. Infinities, NaNs, arrays and unknown opaque values get no literal.
 */
#include "SqlText.h"

#include "ValueText.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace salvage {
namespace {

// A literal stays well under the 32 KB the engine takes for one; a blob is longer pieces joined.
constexpr std::size_t literalPiece = 8000;

// Only printable ASCII passes; a tab, a newline or any byte of 0x7f or above sends the text to a
// hex literal, so the bytes go in unchanged whatever their character set.
bool plainText(const std::string& bytes) {
    for (const unsigned char c : bytes)
        if (c < 0x20 || c > 0x7e)
            return false;
    return true;
}

std::string textLiteral(const std::string& bytes) {
    return plainText(bytes) ? quotedText(bytes) : hexLiteral(bytes);
}

// A 20000-byte blob becomes CAST(bytes 0–7999 AS BLOB SUB_TYPE n) joined with || to bytes
// 8000–15999 and 16000–19999.
std::string blobLiteral(const std::string& bytes, int subType) {
    if (bytes.size() <= literalPiece)
        return textLiteral(bytes);
    std::string sql = "CAST(" + textLiteral(bytes.substr(0, literalPiece)) + " AS BLOB SUB_TYPE " +
                      std::to_string(subType) + ")";
    for (std::size_t at = literalPiece; at < bytes.size(); at += literalPiece)
        sql += " || " + textLiteral(bytes.substr(at, literalPiece));
    return sql;
}

// known turns false only for a region id that is missing from zones, and that id is written as
// UTC.
std::string zoneSuffix(std::uint16_t zone, const TimeZoneNames& zones, bool* known) {
    // Zones 0..2878 are offsets of -23:59..+23:59 in minutes; above are named regions.
    *known = true;
    if (zone > 2878) {
        const auto name = zones.find(zone);
        *known = name != zones.end();
        return " AT TIME ZONE " + quotedText(*known ? name->second : std::string("UTC"));
    }
    // 1439 is zero offset: zone 1439 gives "+00:00", and zone 1109 gives -330 minutes, which is
    // "-05:30".
    const int minutes = int(zone) - 1439;
    char text[32];
    std::snprintf(text, sizeof text, " AT TIME ZONE '%c%02d:%02d'", minutes < 0 ? '-' : '+',
                  std::abs(minutes) / 60, std::abs(minutes) % 60);
    return text;
}

// Three digits from a declet of densely packed decimal, the coefficient's encoding in
// DECFLOAT's IEEE 754 decimal64 and decimal128.
void decletDigits(unsigned d, std::string& digits) {
    const auto bit = [d](int n) { return (d >> n) & 1u; };
    unsigned d2, d1, d0;
    if (!bit(3)) {
        d2 = d >> 7 & 7;
        d1 = d >> 4 & 7;
        d0 = d & 7;
    } else {
        const unsigned wx = d >> 1 & 3, st = d >> 5 & 3;
        const unsigned high = d >> 8 & 3; // b9 b8
        if (wx == 0) {
            d2 = d >> 7 & 7, d1 = d >> 4 & 7, d0 = 8 + bit(0);
        } else if (wx == 1) {
            d2 = d >> 7 & 7, d1 = 8 + bit(4), d0 = (st << 1) | bit(0);
        } else if (wx == 2) {
            d2 = 8 + bit(7), d1 = d >> 4 & 7, d0 = (high << 1) | bit(0);
        } else if (st == 0) {
            d2 = 8 + bit(7), d1 = 8 + bit(4), d0 = (high << 1) | bit(0);
        } else if (st == 1) {
            d2 = 8 + bit(7), d1 = (high << 1) | bit(4), d0 = 8 + bit(0);
        } else if (st == 2) {
            d2 = (high << 1) | bit(7), d1 = 8 + bit(4), d0 = 8 + bit(0);
        } else {
            d2 = 8 + bit(7), d1 = 8 + bit(4), d0 = 8 + bit(0);
        }
    }
    digits += char('0' + d2);
    digits += char('0' + d1);
    digits += char('0' + d0);
}

// DECFLOAT(16) (8 bytes) or DECFLOAT(34) (16 bytes), stored little-endian, as "-123E-2";
// none for infinities and NaNs.
std::optional<std::string> decFloatText(const std::string& bytes) {
    const bool quad = bytes.size() == 16;
    if (bytes.size() != 8 && !quad)
        return std::nullopt;
    // The bits from the most significant down.
    std::vector<unsigned> bits;
    // The bytes are stored little-endian, so reading them from the last byte gives the most
    // significant bit first.
    for (std::size_t i = bytes.size(); i-- > 0;)
        for (int b = 7; b >= 0; --b)
            bits.push_back((static_cast<unsigned char>(bytes[i]) >> b) & 1u);
    std::size_t at = 0;
    const auto take = [&](int n) {
        unsigned long long v = 0;
        for (int i = 0; i < n; ++i)
            v = v << 1 | bits[at++];
        return v;
    };
    const bool negative = take(1);
    const unsigned combination = unsigned(take(5));
    unsigned exponentHigh, msd;
    // Combination bits that begin 11 and then 11 again are the infinity and NaN forms, which have
    // no literal here.
    if ((combination >> 3) != 3) {
        exponentHigh = combination >> 3;
        msd = combination & 7;
    } else if ((combination >> 1 & 3) != 3) {
        exponentHigh = combination >> 1 & 3;
        msd = 8 + (combination & 1);
    } else {
        return std::nullopt;
    }
    // The top two exponent bits from the combination field and the 8 or 12 continuation bits make
    // the biased exponent, which is then unbiased by 398 or 6176.
    const int continuation = quad ? 12 : 8;
    const long long exponent = (static_cast<long long>(exponentHigh) << continuation |
                                static_cast<long long>(take(continuation))) -
                               (quad ? 6176 : 398);
    // The leading digit plus 5 or 11 declets gives 16 or 34 digits. Leading zeros are dropped, and
    // an all-zero coefficient leaves "0".
    std::string digits(1, char('0' + msd));
    for (int declet = 0; declet < (quad ? 11 : 5); ++declet)
        decletDigits(unsigned(take(10)), digits);
    const std::size_t first = digits.find_first_not_of('0');
    digits = first == std::string::npos ? "0" : digits.substr(first);
    return (negative ? "-" : "") + digits + "E" + std::to_string(exponent);
}

} // namespace

// Doubles each double quote, so a"b becomes "a""b".
std::string quotedName(const std::string& name) {
    std::string out = "\"";
    for (const char c : name)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// Doubles each apostrophe, so it's becomes 'it''s'.
std::string quotedText(const std::string& text) {
    std::string out = "'";
    for (const char c : text)
        out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

// Each byte becomes two uppercase hex digits, so the bytes 0x0A 0xFF become x'0AFF'.
std::string hexLiteral(const std::string& bytes) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out = "x'";
    out.reserve(bytes.size() * 2 + 3);
    for (const unsigned char c : bytes) {
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out + "'";
}

// problem is written only when a literal is missing or inexact; the caller has to look at it even
// when a literal comes back.
std::optional<std::string> sqlLiteral(const recovery::FieldValue& v,
                                      const recovery::FieldDescriptor& field,
                                      const TimeZoneNames& zones, std::string* problem) {
    using namespace recovery;
    if (isNull(v))
        return std::string("NULL");
    if (const auto* i = std::get_if<value::Integer>(&v))
        return valueText(*i);
    if (const auto* i = std::get_if<value::Int128>(&v))
        return valueText(*i);
    if (const auto* r = std::get_if<value::Real>(&v)) {
        if (!std::isfinite(r->value)) {
            *problem = "valor de ponto flutuante que não é número";
            return std::nullopt;
        }
        std::string text = valueText(*r);
        // "1" becomes "1.0e0" and "1.5" becomes "1.5e0"; text that already has a lowercase e is
        // left as it is.
        if (text.find_first_of(".e") == std::string::npos)
            text += ".0"; // a double literal, not an integer one
        if (text.find('e') == std::string::npos)
            text += "e0";
        return text;
    }
    if (const auto* b = std::get_if<value::Boolean>(&v))
        return std::string(b->value ? "TRUE" : "FALSE");
    if (const auto* d = std::get_if<value::Date>(&v))
        return "DATE '" + dateText(d->days) + "'";
    if (const auto* t = std::get_if<value::Time>(&v))
        return "TIME '" + timeText(t->fractions) + "'";
    if (const auto* t = std::get_if<value::Timestamp>(&v))
        return "TIMESTAMP '" + dateText(t->days) + " " + timeText(t->fractions) + "'";
    // The time of day is written as UTC and then shifted into the stored zone with AT TIME ZONE.
    if (const auto* t = std::get_if<value::TimeTz>(&v)) {
        bool known = true;
        const std::string zone = zoneSuffix(t->zone, zones, &known);
        if (!known)
            *problem = "fuso horário por nome gravado em UTC";
        return "(TIME '" + timeText(t->fractions) + " UTC'" + zone + ")";
    }
    if (const auto* t = std::get_if<value::TimestampTz>(&v)) {
        bool known = true;
        const std::string zone = zoneSuffix(t->zone, zones, &known);
        if (!known)
            *problem = "fuso horário por nome gravado em UTC";
        return "(TIMESTAMP '" + dateText(t->days) + " " + timeText(t->fractions) + " UTC'" + zone +
               ")";
    }
    if (const auto* t = std::get_if<value::Text>(&v)) {
        std::string bytes = t->bytes;
        // CHAR's padding is no part of the value; the column pads it again.
        if (field.type == DataType::Text)
            while (!bytes.empty() && bytes.back() == ' ')
                bytes.pop_back();
        return textLiteral(bytes);
    }
    if (const auto* b = std::get_if<value::Blob>(&v)) {
        // Either way the bytes that were read are still written.
        if (b->overLimit)
            *problem = "blob que diz ter " + std::to_string(b->declaredLength) +
                       " bytes, mais do que o arquivo ou o limite de leitura comportam: não lido";
        else if (!b->complete)
            *problem = "blob com páginas perdidas: gravado o que foi lido";
        return blobLiteral(b->bytes, b->subType);
    }
    if (const auto* o = std::get_if<value::Opaque>(&v)) {
        if (field.type == DataType::DecFloat16 || field.type == DataType::DecFloat34) {
            // The value goes in as text through a CAST, since the coefficient and exponent text is
            // not a plain numeric literal of the column's type.
            if (const std::optional<std::string> text = decFloatText(o->bytes))
                return "CAST('" + *text + "' AS DECFLOAT(" +
                       (field.type == DataType::DecFloat16 ? "16" : "34") + "))";
            *problem = "DECFLOAT infinito ou NaN";
            return std::nullopt;
        }
    }
    *problem = "tipo sem literal (ARRAY)";
    return std::nullopt;
}

} // namespace salvage
