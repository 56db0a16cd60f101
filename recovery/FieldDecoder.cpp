/*
 * Turns an unpacked record's bytes into typed field values. decodeRecord first checks the record's
 * length and every present field's span against the format. It then gives each field id a value:
 * NULL where the bitmap at the record's start says so, otherwise what decodeField reads at the
 * descriptor's offset. Blobs are fetched through the caller's BlobFetch.
 */
#include "FieldDecoder.h"

#include "Bytes.h"

namespace recovery {
namespace {

// Bit field % 8 of byte field / 8 set means NULL: field 10 is bit 2 of byte 1. No bounds check
// here; decodeRecord ensures the record holds the whole bitmap first.
bool isNullIn(const std::string& record, std::size_t field) {
    return (static_cast<unsigned char>(record[field / 8]) >> (field % 8)) & 1;
}

std::string bytesAt(const unsigned char* p, std::size_t length) {
    return std::string(reinterpret_cast<const char*>(p), length);
}

} // namespace

FieldValue decodeField(const std::string& record, const FieldDescriptor& field,
                       const BlobFetch& blobs) {
    // Only the record's own bytes are read: a descriptor that reaches past them, or whose
    // length cannot hold its type, gives the bytes it has as they are.
    if (std::uint64_t(field.offset) + field.length > record.size())
        return value::Opaque{std::string(), std::uint8_t(field.type)};
    if (!lengthFitsType(field))
        return value::Opaque{record.substr(field.offset, field.length), std::uint8_t(field.type)};
    const auto* p = reinterpret_cast<const unsigned char*>(record.data()) + field.offset;
    switch (field.type) {
    case DataType::Text:
        // Only the subtype's low byte is kept, as the character set.
        return value::Text{bytesAt(p, field.length), std::int16_t(field.subType & 0xff)};
    case DataType::Varying: {
        // A 2-byte length precedes the bytes. A length that with its prefix overflows the field,
        // such as 40 in a 32-byte field, gives the whole field as Opaque.
        const std::size_t length = bytes::u16(p);
        if (length + 2 > field.length)
            return value::Opaque{bytesAt(p, field.length), std::uint8_t(field.type)};
        return value::Text{bytesAt(p + 2, length), std::int16_t(field.subType & 0xff)};
    }
    case DataType::Short:
        return value::Integer{bytes::s16(p), field.scale};
    case DataType::Long:
        return value::Integer{bytes::s32(p), field.scale};
    case DataType::Int64:
        return value::Integer{bytes::s64(p), field.scale};
    case DataType::Int128:
        // The low 8 bytes are unsigned and the next 8 are the signed high half.
        return value::Int128{bytes::u64(p), bytes::s64(p + 8), field.scale};
    case DataType::Float:
        return value::Real{bytes::f32(p), true};
    case DataType::Double:
    case DataType::DFloat:
        return value::Real{bytes::f64(p), false};
    case DataType::Boolean:
        return value::Boolean{p[0] != 0};
    case DataType::Date:
        return value::Date{bytes::s32(p)};
    case DataType::Time:
        return value::Time{bytes::u32(p)};
    case DataType::Timestamp:
        return value::Timestamp{bytes::s32(p), bytes::u32(p + 4)};
    case DataType::TimeTz:
    case DataType::ExTimeTz:
        return value::TimeTz{bytes::u32(p), bytes::u16(p + 4)};
    case DataType::TimestampTz:
    case DataType::ExTimestampTz:
        return value::TimestampTz{bytes::s32(p), bytes::u32(p + 4), bytes::u16(p + 8)};
    case DataType::Blob: {
        // An all-zero blob id is an empty, complete blob. Without a fetcher a real blob comes back
        // empty and marked incomplete.
        if (bytes::u64(p) == 0)
            return value::Blob{std::string(), field.subType, true};
        return blobs ? blobs(p, field.subType) : value::Blob{std::string(), field.subType, false};
    }
    default:
        return value::Opaque{bytesAt(p, field.length), std::uint8_t(field.type)};
    }
}

bool decodeRecord(const std::string& record, const RecordFormat& format, const BlobFetch& blobs,
                  std::vector<FieldValue>& values) {
    // Every check runs before any value is written, so a rejected record leaves `values`
    // untouched.
    if (record.size() != format.length || record.size() < nullBitmapBytes(format.fields.size()))
        return false;
    for (const FieldDescriptor& field : format.fields)
        if (field.present() &&
            (std::uint64_t(field.offset) + field.length > record.size() || !lengthFitsType(field)))
            return false;
    // Every id starts as NULL, so ids the format does not have stay NULL.
    values.assign(format.fields.size(), value::Null{});
    for (std::size_t id = 0; id < format.fields.size(); ++id) {
        const FieldDescriptor& field = format.fields[id];
        if (field.present() && !isNullIn(record, id))
            values[id] = decodeField(record, field, blobs);
    }
    return true;
}

} // namespace recovery
