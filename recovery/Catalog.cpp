#include "Catalog.h"

#include "BlobReader.h"
#include "FieldDecoder.h"
#include "OnDiskLayout.h"
#include "PageMap.h"
#include "RelationScan.h"
#include "SystemFormats.h"
#include "TransactionStates.h"

#include <algorithm>

namespace recovery {
namespace {

constexpr std::int64_t firstUserRelation = 128;

// RDB$PAGES is written only by the engine's own transaction 0, always committed.
const TransactionStates& engineTransactionOnly() {
    static const TransactionStates none;
    return none;
}

// A system table's rows as field name to value.
class SystemRow {
public:
    SystemRow(const SystemFormat& format, std::vector<FieldValue> values)
        : format_(format), values_(std::move(values)) {}

    std::optional<std::int64_t> integer(const char* name) const {
        const FieldValue* v = find(name);
        if (!v)
            return std::nullopt;
        if (const auto* i = std::get_if<value::Integer>(v))
            return i->value;
        return std::nullopt;
    }
    std::string text(const char* name) const {
        const FieldValue* v = find(name);
        const auto* t = v ? std::get_if<value::Text>(v) : nullptr;
        if (!t)
            return std::string();
        std::string s = t->bytes;
        while (!s.empty() && (s.back() == ' ' || s.back() == '\0'))
            s.pop_back();
        return s;
    }
    bool isNull(const char* name) const {
        const FieldValue* v = find(name);
        return !v || recovery::isNull(*v);
    }
    const value::Blob* blob(const char* name) const {
        const FieldValue* v = find(name);
        return v ? std::get_if<value::Blob>(v) : nullptr;
    }

private:
    const FieldValue* find(const char* name) const {
        const int id = format_.fieldId(name);
        return id < 0 || std::size_t(id) >= values_.size() ? nullptr : &values_[std::size_t(id)];
    }
    const SystemFormat& format_;
    std::vector<FieldValue> values_;
};

struct SystemScan {
    std::uint32_t rows = 0;
    std::uint32_t unreadable = 0;
};

SystemScan scanSystem(PageSource& source, const DatabaseFacts& facts, const PageMap& map,
                      const TransactionStates& states, std::uint16_t relation,
                      const BlobFetch& blobs, const std::function<void(const SystemRow&)>& onRow) {
    const SystemFormat format = systemFormat(relation, facts.odsMajor, facts.odsMinor);
    StoredRecordReader reader(source, facts, relation);
    SystemScan scan;
    scanRelation(reader, states, map, relation, [&](RecordPlace, const VisibleVersion& version) {
        if (version.outcome != VisibleVersion::Outcome::Row)
            return;
        std::vector<FieldValue> values;
        if (!decodeRecord(version.bytes, format.format, blobs, values)) {
            ++scan.unreadable;
            return;
        }
        ++scan.rows;
        onRow(SystemRow(format, std::move(values)));
    });
    return scan;
}

void noteScan(Catalog& catalog, const char* table, const SystemScan& scan) {
    if (scan.rows == 0)
        catalog.notes.push_back(std::string(table) + ": no row could be read");
    else if (scan.unreadable)
        catalog.notes.push_back(std::string(table) + ": " + std::to_string(scan.unreadable) +
                                " rows of another layout left out");
}

} // namespace

const RecordFormat* Catalog::latestFormat(std::uint16_t relation) const {
    const std::optional<std::uint16_t> number = latestFormatNumber(relation);
    return number ? &formats.at({relation, *number}) : nullptr;
}

std::optional<std::uint16_t> Catalog::latestFormatNumber(std::uint16_t relation) const {
    const auto end = formats.upper_bound({relation, 0xffff});
    if (end == formats.begin() || std::prev(end)->first.first != relation)
        return std::nullopt;
    return std::prev(end)->first.second;
}

std::vector<CatalogPage> pagesFromCatalog(PageSource& source, const DatabaseFacts& facts,
                                          const PageMap& map) {
    std::vector<CatalogPage> pages;
    scanSystem(source, facts, map, engineTransactionOnly(), relPages, nullptr,
               [&](const SystemRow& row) {
                   CatalogPage page;
                   page.relation = std::uint16_t(row.integer("RDB$RELATION_ID").value_or(0));
                   page.sequence = std::uint32_t(row.integer("RDB$PAGE_SEQUENCE").value_or(0));
                   page.type = int(row.integer("RDB$PAGE_TYPE").value_or(0));
                   page.page = std::uint32_t(row.integer("RDB$PAGE_NUMBER").value_or(0));
                   pages.push_back(page);
               });
    return pages;
}

bool relationsLookLike(PageSource& source, const DatabaseFacts& facts, const PageMap& map) {
    const SystemScan scan = scanSystem(source, facts, map, engineTransactionOnly(), relRelations,
                                       nullptr, [](const SystemRow&) {});
    return scan.rows > scan.unreadable;
}

void settleOdsByRecords(PageSource& source, DatabaseFacts& facts, const PageMap& map) {
    if (facts.headerSound || facts.odsMajor == 11)
        return;
    for (const auto& [major, minor] : {std::pair{13, 1}, std::pair{13, 0}, std::pair{12, 0}}) {
        DatabaseFacts candidate = facts;
        candidate.odsMajor = major;
        candidate.odsMinor = minor;
        if (relationsLookLike(source, candidate, map)) {
            facts.odsMajor = major;
            facts.odsMinor = minor;
            facts.notes.push_back("ODS " + std::to_string(major) + "." + std::to_string(minor) +
                                  " found from the records of RDB$RELATIONS");
            return;
        }
    }
    facts.notes.push_back("ODS not found; read as ODS 12");
}

Catalog readCatalog(PageSource& source, const DatabaseFacts& facts, const PageMap& map,
                    const TransactionStates& states, BlobReader& blobs) {
    Catalog catalog;
    const BlobFetch fetch = [&](const unsigned char* id, std::int16_t subType) {
        return blobs.read(id, subType);
    };
    noteScan(catalog, "RDB$FORMATS",
             scanSystem(source, facts, map, states, relFormats, fetch, [&](const SystemRow& row) {
                 const auto relation = row.integer("RDB$RELATION_ID");
                 const auto number = row.integer("RDB$FORMAT");
                 const value::Blob* blob = row.blob("RDB$DESCRIPTOR");
                 if (!relation || !number || !blob || !blob->complete)
                     return;
                 if (std::optional<RecordFormat> format =
                         parseFormatBlob(blob->bytes, facts.odsMajor))
                     catalog.formats[{std::uint16_t(*relation), std::uint16_t(*number)}] =
                         std::move(*format);
                 else if (*relation >= firstUserRelation)
                     catalog.notes.push_back("format " + std::to_string(*number) + " of relation " +
                                             std::to_string(*relation) +
                                             " is damaged (its fields do not fit its records)"
                                             " and is left out");
             }));
    noteScan(catalog, "RDB$RELATIONS",
             scanSystem(source, facts, map, states, relRelations, fetch, [&](const SystemRow& row) {
                 const auto id = row.integer("RDB$RELATION_ID");
                 if (!id)
                     return;
                 catalog.relationNames[std::uint16_t(*id)] = row.text("RDB$RELATION_NAME");
                 if (const auto format = row.integer("RDB$FORMAT"))
                     catalog.currentFormats[std::uint16_t(*id)] = std::uint16_t(*format);
                 const value::Blob* view = row.blob("RDB$VIEW_BLR");
                 if (view && !view->bytes.empty())
                     catalog.views.insert(std::uint16_t(*id));
             }));
    noteScan(catalog, "RDB$RELATION_FIELDS",
             scanSystem(source, facts, map, states, relRelationFields, nullptr,
                        [&](const SystemRow& row) {
                            CatalogField field;
                            field.name = row.text("RDB$FIELD_NAME");
                            field.source = row.text("RDB$FIELD_SOURCE");
                            field.fieldId = int(row.integer("RDB$FIELD_ID").value_or(-1));
                            field.position = int(row.integer("RDB$FIELD_POSITION").value_or(-1));
                            catalog.fields[row.text("RDB$RELATION_NAME")].push_back(field);
                        }));
    noteScan(catalog, "RDB$FIELDS",
             scanSystem(source, facts, map, states, relFields, nullptr, [&](const SystemRow& row) {
                 DomainType domain;
                 domain.type = int(row.integer("RDB$FIELD_TYPE").value_or(0));
                 domain.subType = int(row.integer("RDB$FIELD_SUB_TYPE").value_or(0));
                 domain.scale = int(row.integer("RDB$FIELD_SCALE").value_or(0));
                 domain.length = int(row.integer("RDB$FIELD_LENGTH").value_or(0));
                 domain.precision = int(row.integer("RDB$FIELD_PRECISION").value_or(0));
                 domain.characterSet = int(row.integer("RDB$CHARACTER_SET_ID").value_or(-1));
                 domain.dimensions = int(row.integer("RDB$DIMENSIONS").value_or(0));
                 domain.computed = !row.isNull("RDB$COMPUTED_BLR");
                 catalog.domains[row.text("RDB$FIELD_NAME")] = domain;
             }));
    return catalog;
}

MetadataCounts readMetadataCounts(PageSource& source, const DatabaseFacts& facts,
                                  const PageMap& map, const TransactionStates& states,
                                  const Catalog& catalog) {
    MetadataCounts counts;
    const auto userOwned = [](const SystemRow& row) {
        return row.integer("RDB$SYSTEM_FLAG").value_or(0) == 0;
    };
    // Each of these tables always holds the system's own rows; none read means it is lost.
    const auto sound = [](const SystemScan& scan) { return scan.rows > 0 && !scan.unreadable; };

    std::uint32_t indices = 0;
    std::uint32_t active = 0;
    const SystemScan indexScan =
        scanSystem(source, facts, map, states, relIndices, nullptr, [&](const SystemRow& row) {
            if (!userOwned(row))
                return;
            ++indices;
            if (row.integer("RDB$INDEX_INACTIVE").value_or(0) == 0)
                ++active;
        });
    if (sound(indexScan)) {
        counts[MetadataKind::Indices] = indices;
        counts[MetadataKind::ActiveIndices] = active;
    }

    std::uint32_t primary = 0, unique = 0, foreign = 0, checks = 0;
    const SystemScan constraintScan = scanSystem(
        source, facts, map, states, relRelationConstraints, nullptr, [&](const SystemRow& row) {
            const std::string type = row.text("RDB$CONSTRAINT_TYPE");
            primary += type == "PRIMARY KEY";
            unique += type == "UNIQUE";
            foreign += type == "FOREIGN KEY";
            checks += type == "CHECK";
        });
    // A database without constraints of its own has no row here, not even NOT NULL ones.
    if (!constraintScan.unreadable && (constraintScan.rows > 0 || sound(indexScan))) {
        counts[MetadataKind::PrimaryKeys] = primary;
        counts[MetadataKind::UniqueKeys] = unique;
        counts[MetadataKind::ForeignKeys] = foreign;
        counts[MetadataKind::Checks] = checks;
    }

    const auto countUserRows = [&](std::uint16_t relation, MetadataKind kind, bool alwaysRows) {
        std::uint32_t n = 0;
        const SystemScan scan = scanSystem(source, facts, map, states, relation, nullptr,
                                           [&](const SystemRow& row) { n += userOwned(row); });
        if (alwaysRows ? sound(scan) : !scan.unreadable && sound(indexScan))
            counts[kind] = n;
    };
    countUserRows(relTriggers, MetadataKind::Triggers, false);
    countUserRows(relProcedures, MetadataKind::Procedures, false);
    countUserRows(relGenerators, MetadataKind::Generators, true);

    if (!catalog.relationNames.empty()) {
        std::uint32_t views = 0;
        for (const std::uint16_t id : catalog.views)
            views += id >= 128;
        counts[MetadataKind::Views] = views;
    }
    return counts;
}

std::optional<FieldDescriptor> descriptorOfDomain(const DomainType& domain) {
    FieldDescriptor field;
    field.scale = std::int8_t(domain.scale);
    switch (domain.type) {
    case 7:
        field.type = DataType::Short;
        field.length = 2;
        break;
    case 8:
        field.type = DataType::Long;
        field.length = 4;
        break;
    case 10:
        field.type = DataType::Float;
        field.length = 4;
        break;
    case 12:
        field.type = DataType::Date;
        field.length = 4;
        break;
    case 13:
        field.type = DataType::Time;
        field.length = 4;
        break;
    case 14:
        field.type = DataType::Text;
        field.length = std::uint16_t(domain.length);
        break;
    case 16:
        field.type = DataType::Int64;
        field.length = 8;
        break;
    case 23:
        field.type = DataType::Boolean;
        field.length = 1;
        break;
    case 24:
        field.type = DataType::DecFloat16;
        field.length = 8;
        break;
    case 25:
        field.type = DataType::DecFloat34;
        field.length = 16;
        break;
    case 26:
        field.type = DataType::Int128;
        field.length = 16;
        break;
    case 27:
        field.type = DataType::Double;
        field.length = 8;
        break;
    case 28:
        field.type = DataType::TimeTz;
        field.length = 8;
        break;
    case 29:
        field.type = DataType::TimestampTz;
        field.length = 12;
        break;
    case 35:
        field.type = DataType::Timestamp;
        field.length = 8;
        break;
    case 37:
        field.type = DataType::Varying;
        field.length = std::uint16_t(domain.length + 2);
        break;
    case 261:
        field.type = DataType::Blob;
        field.length = 8;
        break;
    default:
        return std::nullopt;
    }
    if (field.type == DataType::Text || field.type == DataType::Varying) {
        field.subType = std::int16_t(domain.characterSet < 0 ? 0 : domain.characterSet);
    } else if (field.type == DataType::Blob) {
        field.subType = std::int16_t(domain.subType);
        field.scale = std::int8_t(domain.characterSet < 0 ? 0 : domain.characterSet);
    }
    return field;
}

std::optional<RecordFormat> formatFromFields(const std::vector<CatalogField>& fields,
                                             const Catalog& catalog) {
    int highest = -1;
    for (const CatalogField& field : fields)
        highest = std::max(highest, field.fieldId);
    if (highest < 0)
        return std::nullopt;
    std::vector<FieldDescriptor> descriptors(std::size_t(highest) + 1);
    for (const CatalogField& field : fields) {
        const auto domain = catalog.domains.find(field.source);
        if (field.fieldId < 0 || domain == catalog.domains.end())
            return std::nullopt;
        if (domain->second.computed)
            continue;
        std::optional<FieldDescriptor> descriptor = descriptorOfDomain(domain->second);
        if (domain->second.dimensions > 0) {
            descriptor = FieldDescriptor{};
            descriptor->type = DataType::Array;
            descriptor->length = 8;
        }
        if (!descriptor)
            return std::nullopt;
        descriptors[std::size_t(field.fieldId)] = *descriptor;
    }
    // The engine sizes a table's bitmap by its highest field id, not by the count of ids.
    return layOut(descriptors, nullBitmapBytes(std::size_t(highest)));
}

} // namespace recovery
