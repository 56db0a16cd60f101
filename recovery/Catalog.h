#pragma once

#include "DatabaseFacts.h"
#include "RecordFormat.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace recovery {

class BlobReader;
class PageMap;
class PageSource;
class TransactionStates;

// A field as RDB$RELATION_FIELDS and its domain in RDB$FIELDS describe it.
struct CatalogField {
    std::string name;
    std::string source; // the domain, in RDB$FIELDS
    int fieldId = -1;   // its place in the formats
    int position = -1;  // its place in SELECT *
};

// The SQL type of a domain, as RDB$FIELDS keeps it.
struct DomainType {
    int type = 0; // RDB$FIELD_TYPE
    int subType = 0;
    int scale = 0;
    int length = 0;
    int precision = 0;
    int characterSet = -1;
    int dimensions = 0;
    bool computed = false; // COMPUTED BY: no room in the record
};

// What the system tables, read from their own pages, say of the user's tables.
struct Catalog {
    std::map<std::uint16_t, std::string> relationNames; // from RDB$RELATIONS
    std::set<std::uint16_t> views;
    std::map<std::uint16_t, std::uint16_t> currentFormats; // RDB$RELATIONS.RDB$FORMAT
    std::map<std::pair<std::uint16_t, std::uint16_t>, RecordFormat> formats; // relation, number
    std::map<std::string, std::vector<CatalogField>> fields;                 // by relation name
    std::map<std::string, DomainType> domains;
    std::vector<std::string> notes;

    // The newest format known of the relation.
    const RecordFormat* latestFormat(std::uint16_t relation) const;
    std::optional<std::uint16_t> latestFormatNumber(std::uint16_t relation) const;
};

// The kinds of the user's metadata that a restore must bring back whole.
enum class MetadataKind {
    Indices,
    ActiveIndices,
    PrimaryKeys,
    UniqueKeys,
    ForeignKeys,
    Checks,
    Triggers,
    Procedures,
    Views,
    Generators,
};
constexpr std::size_t metadataKinds = 10;

// How many of each kind the system tables, read from their own pages, hold; none where the
// system table gave a record that could not be read, or none at all where one is always kept.
struct MetadataCounts {
    std::array<std::optional<std::uint32_t>, metadataKinds> counts;
    std::optional<std::uint32_t>& operator[](MetadataKind kind) {
        return counts[std::size_t(kind)];
    }
    const std::optional<std::uint32_t>& operator[](MetadataKind kind) const {
        return counts[std::size_t(kind)];
    }
};

// The user's (not the system's) indices, constraints, triggers, procedures, views and
// generators, by their own system tables.
MetadataCounts readMetadataCounts(PageSource& source, const DatabaseFacts& facts,
                                  const PageMap& map, const TransactionStates& states,
                                  const Catalog& catalog);

// A row of RDB$PAGES: where a relation's pointer pages and index root, and the TIP pages
// (relation 0), are.
struct CatalogPage {
    std::uint16_t relation = 0;
    std::uint32_t sequence = 0;
    int type = 0;
    std::uint32_t page = 0;
};
std::vector<CatalogPage> pagesFromCatalog(PageSource& source, const DatabaseFacts& facts,
                                          const PageMap& map);

Catalog readCatalog(PageSource& source, const DatabaseFacts& facts, const PageMap& map,
                    const TransactionStates& states, BlobReader& blobs);

// Whether the records of RDB$RELATIONS have the length of that ODS's layout: tells ODS 12
// from 13 when the header page is lost.
bool relationsLookLike(PageSource& source, const DatabaseFacts& facts, const PageMap& map);
// Without a sound header, pages that name themselves are ODS 12 or 13: the records of
// RDB$RELATIONS tell which, and the facts are set so (with a note).
void settleOdsByRecords(PageSource& source, DatabaseFacts& facts, const PageMap& map);

// The internal type and stored length a domain's type gives, for matching formats to fields.
std::optional<FieldDescriptor> descriptorOfDomain(const DomainType& domain);

// The relation's current format as the engine lays it out from its fields (by field id, after
// the NULL bitmap), for when RDB$FORMATS is lost. None when a field's domain is unknown.
std::optional<RecordFormat> formatFromFields(const std::vector<CatalogField>& fields,
                                             const Catalog& catalog);

} // namespace recovery
