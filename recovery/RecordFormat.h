#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace recovery {

// Firebird's internal data types (dsc_dtype), as the field descriptors of a format name them.
enum class DataType : std::uint8_t {
    Unknown = 0,
    Text = 1,
    CString = 2,
    Varying = 3,
    Short = 8,
    Long = 9,
    Quad = 10,
    Float = 11,
    Double = 12,
    DFloat = 13,
    Date = 14,
    Time = 15,
    Timestamp = 16,
    Blob = 17,
    Array = 18,
    Int64 = 19,
    DbKey = 20,
    Boolean = 21,
    DecFloat16 = 22,
    DecFloat34 = 23,
    Int128 = 24,
    TimeTz = 25,
    TimestampTz = 26,
    ExTimeTz = 27,
    ExTimestampTz = 28,
};

// Where and how one field is stored in a record of a format.
struct FieldDescriptor {
    DataType type = DataType::Unknown;
    std::int8_t scale = 0; // numeric scale; for blobs, the character set
    std::uint16_t length = 0;
    std::int16_t subType = 0; // text: character set and collation; blob: its sub-type
    std::uint32_t offset = 0;
    bool present() const { return type != DataType::Unknown && length != 0; }
};

// A raw value kept in a format for a field added later, given to records of older formats.
struct FieldDefault {
    std::uint16_t field = 0;
    FieldDescriptor descriptor; // offset 0: the bytes below
    std::string bytes;
};

// One version of a table's record layout: a NULL bitmap, then the fields by their ids.
struct RecordFormat {
    std::vector<FieldDescriptor> fields; // by field id; gaps for dropped fields
    std::uint32_t length = 0;            // of an unpacked record
    std::vector<FieldDefault> defaults;
};

// The bytes a value of the type takes in a record; 0 for types whose length is the field's own
// (CHAR, VARCHAR) or that the reader does not interpret.
std::uint32_t storedSize(DataType type);
// The field's stored length can hold a value of its type.
bool lengthFitsType(const FieldDescriptor& field);

// The bytes of the NULL bitmap before the first field.
std::uint32_t nullBitmapBytes(std::size_t fieldCount);
// Places the fields one after another after `bitmapBytes` of NULL bitmap, as the engine lays
// out a format it builds itself; ids without a field (no type) take no room.
RecordFormat layOut(const std::vector<FieldDescriptor>& fields, std::uint32_t bitmapBytes);

// A format from the RDB$DESCRIPTOR blob of RDB$FORMATS: ODS 11 holds the descriptors alone,
// ODS 12 and later a count first and the defaults after. None when the blob is not sound: a
// field that does not fit the record, or whose length cannot hold its type.
std::optional<RecordFormat> parseFormatBlob(const std::string& blob, int odsMajor);

} // namespace recovery
