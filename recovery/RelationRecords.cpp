/*
 * Plans how to mend RDB$RELATIONS in a damaged copy, so that each relation has a record the engine
 * can read. Planner::plan scans the copy's records with their blobs, then runs three steps in
 * order. keepOrRewrite keeps whole records and rewrites those that lost blobs.
 * systemRelationsFromModel takes missing system relations from a model database of the same ODS.
 * userTablesFromFields builds records for user tables that have data pages but no record. The
 * steps share present_, the ids already covered, so no later step adds a second record for a
 * relation; they also share the owner names the first step finds.
 */
#include "RelationRecords.h"

#include "BlobReader.h"
#include "DatabaseFileReader.h"
#include "FieldDecoder.h"
#include "HeaderPage.h"
#include "PageMap.h"
#include "PageSource.h"
#include "PageWriter.h"
#include "RelationScan.h"
#include "SystemFormats.h"
#include "TransactionStates.h"

#include <algorithm>
#include <set>

namespace recovery {
namespace {

// Relation ids from this one up are user tables; those below it are the system's.
constexpr std::uint16_t firstUserRelation = 128;
constexpr std::uint16_t databaseRelation = 1; // RDB$DATABASE: its owner owns the database

// A set bit marks the field NULL; it is bit field % 8 of byte field / 8, so field 10 is bit 2
// (mask 0x04) of byte 1.
void setNull(std::string& raw, std::size_t field, bool null) {
    auto& byte = reinterpret_cast<unsigned char&>(raw[field / 8]);
    const auto bit = static_cast<unsigned char>(1u << (field % 8));
    byte = static_cast<unsigned char>(null ? byte | bit : byte & ~bit);
}

// A record of RDB$RELATIONS being written field by field, every field NULL until set.
class RelationRecord {
public:
    explicit RelationRecord(const SystemFormat& format)
        : format_(format), raw_(format.format.length, '\0') {
        // Every bit of the bitmap is set, the spare ones past the last field included, so a field
        // never set reads as NULL rather than as zeros.
        for (std::size_t field = 0; field < nullBitmapBytes(format.format.fields.size()) * 8;
             ++field)
            setNull(raw_, field, true);
    }
    // A field the format lacks, or whose length is not 2, is left NULL without a word.
    void setShort(const char* name, std::int16_t value) {
        if (unsigned char* at = place(name, 2))
            put16(at, static_cast<std::uint16_t>(value));
    }
    void setText(const char* name, const std::string& value) {
        const int id = format_.fieldId(name);
        if (id < 0)
            return;
        const FieldDescriptor& field = format_.format.fields[std::size_t(id)];
        // The value is padded with spaces and cut to the field's length, as a CHAR is stored.
        if (unsigned char* at = place(name, field.length)) {
            std::fill(at, at + field.length, static_cast<unsigned char>(' '));
            std::copy_n(value.begin(), std::min<std::size_t>(value.size(), field.length), at);
        }
    }
    const std::string& raw() const { return raw_; }

private:
    // Returns null, leaving the field NULL, for an unknown name or a length other than the
    // field's; the NULL bit is cleared only on success.
    unsigned char* place(const char* name, std::size_t length) {
        const int id = format_.fieldId(name);
        if (id < 0 || format_.format.fields[std::size_t(id)].length != length)
            return nullptr;
        setNull(raw_, std::size_t(id), false);
        return reinterpret_cast<unsigned char*>(
            &raw_[format_.format.fields[std::size_t(id)].offset]);
    }

    const SystemFormat& format_;
    std::string raw_;
};

// Strips the spaces and NULs that pad a CHAR value, so names and owners come out as written.
std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0'))
        text.pop_back();
    return text;
}

std::string textOf(const FieldValue& value) {
    const auto* text = std::get_if<value::Text>(&value);
    return text ? trimmed(text->bytes) : std::string();
}

std::int64_t integerOf(const FieldValue& value) {
    const auto* integer = std::get_if<value::Integer>(&value);
    // A value of any other kind gives -1, which scanRelations counts as a record it could not
    // decode.
    return integer ? integer->value : -1;
}

// The records of RDB$RELATIONS one file holds, each read whole with its blobs.
struct ReadRelation {
    RecordPlace place;
    std::string raw;
    std::uint16_t id = 0;
    std::string name, owner;
    // Ids of the fields whose blob could not be read whole.
    std::vector<std::size_t> lostBlobFields;
};

struct RelationsScan {
    std::vector<ReadRelation> records;
    std::vector<RecordPlace> unreadable; // a fragment or version of them is lost
    std::uint32_t undecoded = 0;         // whole, but not of the layout expected
};

RelationsScan scanRelations(PageSource& source, const DatabaseFacts& facts, const PageMap& map,
                            const SystemFormat& format) {
    RelationsScan scan;
    BlobReader blobs(source, facts, map);
    StoredRecordReader reader(source, facts, relRelations);
    const TransactionStates committedAsFound;
    const int idField = format.fieldId("RDB$RELATION_ID");
    const int nameField = format.fieldId("RDB$RELATION_NAME");
    const int ownerField = format.fieldId("RDB$OWNER_NAME");
    scanRelation(reader, committedAsFound, map, relRelations,
                 [&](RecordPlace place, const VisibleVersion& version) {
                     // Damaged records are kept only to be deleted. Deletions and records that
                     // never committed are passed over, and only a Row becomes a ReadRelation.
                     if (version.outcome == VisibleVersion::Outcome::Damaged) {
                         scan.unreadable.push_back(place);
                         return;
                     }
                     if (version.outcome != VisibleVersion::Outcome::Row)
                         return;
                     ReadRelation record{place, version.bytes, 0, {}, {}, {}};
                     std::vector<FieldValue> values;
                     const auto* start = reinterpret_cast<const unsigned char*>(record.raw.data());
                     const bool decoded = decodeRecord(
                         record.raw, format.format,
                         [&](const unsigned char* id, std::int16_t subType) {
                             // `id` points into record.raw, so its distance from the start is the
                             // offset of the blob's field; that offset names the field that lost
                             // its blob.
                             value::Blob blob = blobs.read(id, subType);
                             if (!blob.complete)
                                 for (std::size_t f = 0; f < format.format.fields.size(); ++f)
                                     if (format.format.fields[f].offset == std::size_t(id - start))
                                         record.lostBlobFields.push_back(f);
                             return blob;
                         },
                         values);
                     // A record that does not decode, or whose relation id is not an integer, is
                     // counted here, and plan then leaves the whole plan empty.
                     if (!decoded || integerOf(values[std::size_t(idField)]) < 0) {
                         ++scan.undecoded;
                         return;
                     }
                     record.id = std::uint16_t(integerOf(values[std::size_t(idField)]));
                     record.name = textOf(values[std::size_t(nameField)]);
                     record.owner = textOf(values[std::size_t(ownerField)]);
                     scan.records.push_back(std::move(record));
                 });
    return scan;
}

class Planner {
public:
    Planner(PageSource& source, const DatabaseFacts& facts, const PageMap& map)
        : source_(source), facts_(facts), map_(map),
          format_(systemFormat(relRelations, facts.odsMajor, facts.odsMinor)) {}

    RelationRecordsPlan plan(const std::string& damaged, const std::string& model);

private:
    void keepOrRewrite(const RelationsScan& scan);
    void systemRelationsFromModel(const std::string& model);
    void userTablesFromFields(const std::string& damaged);
    void blobsLeftNull(std::string& raw) const;
    void add(std::string raw, std::uint16_t relation) {
        plan_.toAdd.push_back(std::move(raw));
        present_.insert(relation);
    }

    PageSource& source_;
    const DatabaseFacts& facts_;
    const PageMap& map_;
    // RDB$RELATIONS' layout for this ODS, used to read both the copy and the model.
    const SystemFormat format_;
    RelationRecordsPlan plan_;
    std::set<std::uint16_t> present_;
    // Taken from the first user table in scan order.
    std::string owner_;         // of the user's tables
    std::string databaseOwner_; // RDB$DATABASE's, for when no table tells
};

void Planner::blobsLeftNull(std::string& raw) const {
    for (std::size_t f = 0; f < format_.format.fields.size(); ++f)
        if (format_.format.fields[f].type == DataType::Blob)
            setNull(raw, f, true);
}

// A record whose view definition was lost is left deleted: a view is not guessed. One that
// lost only other blobs (the engine's own summary of the fields, descriptions) is kept
// without them.
void Planner::keepOrRewrite(const RelationsScan& scan) {
    const int viewField = format_.fieldId("RDB$VIEW_BLR");
    std::uint32_t rewritten = 0;
    for (const ReadRelation& record : scan.records) {
        if (record.id >= firstUserRelation && owner_.empty())
            owner_ = record.owner;
        if (record.id == databaseRelation)
            databaseOwner_ = record.owner;
        if (record.lostBlobFields.empty()) {
            present_.insert(record.id);
            continue;
        }
        // The old record is deleted whenever a blob was lost; a new one is added only when the
        // view definition survived.
        plan_.toDelete.push_back(record.place);
        // When the format has no RDB$VIEW_BLR, the negative id becomes a size_t that no field
        // index equals.
        if (std::count(record.lostBlobFields.begin(), record.lostBlobFields.end(),
                       std::size_t(viewField))) {
            plan_.mends.push_back("a visão " + record.name +
                                  " perdeu sua definição com a página e fica de fora");
            continue;
        }
        std::string raw = record.raw;
        for (const std::size_t field : record.lostBlobFields)
            setNull(raw, field, true);
        add(std::move(raw), record.id);
        ++rewritten;
    }
    if (rewritten)
        plan_.mends.push_back(std::to_string(rewritten) +
                              " registros de RDB$RELATIONS cujos blobs estavam em páginas "
                              "perdidas refeitos sem eles");
    // Unreadable records are deleted too; their ids never enter present_, so the later steps may
    // add records for them.
    plan_.toDelete.insert(plan_.toDelete.end(), scan.unreadable.begin(), scan.unreadable.end());
}

void Planner::systemRelationsFromModel(const std::string& model) {
    std::string error;
    const std::unique_ptr<PageSource> source = PageSource::open(model, &error);
    const std::optional<DatabaseFacts> facts =
        source ? readDatabaseFacts(*source) : std::optional<DatabaseFacts>();
    // A model that cannot be opened, or is of another ODS, adds nothing, since format_ is the
    // layout of this ODS only.
    if (!facts || facts->odsMajor != facts_.odsMajor || facts->odsMinor != facts_.odsMinor)
        return;
    const PageMap map = PageMap::build(*source, *facts);
    RelationsScan scan = scanRelations(*source, *facts, map, format_);
    // One undecoded record in the model makes this whole step take nothing.
    if (scan.undecoded)
        return;
    std::uint32_t taken = 0;
    for (ReadRelation& record : scan.records) {
        if (record.id == databaseRelation && databaseOwner_.empty())
            databaseOwner_ = record.owner;
        // User tables, and relations the copy already has, are skipped, so only missing system
        // relations are taken.
        if (record.id >= firstUserRelation || present_.count(record.id))
            continue;
        // The blob ids in these records point to the model's pages, so every blob field is left
        // NULL.
        blobsLeftNull(record.raw);
        add(std::move(record.raw), record.id);
        ++taken;
    }
    if (taken)
        plan_.mends.push_back(std::to_string(taken) +
                              " registros de tabelas do sistema em RDB$RELATIONS tirados de um "
                              "banco novo");
}

// A user table whose record was lost is named by the only fields that fit its record format,
// as the page reader names it.
void Planner::userTablesFromFields(const std::string& damaged) {
    // When every user relation with data pages already has a record, the damaged file is not
    // opened again.
    const std::vector<std::uint16_t> withPages = map_.relations();
    if (std::none_of(withPages.begin(), withPages.end(), [&](std::uint16_t id) {
            return id >= firstUserRelation && !present_.count(id);
        }))
        return;
    std::string error;
    const std::unique_ptr<DatabaseFileReader> reader = DatabaseFileReader::open(damaged, &error);
    if (!reader)
        return;
    for (const TableInfo& table : reader->tables()) {
        if (present_.count(table.relationId))
            continue;
        // Without a name found by matching fields, or without a known format, no record is made
        // and the table is left out.
        if (!table.nameFromFieldMatch || !table.formatKnown) {
            plan_.mends.push_back("a tabela de número " + std::to_string(table.relationId) +
                                  " perdeu seu registro em RDB$RELATIONS e seu nome não foi "
                                  "achado; fica de fora");
            continue;
        }
        // RDB$FIELD_ID gets one more than the highest field id: fields 0, 1 and 4 give 5.
        int fieldIds = 0;
        for (const FieldInfo& field : table.fields)
            fieldIds = std::max(fieldIds, field.id + 1);
        RelationRecord record(format_);
        record.setShort("RDB$RELATION_ID", std::int16_t(table.relationId));
        record.setShort("RDB$SYSTEM_FLAG", 0);
        record.setShort("RDB$DBKEY_LENGTH", 8);
        record.setShort("RDB$FORMAT", std::int16_t(table.formatNumber));
        record.setShort("RDB$FIELD_ID", std::int16_t(fieldIds));
        record.setText("RDB$RELATION_NAME", table.name);
        // The first user table's owner, or else the database's, from the copy or else the model.
        record.setText("RDB$OWNER_NAME", owner_.empty() ? databaseOwner_ : owner_);
        record.setShort("RDB$FLAGS", 1); // defined by SQL
        record.setShort("RDB$RELATION_TYPE", 0);
        plan_.toAdd.push_back(record.raw());
        present_.insert(table.relationId);
        plan_.mends.push_back("registro da tabela " + table.name +
                              " em RDB$RELATIONS refeito a partir de seus campos");
    }
}

RelationRecordsPlan Planner::plan(const std::string& damaged, const std::string& model) {
    // Records of another layout than the one known for this ODS: nothing is rewritten.
    const RelationsScan scan = scanRelations(source_, facts_, map_, format_);
    // A format with no names, or any record of another layout, leaves the plan empty, so the copy
    // is left as it is.
    if (format_.names.empty() || scan.undecoded)
        return plan_;
    // Order matters. keepOrRewrite fills present_ and the owners before the model step reads them,
    // and the model may supply the database owner that the user tables then use.
    keepOrRewrite(scan);
    systemRelationsFromModel(model);
    userTablesFromFields(damaged);
    return std::move(plan_);
}

} // namespace

RelationRecordsPlan planRelationRecords(PageSource& source, const DatabaseFacts& facts,
                                        const PageMap& map, const std::string& damaged,
                                        const std::string& model) {
    // A new Planner for each call, holding the caller's source, facts and map only for that call.
    return Planner(source, facts, map).plan(damaged, model);
}

} // namespace recovery
