/*
 * Decodes a format's field descriptors from its stored blob, and builds layouts of its own.
 * parseFormatBlob reads the 12-byte descriptors through descriptorAt. For ODS 12 and later it also
 * reads the defaults stored after them. It then rejects an unsound format through fits and
 * lengthFitsType, which rests on storedSize. layOut places fields after a NULL bitmap sized by
 * nullBitmapBytes, aligning each field by alignmentOf.
 */
#include "RecordFormat.h"

#include "Bytes.h"

namespace recovery {
namespace {

constexpr std::size_t descriptorSize = 12;
constexpr std::uint32_t largestAlignment = 8;

// Bytes 0 and 1 hold type and scale, 2–3 the length, 4–5 the sub-type and 8–11 the offset; bytes
// 6–7 are not read.
FieldDescriptor descriptorAt(const unsigned char* p) {
    FieldDescriptor field;
    field.type = DataType(p[0]);
    field.scale = static_cast<std::int8_t>(p[1]);
    field.length = bytes::u16(p + 2);
    field.subType = bytes::s16(p + 4);
    field.offset = bytes::u32(p + 8);
    return field;
}

std::uint32_t alignmentOf(const FieldDescriptor& field) {
    switch (field.type) {
    case DataType::Text:
    case DataType::CString:
        return 1;
    case DataType::Varying:
        return 2;
    default:
        // Other types align on their length, capped at 8 and at least 1, so layOut never divides
        // by zero: a Short of length 2 aligns on 2, an Int128 of 16 on 8.
        return field.length < largestAlignment ? (field.length ? field.length : 1)
                                               : largestAlignment;
    }
}

bool fits(const RecordFormat& format) {
    for (const FieldDescriptor& field : format.fields)
        if (field.present() &&
            (std::uint64_t(field.offset) + field.length > format.length || !lengthFitsType(field)))
            return false;
    return true;
}

} // namespace

std::uint32_t storedSize(DataType type) {
    switch (type) {
    case DataType::Boolean:
        return 1;
    case DataType::Short:
        return 2;
    case DataType::Long:
    case DataType::Float:
    case DataType::Date:
    case DataType::Time:
        return 4;
    case DataType::TimeTz:
        return 6;
    case DataType::Int64:
    case DataType::Double:
    case DataType::DFloat:
    case DataType::Timestamp:
    case DataType::Blob:
    case DataType::Quad:
    case DataType::Array:
    case DataType::DecFloat16:
    case DataType::ExTimeTz:
        return 8;
    case DataType::TimestampTz:
        return 10;
    case DataType::ExTimestampTz:
        return 12;
    case DataType::Int128:
    case DataType::DecFloat34:
        return 16;
    default:
        return 0;
    }
}

bool lengthFitsType(const FieldDescriptor& field) {
    if (field.type == DataType::Varying)
        return field.length >= 2;
    return field.length >= storedSize(field.type);
}

std::uint32_t nullBitmapBytes(std::size_t fieldCount) {
    // Rounds up to whole 32-bit words with room for one bit more than the fields: 5 fields give
    // (37 & ~31) >> 3 = 4 bytes, 32 fields give 8, and 0 fields still give 4.
    return std::uint32_t(((fieldCount + 32) & ~std::size_t(31)) >> 3);
}

RecordFormat layOut(const std::vector<FieldDescriptor>& fields, std::uint32_t bitmapBytes) {
    RecordFormat format;
    format.fields = fields;
    std::uint32_t at = bitmapBytes;
    for (FieldDescriptor& field : format.fields) {
        if (!field.present())
            continue;
        const std::uint32_t alignment = alignmentOf(field);
        // Rounds up to the alignment. With a 4-byte bitmap, a Short of 2 lands at 4, a following
        // Long moves from 6 to 8, and a Text of 5 after it starts at 12, leaving a length of 17.
        at = (at + alignment - 1) / alignment * alignment;
        field.offset = at;
        at += field.length;
    }
    format.length = at;
    return format;
}

std::optional<RecordFormat> parseFormatBlob(const std::string& blob, int odsMajor) {
    const auto* data = reinterpret_cast<const unsigned char*>(blob.data());
    std::size_t at = 0;
    std::size_t count = blob.size() / descriptorSize;
    // Here the first two bytes give the count and the descriptors follow. Before ODS 12 the blob
    // must be whole descriptors, and their number is its size over 12.
    if (odsMajor >= 12) {
        if (blob.size() < 2)
            return std::nullopt;
        count = bytes::u16(data);
        at = 2;
    } else if (blob.size() % descriptorSize != 0) {
        return std::nullopt;
    }
    if (count == 0 || blob.size() < at + count * descriptorSize)
        return std::nullopt;
    RecordFormat format;
    for (std::size_t i = 0; i < count; ++i, at += descriptorSize) {
        FieldDescriptor field = descriptorAt(data + at);
        // The length is the end of the last descriptor with a nonzero offset, not the largest end;
        // fits then refuses any field that reaches past it.
        if (field.offset)
            format.length = field.offset + field.length;
        format.fields.push_back(field);
    }
    // Defaults are read only when two bytes remain for their count; each one is a field id, a
    // descriptor, then its value's bytes.
    if (odsMajor >= 12 && blob.size() >= at + 2) {
        std::size_t defaults = bytes::u16(data + at);
        at += 2;
        for (; defaults > 0; --defaults) {
            if (blob.size() < at + 2 + descriptorSize)
                return std::nullopt;
            FieldDefault value;
            value.field = bytes::u16(data + at);
            value.descriptor = descriptorAt(data + at + 2);
            value.descriptor.offset = 0;
            at += 2 + descriptorSize;
            if (blob.size() < at + value.descriptor.length)
                return std::nullopt;
            value.bytes = blob.substr(at, value.descriptor.length);
            at += value.descriptor.length;
            format.defaults.push_back(std::move(value));
        }
    }
    // A record shorter than its own NULL bitmap cannot be sound, so such a format is refused along
    // with one whose fields do not fit.
    if (format.length < nullBitmapBytes(count) || !fits(format))
        return std::nullopt;
    return format;
}

} // namespace recovery
