/*
 * Gives a field's SQL type name from its stored type, length and scale. For the integer types it
 * uses its domain's subtype and precision when a domain is given. A scaled or subtyped integer
 * becomes NUMERIC or DECIMAL, and other types map to a fixed name or one built from the stored
 * length or blob subtype.
 */
#include "TypeNames.h"

namespace recovery {
namespace {

std::string exact(const char* name, const FieldDescriptor& field, const DomainType* domain,
                  int digits) {
    // Scale is stored as a negative count of decimal places.
    if (field.scale == 0 && (!domain || domain->subType == 0))
        return name;
    // Without a domain precision the type's default digit count is used. Example: a Long with
    // scale -2 and no domain gives NUMERIC(9,2).
    const int precision = domain && domain->precision ? domain->precision : digits;
    // Subtype 2 gives DECIMAL; subtype 1, or a nonzero scale with no domain, gives NUMERIC.
    const char* kind = domain && domain->subType == 2 ? "DECIMAL" : "NUMERIC";
    return std::string(kind) + "(" + std::to_string(precision) + "," +
           std::to_string(-field.scale) + ")";
}

} // namespace

std::string sqlTypeName(const FieldDescriptor& field, const DomainType* domain) {
    switch (field.type) {
    case DataType::Short:
        return exact("SMALLINT", field, domain, 4);
    case DataType::Long:
        return exact("INTEGER", field, domain, 9);
    case DataType::Int64:
        return exact("BIGINT", field, domain, 18);
    case DataType::Int128:
        return exact("INT128", field, domain, 38);
    case DataType::Float:
        return "FLOAT";
    case DataType::Double:
    case DataType::DFloat:
        return "DOUBLE PRECISION";
    case DataType::Boolean:
        return "BOOLEAN";
    case DataType::Date:
        return "DATE";
    case DataType::Time:
        return "TIME";
    case DataType::Timestamp:
        return "TIMESTAMP";
    case DataType::TimeTz:
    case DataType::ExTimeTz:
        return "TIME WITH TIME ZONE";
    case DataType::TimestampTz:
    case DataType::ExTimestampTz:
        return "TIMESTAMP WITH TIME ZONE";
    case DataType::DecFloat16:
        return "DECFLOAT(16)";
    case DataType::DecFloat34:
        return "DECFLOAT(34)";
    case DataType::Text:
        // The length is the stored byte length, not a character count.
        return "CHAR(" + std::to_string(field.length) + ")";
    case DataType::Varying:
        // The stored length includes the 2-byte length prefix; 129 bytes gives VARCHAR(127).
        return "VARCHAR(" + std::to_string(field.length - 2) + ")";
    case DataType::Blob:
        return "BLOB SUB_TYPE " + std::to_string(field.subType);
    case DataType::Array:
        return "ARRAY";
    default:
        // A type not listed is shown by its numeric code.
        return "TYPE " + std::to_string(int(field.type));
    }
}

} // namespace recovery
