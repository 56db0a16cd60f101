/*
 * Builds record layouts for the system tables, which the engine does not keep in RDB$FORMATS. Each
 * table has a static list of fields in field-id order, each tagged with the ODS that brought it
 * in. systemFormat picks a list by relation id, and build keeps the leading fields whose ODS is
 * not newer than the database's. It turns each field's Kind into a type and stored length, and
 * lays them out after a null bitmap sized for that many fields. The names kept beside the layout
 * let fieldId find a field's position by name.
 */
#include "SystemFormats.h"

namespace recovery {
namespace {

// How a system field is stored: names are CHAR(31) up to ODS 12, CHAR(63) of 4-byte
// characters from ODS 13 on.
enum class Kind {
    // Stored as CHAR(31) before ODS 13, and 252 bytes (63 characters of 4 bytes) from ODS 13.
    Name,
    Short,
    Long,
    Int64,
    // Chosen by the ODS major version alone: 12 and up give an 8-byte integer.
    TriggerType, // SMALLINT up to ODS 11, BIGINT since
    // Stored as an 8-byte blob id.
    Blob,
    // CHAR(3) and CHAR(11) text.
    Char3,
    Char11,
    // A 255-byte CHAR.
    EntryPoint,
    // VARCHAR of 127 or 255 characters; the stored length adds the 2-byte length prefix.
    Varying127,
    Varying255,
    Double,
    Boolean
};

struct SystemField {
    const char* name;
    Kind kind;
    // Example: ODS 11.1 is 11 * 16 + 1 = 177 and ODS 13 is 208.
    int sinceOds; // major * 16 + minor, as the engine encodes an ODS
};

constexpr int ods8 = 8 * 16;
constexpr int ods11_1 = 11 * 16 + 1;
constexpr int ods12 = 12 * 16;
constexpr int ods13 = 13 * 16;
constexpr int ods13_1 = 13 * 16 + 1;

// Each list must be in field-id order and never go down in sinceOds: build stops at the first
// newer field, so a newer one placed early would hide older fields after it.
const SystemField pagesFields[] = {
    {"RDB$PAGE_NUMBER", Kind::Long, ods8},
    {"RDB$RELATION_ID", Kind::Short, ods8},
    {"RDB$PAGE_SEQUENCE", Kind::Long, ods8},
    {"RDB$PAGE_TYPE", Kind::Short, ods8},
};

const SystemField fieldsFields[] = {
    {"RDB$FIELD_NAME", Kind::Name, ods8},        {"RDB$QUERY_NAME", Kind::Name, ods8},
    {"RDB$VALIDATION_BLR", Kind::Blob, ods8},    {"RDB$VALIDATION_SOURCE", Kind::Blob, ods8},
    {"RDB$COMPUTED_BLR", Kind::Blob, ods8},      {"RDB$COMPUTED_SOURCE", Kind::Blob, ods8},
    {"RDB$DEFAULT_VALUE", Kind::Blob, ods8},     {"RDB$DEFAULT_SOURCE", Kind::Blob, ods8},
    {"RDB$FIELD_LENGTH", Kind::Short, ods8},     {"RDB$FIELD_SCALE", Kind::Short, ods8},
    {"RDB$FIELD_TYPE", Kind::Short, ods8},       {"RDB$FIELD_SUB_TYPE", Kind::Short, ods8},
    {"RDB$MISSING_VALUE", Kind::Blob, ods8},     {"RDB$MISSING_SOURCE", Kind::Blob, ods8},
    {"RDB$DESCRIPTION", Kind::Blob, ods8},       {"RDB$SYSTEM_FLAG", Kind::Short, ods8},
    {"RDB$QUERY_HEADER", Kind::Blob, ods8},      {"RDB$SEGMENT_LENGTH", Kind::Short, ods8},
    {"RDB$EDIT_STRING", Kind::Varying127, ods8}, {"RDB$EXTERNAL_LENGTH", Kind::Short, ods8},
    {"RDB$EXTERNAL_SCALE", Kind::Short, ods8},   {"RDB$EXTERNAL_TYPE", Kind::Short, ods8},
    {"RDB$DIMENSIONS", Kind::Short, ods8},       {"RDB$NULL_FLAG", Kind::Short, ods8},
    {"RDB$CHARACTER_LENGTH", Kind::Short, ods8}, {"RDB$COLLATION_ID", Kind::Short, ods8},
    {"RDB$CHARACTER_SET_ID", Kind::Short, ods8}, {"RDB$FIELD_PRECISION", Kind::Short, ods8},
    {"RDB$SECURITY_CLASS", Kind::Name, ods12},   {"RDB$OWNER_NAME", Kind::Name, ods12},
};

const SystemField relationFieldsFields[] = {
    {"RDB$FIELD_NAME", Kind::Name, ods8},      {"RDB$RELATION_NAME", Kind::Name, ods8},
    {"RDB$FIELD_SOURCE", Kind::Name, ods8},    {"RDB$QUERY_NAME", Kind::Name, ods8},
    {"RDB$BASE_FIELD", Kind::Name, ods8},      {"RDB$EDIT_STRING", Kind::Varying127, ods8},
    {"RDB$FIELD_POSITION", Kind::Short, ods8}, {"RDB$QUERY_HEADER", Kind::Blob, ods8},
    {"RDB$UPDATE_FLAG", Kind::Short, ods8},    {"RDB$FIELD_ID", Kind::Short, ods8},
    {"RDB$VIEW_CONTEXT", Kind::Short, ods8},   {"RDB$DESCRIPTION", Kind::Blob, ods8},
    {"RDB$DEFAULT_VALUE", Kind::Blob, ods8},   {"RDB$SYSTEM_FLAG", Kind::Short, ods8},
    {"RDB$SECURITY_CLASS", Kind::Name, ods8},  {"RDB$COMPLEX_NAME", Kind::Name, ods8},
    {"RDB$NULL_FLAG", Kind::Short, ods8},      {"RDB$DEFAULT_SOURCE", Kind::Blob, ods8},
    {"RDB$COLLATION_ID", Kind::Short, ods8},   {"RDB$GENERATOR_NAME", Kind::Name, ods12},
    {"RDB$IDENTITY_TYPE", Kind::Short, ods12},
};

const SystemField relationsFields[] = {
    {"RDB$VIEW_BLR", Kind::Blob, ods8},
    {"RDB$VIEW_SOURCE", Kind::Blob, ods8},
    {"RDB$DESCRIPTION", Kind::Blob, ods8},
    {"RDB$RELATION_ID", Kind::Short, ods8},
    {"RDB$SYSTEM_FLAG", Kind::Short, ods8},
    {"RDB$DBKEY_LENGTH", Kind::Short, ods8},
    {"RDB$FORMAT", Kind::Short, ods8},
    {"RDB$FIELD_ID", Kind::Short, ods8},
    {"RDB$RELATION_NAME", Kind::Name, ods8},
    {"RDB$SECURITY_CLASS", Kind::Name, ods8},
    {"RDB$EXTERNAL_FILE", Kind::Varying255, ods8},
    {"RDB$RUNTIME", Kind::Blob, ods8},
    {"RDB$EXTERNAL_DESCRIPTION", Kind::Blob, ods8},
    {"RDB$OWNER_NAME", Kind::Name, ods8},
    {"RDB$DEFAULT_CLASS", Kind::Name, ods8},
    {"RDB$FLAGS", Kind::Short, ods8},
    {"RDB$RELATION_TYPE", Kind::Short, ods11_1},
    {"RDB$SQL_SECURITY", Kind::Boolean, ods13},
};

const SystemField formatsFields[] = {
    {"RDB$RELATION_ID", Kind::Short, ods8},
    {"RDB$FORMAT", Kind::Short, ods8},
    {"RDB$DESCRIPTOR", Kind::Blob, ods8},
};

// The two condition fields need ODS 13.1, so an ODS 13.0 database gets the first 13 fields.
const SystemField indicesFields[] = {
    {"RDB$INDEX_NAME", Kind::Name, ods8},          {"RDB$RELATION_NAME", Kind::Name, ods8},
    {"RDB$INDEX_ID", Kind::Short, ods8},           {"RDB$UNIQUE_FLAG", Kind::Short, ods8},
    {"RDB$DESCRIPTION", Kind::Blob, ods8},         {"RDB$SEGMENT_COUNT", Kind::Short, ods8},
    {"RDB$INDEX_INACTIVE", Kind::Short, ods8},     {"RDB$INDEX_TYPE", Kind::Short, ods8},
    {"RDB$FOREIGN_KEY", Kind::Name, ods8},         {"RDB$SYSTEM_FLAG", Kind::Short, ods8},
    {"RDB$EXPRESSION_BLR", Kind::Blob, ods8},      {"RDB$EXPRESSION_SOURCE", Kind::Blob, ods8},
    {"RDB$STATISTICS", Kind::Double, ods8},        {"RDB$CONDITION_BLR", Kind::Blob, ods13_1},
    {"RDB$CONDITION_SOURCE", Kind::Blob, ods13_1},
};

// RDB$TRIGGER_TYPE is present since ODS 8, but its stored size changes with the ODS (see
// descriptorOf).
const SystemField triggersFields[] = {
    {"RDB$TRIGGER_NAME", Kind::Name, ods8},      {"RDB$RELATION_NAME", Kind::Name, ods8},
    {"RDB$TRIGGER_SEQUENCE", Kind::Short, ods8}, {"RDB$TRIGGER_TYPE", Kind::TriggerType, ods8},
    {"RDB$TRIGGER_SOURCE", Kind::Blob, ods8},    {"RDB$TRIGGER_BLR", Kind::Blob, ods8},
    {"RDB$DESCRIPTION", Kind::Blob, ods8},       {"RDB$TRIGGER_INACTIVE", Kind::Short, ods8},
    {"RDB$SYSTEM_FLAG", Kind::Short, ods8},      {"RDB$FLAGS", Kind::Short, ods8},
    {"RDB$VALID_BLR", Kind::Short, ods11_1},     {"RDB$DEBUG_INFO", Kind::Blob, ods11_1},
    {"RDB$ENGINE_NAME", Kind::Name, ods12},      {"RDB$ENTRYPOINT", Kind::EntryPoint, ods12},
    {"RDB$SQL_SECURITY", Kind::Boolean, ods13},
};

const SystemField generatorsFields[] = {
    {"RDB$GENERATOR_NAME", Kind::Name, ods8},  {"RDB$GENERATOR_ID", Kind::Short, ods8},
    {"RDB$SYSTEM_FLAG", Kind::Short, ods8},    {"RDB$DESCRIPTION", Kind::Blob, ods8},
    {"RDB$SECURITY_CLASS", Kind::Name, ods12}, {"RDB$OWNER_NAME", Kind::Name, ods12},
    {"RDB$INITIAL_VALUE", Kind::Int64, ods12}, {"RDB$GENERATOR_INCREMENT", Kind::Long, ods12},
};

const SystemField relationConstraintsFields[] = {
    {"RDB$CONSTRAINT_NAME", Kind::Name, ods8},     {"RDB$CONSTRAINT_TYPE", Kind::Char11, ods8},
    {"RDB$RELATION_NAME", Kind::Name, ods8},       {"RDB$DEFERRABLE", Kind::Char3, ods8},
    {"RDB$INITIALLY_DEFERRED", Kind::Char3, ods8}, {"RDB$INDEX_NAME", Kind::Name, ods8},
};

const SystemField proceduresFields[] = {
    {"RDB$PROCEDURE_NAME", Kind::Name, ods8},    {"RDB$PROCEDURE_ID", Kind::Short, ods8},
    {"RDB$PROCEDURE_INPUTS", Kind::Short, ods8}, {"RDB$PROCEDURE_OUTPUTS", Kind::Short, ods8},
    {"RDB$DESCRIPTION", Kind::Blob, ods8},       {"RDB$PROCEDURE_SOURCE", Kind::Blob, ods8},
    {"RDB$PROCEDURE_BLR", Kind::Blob, ods8},     {"RDB$SECURITY_CLASS", Kind::Name, ods8},
    {"RDB$OWNER_NAME", Kind::Name, ods8},        {"RDB$RUNTIME", Kind::Blob, ods8},
    {"RDB$SYSTEM_FLAG", Kind::Short, ods8},      {"RDB$PROCEDURE_TYPE", Kind::Short, ods11_1},
    {"RDB$VALID_BLR", Kind::Short, ods11_1},     {"RDB$DEBUG_INFO", Kind::Blob, ods11_1},
    {"RDB$ENGINE_NAME", Kind::Name, ods12},      {"RDB$ENTRYPOINT", Kind::EntryPoint, ods12},
    {"RDB$PACKAGE_NAME", Kind::Name, ods12},     {"RDB$PRIVATE_FLAG", Kind::Short, ods12},
    {"RDB$SQL_SECURITY", Kind::Boolean, ods13},
};

// Only the ODS major version matters here; the minor one only decides in build which fields exist.
FieldDescriptor descriptorOf(Kind kind, int odsMajor) {
    FieldDescriptor field;
    switch (kind) {
    case Kind::Name:
        field.type = DataType::Text;
        // 252 is 63 characters of up to 4 bytes each.
        field.length = odsMajor >= 13 ? 252 : 31;
        break;
    case Kind::Short:
        field.type = DataType::Short;
        field.length = 2;
        break;
    case Kind::Long:
        field.type = DataType::Long;
        field.length = 4;
        break;
    case Kind::Int64:
        field.type = DataType::Int64;
        field.length = 8;
        break;
    case Kind::TriggerType:
        field.type = odsMajor >= 12 ? DataType::Int64 : DataType::Short;
        field.length = odsMajor >= 12 ? 8 : 2;
        break;
    case Kind::Char3:
        field.type = DataType::Text;
        field.length = 3;
        break;
    case Kind::Char11:
        field.type = DataType::Text;
        field.length = 11;
        break;
    case Kind::EntryPoint:
        field.type = DataType::Text;
        field.length = 255;
        break;
    case Kind::Blob:
        field.type = DataType::Blob;
        // The record holds only the blob's 8-byte id; the blob's contents are elsewhere.
        field.length = 8;
        break;
    case Kind::Varying127:
        field.type = DataType::Varying;
        // Varying lengths include the 2-byte count, which sqlTypeName subtracts again.
        field.length = 127 + 2;
        break;
    case Kind::Varying255:
        field.type = DataType::Varying;
        field.length = 255 + 2;
        break;
    case Kind::Double:
        field.type = DataType::Double;
        field.length = 8;
        break;
    case Kind::Boolean:
        field.type = DataType::Boolean;
        field.length = 1;
        break;
    }
    return field;
}

template <std::size_t N>
SystemFormat build(const SystemField (&list)[N], int odsMajor, int odsMinor) {
    // Uses the same encoding as sinceOds, so fields can be compared against it directly.
    const int ods = odsMajor * 16 + odsMinor;
    std::vector<FieldDescriptor> fields;
    SystemFormat format;
    for (const SystemField& field : list) {
        // Stops rather than skips, so field ids stay the positions in the list.
        if (field.sinceOds > ods)
            break;
        fields.push_back(descriptorOf(field.kind, odsMajor));
        format.names.push_back(field.name);
    }
    // The null bitmap is sized for the fields actually kept, so it changes with the ODS along with
    // the field count.
    format.format = layOut(fields, nullBitmapBytes(fields.size()));
    return format;
}

} // namespace

int SystemFormat::fieldId(const std::string& name) const {
    // Linear search over a few dozen names; returns the first match, or -1 when the name is not
    // among the fields of this ODS.
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return int(i);
    return -1;
}

SystemFormat systemFormat(std::uint16_t relation, int odsMajor, int odsMinor) {
    switch (relation) {
    case relPages:
        return build(pagesFields, odsMajor, odsMinor);
    case relFields:
        return build(fieldsFields, odsMajor, odsMinor);
    case relRelationFields:
        return build(relationFieldsFields, odsMajor, odsMinor);
    case relRelations:
        return build(relationsFields, odsMajor, odsMinor);
    case relFormats:
        return build(formatsFields, odsMajor, odsMinor);
    case relIndices:
        return build(indicesFields, odsMajor, odsMinor);
    case relTriggers:
        return build(triggersFields, odsMajor, odsMinor);
    case relGenerators:
        return build(generatorsFields, odsMajor, odsMinor);
    case relRelationConstraints:
        return build(relationConstraintsFields, odsMajor, odsMinor);
    case relProcedures:
        return build(proceduresFields, odsMajor, odsMinor);
    default:
        // An empty format with no names, so fieldId answers -1 for every name.
        return {};
    }
}

} // namespace recovery
