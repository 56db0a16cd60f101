/*
 * Turns decoded field values into text: scaled integers with a decimal point, 128-bit integers by
 * long division, floats with enough digits to read back, and dates and times from the engine's day
 * count and fractions of 1/10000 second. valueText picks the formatter for each alternative of
 * FieldValue. Text and blob bytes pass through unchanged, and opaque bytes become hexadecimal.
 */
#include "ValueText.h"

#include <cstdio>

namespace recovery {
namespace {

// Digits of a magnitude with `scale` of them after the point.
std::string scaled(std::string digits, bool negative, int scale) {
    // A negative scale puts the point that many digits from the right, padding with leading zeros
    // first. Example: digits "5" with scale -2 become "005", then "0.05". A positive scale appends
    // zeros: "12" with scale 3 gives "12000".
    if (scale < 0) {
        const std::size_t places = std::size_t(-scale);
        if (digits.size() <= places)
            digits.insert(0, places + 1 - digits.size(), '0');
        digits.insert(digits.size() - places, 1, '.');
    } else {
        digits.append(std::size_t(scale), '0');
    }
    return negative ? "-" + digits : digits;
}

std::string integerText(const value::Integer& v) {
    const bool negative = v.value < 0;
    // Two's complement negation in unsigned arithmetic also gives the right magnitude for the most
    // negative 64-bit value.
    const std::uint64_t magnitude = negative ? ~std::uint64_t(v.value) + 1 : std::uint64_t(v.value);
    return scaled(std::to_string(magnitude), negative, v.scale);
}

// 128-bit magnitude to decimal by long division, 32 bits at a time.
std::string int128Text(const value::Int128& v) {
    const bool negative = v.high < 0;
    std::uint64_t high = std::uint64_t(v.high), low = v.low;
    if (negative) {
        low = ~low + 1;
        // The carry goes into the high half only when the low half negates to 0, that is, when it
        // was 0.
        high = ~high + (low == 0 ? 1 : 0);
    }
    // Most significant word first, so each pass divides the whole 128-bit number by 10 from the
    // top down.
    std::uint32_t words[4] = {std::uint32_t(high >> 32), std::uint32_t(high),
                              std::uint32_t(low >> 32), std::uint32_t(low)};
    std::string digits;
    for (;;) {
        bool zero = true;
        std::uint64_t remainder = 0;
        for (std::uint32_t& word : words) {
            const std::uint64_t current = (remainder << 32) | word;
            word = std::uint32_t(current / 10);
            remainder = current % 10;
            zero = zero && word == 0;
        }
        // Each pass yields the lowest remaining digit, and the loop runs at least once, so zero
        // gives "0".
        digits.insert(digits.begin(), char('0' + remainder));
        if (zero)
            break;
    }
    return scaled(digits, negative, v.scale);
}

std::string realText(const value::Real& v) {
    char text[40];
    // 9 and 17 significant digits are enough for a float or double to read back as the same value.
    std::snprintf(text, sizeof text, v.single ? "%.9g" : "%.17g", v.value);
    return text;
}

} // namespace

std::string dateText(std::int32_t days) {
    // Day 0 is 1858-11-17, 40587 days before 1970-01-01; the civil date then follows the
    // usual era arithmetic of 400-year cycles, counted from 0000-03-01.
    const std::int64_t z = std::int64_t(days) - 40587 + 719468;
    // Floor division, so dates before the era start land in the era before. Example: days 40587
    // gives z = 719468, era 4, and then 1970-01-01.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    char text[64];
    std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld", static_cast<long long>(year),
                  static_cast<long long>(month), static_cast<long long>(day));
    return text;
}

std::string timeText(std::uint32_t fractions) {
    // Example: 452961234 is 45296 seconds and 1234 fractions, giving 12:34:56.1234. Hours are not
    // wrapped, so a value over a day prints 24 or more.
    const std::uint32_t seconds = fractions / 10000;
    char text[24];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u.%04u", seconds / 3600, seconds / 60 % 60,
                  seconds % 60, fractions % 10000);
    return text;
}

std::string valueText(const FieldValue& v) {
    struct Visitor {
        std::string operator()(const value::Null&) const { return "<null>"; }
        std::string operator()(const value::Integer& i) const { return integerText(i); }
        std::string operator()(const value::Int128& i) const { return int128Text(i); }
        std::string operator()(const value::Real& r) const { return realText(r); }
        std::string operator()(const value::Boolean& b) const { return b.value ? "TRUE" : "FALSE"; }
        std::string operator()(const value::Date& d) const { return dateText(d.days); }
        std::string operator()(const value::Time& t) const { return timeText(t.fractions); }
        std::string operator()(const value::Timestamp& t) const {
            return dateText(t.days) + " " + timeText(t.fractions);
        }
        std::string operator()(const value::TimeTz& t) const {
            // The zone is printed as its stored number, not as a name or offset.
            return timeText(t.fractions) + " " + std::to_string(t.zone);
        }
        std::string operator()(const value::TimestampTz& t) const {
            return dateText(t.days) + " " + timeText(t.fractions) + " " + std::to_string(t.zone);
        }
        std::string operator()(const value::Text& t) const { return t.bytes; }
        std::string operator()(const value::Blob& b) const { return b.bytes; }
        // Two uppercase hex digits per byte, high half first.
        std::string operator()(const value::Opaque& o) const {
            static const char hex[] = "0123456789ABCDEF";
            std::string text;
            for (const unsigned char c : o.bytes) {
                text += hex[c >> 4];
                text += hex[c & 15];
            }
            return text;
        }
    };
    return std::visit(Visitor{}, v);
}

} // namespace recovery
