#include "SqlText.h"

#include "ValueText.h"

#include <cmath>
#include <cstdio>

namespace salvage {
namespace {

// A literal stays well under the 32 KB the engine takes for one; a blob is longer pieces joined.
constexpr std::size_t literalPiece = 8000;

bool plainText(const std::string& bytes) {
    for (const unsigned char c : bytes)
        if (c < 0x20 || c > 0x7e)
            return false;
    return true;
}

std::string textLiteral(const std::string& bytes) {
    return plainText(bytes) ? quotedText(bytes) : hexLiteral(bytes);
}

std::string blobLiteral(const std::string& bytes, int subType) {
    if (bytes.size() <= literalPiece)
        return textLiteral(bytes);
    std::string sql = "CAST(" + textLiteral(bytes.substr(0, literalPiece)) + " AS BLOB SUB_TYPE " +
                      std::to_string(subType) + ")";
    for (std::size_t at = literalPiece; at < bytes.size(); at += literalPiece)
        sql += " || " + textLiteral(bytes.substr(at, literalPiece));
    return sql;
}

std::string zoneSuffix(std::uint16_t zone, const TimeZoneNames& zones, bool* known) {
    // Zones 0..2878 are offsets of -23:59..+23:59 in minutes; above are named regions.
    *known = true;
    if (zone > 2878) {
        const auto name = zones.find(zone);
        *known = name != zones.end();
        return " AT TIME ZONE " + quotedText(*known ? name->second : std::string("UTC"));
    }
    const int minutes = int(zone) - 1439;
    char text[32];
    std::snprintf(text, sizeof text, " AT TIME ZONE '%c%02d:%02d'", minutes < 0 ? '-' : '+',
                  std::abs(minutes) / 60, std::abs(minutes) % 60);
    return text;
}

} // namespace

std::string quotedName(const std::string& name) {
    std::string out = "\"";
    for (const char c : name)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

std::string quotedText(const std::string& text) {
    std::string out = "'";
    for (const char c : text)
        out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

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
    if (const auto* b = std::get_if<value::Blob>(&v))
        return blobLiteral(b->bytes, b->subType);
    *problem = "tipo sem literal (DECFLOAT ou ARRAY)";
    return std::nullopt;
}

} // namespace salvage
