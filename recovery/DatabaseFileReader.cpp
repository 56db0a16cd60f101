#include "DatabaseFileReader.h"

#include "BlobReader.h"
#include "Catalog.h"
#include "FieldDecoder.h"
#include "HeaderPage.h"
#include "OnDiskLayout.h"
#include "PageMap.h"
#include "PageSource.h"
#include "RelationScan.h"
#include "TransactionStates.h"
#include "TypeNames.h"

#include <algorithm>
#include <exception>
#include <new>
#include <set>

namespace recovery {
namespace {

constexpr std::size_t problemsKept = 20;

bool isSystemName(const std::string& name) {
    return name.rfind("RDB$", 0) == 0 || name.rfind("MON$", 0) == 0 || name.rfind("SEC$", 0) == 0;
}

// The catalog's fields of a relation fit a format: the same field ids, each of the stored
// type and length its domain gives.
bool fieldsFit(const std::vector<CatalogField>& fields, const RecordFormat& format,
               const Catalog& catalog) {
    std::size_t present = 0;
    for (const FieldDescriptor& field : format.fields)
        present += field.present() ? 1 : 0;
    if (fields.size() != present)
        return false;
    for (const CatalogField& field : fields) {
        if (field.fieldId < 0 || std::size_t(field.fieldId) >= format.fields.size() ||
            !format.fields[std::size_t(field.fieldId)].present())
            return false;
        const auto domain = catalog.domains.find(field.source);
        if (domain == catalog.domains.end())
            continue;
        const std::optional<FieldDescriptor> expected = descriptorOfDomain(domain->second);
        const FieldDescriptor& stored = format.fields[std::size_t(field.fieldId)];
        if (!expected || expected->type != stored.type || expected->length != stored.length)
            return false;
    }
    return true;
}

} // namespace

struct DatabaseFileReader::State {
    std::unique_ptr<PageSource> source;
    DatabaseFacts facts;
    PageMap map;
    TransactionStates states;
    Catalog catalog;
    std::vector<TableInfo> tables;
    std::vector<std::string> notes;

    void settleOds();
    void describeTables();
    std::string nameByFields(std::uint16_t relation, const std::set<std::string>& taken) const;
};

void DatabaseFileReader::State::settleOds() {
    settleOdsByRecords(*source, facts, map);
}

std::string DatabaseFileReader::State::nameByFields(std::uint16_t relation,
                                                    const std::set<std::string>& taken) const {
    const RecordFormat* format = catalog.latestFormat(relation);
    if (!format)
        return std::string();
    std::string found;
    int matches = 0;
    for (const auto& [name, fields] : catalog.fields) {
        if (taken.count(name) || isSystemName(name) || !fieldsFit(fields, *format, catalog))
            continue;
        found = name;
        ++matches;
    }
    return matches == 1 ? found : std::string();
}

void DatabaseFileReader::State::describeTables() {
    std::set<std::uint16_t> ids;
    for (const std::uint16_t id : map.relations())
        if (id >= 128)
            ids.insert(id);
    for (const auto& [id, name] : catalog.relationNames)
        if (id >= 128 && !catalog.views.count(id) && catalog.latestFormat(id))
            ids.insert(id);
    std::set<std::string> taken;
    for (const auto& [id, name] : catalog.relationNames)
        taken.insert(name);
    for (const std::uint16_t id : ids) {
        TableInfo table;
        table.relationId = id;
        table.dataPages = std::uint32_t(map.dataPages(id).size());
        const auto named = catalog.relationNames.find(id);
        if (named != catalog.relationNames.end()) {
            table.name = named->second;
        } else {
            table.name = nameByFields(id, taken);
            table.nameFromFieldMatch = !table.name.empty();
            if (table.nameFromFieldMatch)
                taken.insert(table.name);
        }
        const auto fields = catalog.fields.find(table.name);
        const auto current = catalog.currentFormats.find(id);
        // The current format lost, or left out as damaged: the fields' own layout, as the
        // engine makes it, rather than an older format that lacks the newer fields.
        if (fields != catalog.fields.end() && current != catalog.currentFormats.end() &&
            !catalog.formats.count({id, current->second})) {
            if (std::optional<RecordFormat> rebuilt = formatFromFields(fields->second, catalog)) {
                catalog.formats[{id, current->second}] = std::move(*rebuilt);
                table.formatFromFields = true;
                notes.push_back("table " + table.name + ": format " +
                                std::to_string(current->second) +
                                " laid out from its fields, its record in RDB$FORMATS being lost"
                                " or damaged");
            }
        }
        const RecordFormat* format = catalog.latestFormat(id);
        table.formatKnown = format != nullptr;
        table.formatNumber = catalog.latestFormatNumber(id).value_or(0);
        if (!table.name.empty() && fields != catalog.fields.end()) {
            std::vector<CatalogField> ordered = fields->second;
            std::stable_sort(ordered.begin(), ordered.end(),
                             [](const CatalogField& a, const CatalogField& b) {
                                 return a.position < b.position;
                             });
            for (const CatalogField& field : ordered) {
                FieldInfo info;
                info.id = field.fieldId;
                info.name = field.name;
                if (format && field.fieldId >= 0 &&
                    std::size_t(field.fieldId) < format->fields.size())
                    info.descriptor = format->fields[std::size_t(field.fieldId)];
                const auto domain = catalog.domains.find(field.source);
                info.typeName = sqlTypeName(
                    info.descriptor, domain == catalog.domains.end() ? nullptr : &domain->second);
                table.fields.push_back(info);
            }
        } else if (format) {
            for (std::size_t i = 0; i < format->fields.size(); ++i) {
                if (!format->fields[i].present())
                    continue;
                FieldInfo info;
                info.id = int(i);
                info.descriptor = format->fields[i];
                info.typeName = sqlTypeName(info.descriptor, nullptr);
                table.fields.push_back(info);
            }
        }
        if (table.name.empty())
            notes.push_back("table of relation id " + std::to_string(id) + ": name not found");
        if (!table.formatKnown)
            notes.push_back("table " + (table.name.empty() ? std::to_string(id) : table.name) +
                            ": no record format found, its rows are not decoded");
        tables.push_back(std::move(table));
    }
}

namespace {

// What went wrong, from an exception of any kind.
std::string reasonOf(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        return "out of memory";
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown failure";
    }
}

} // namespace

std::unique_ptr<DatabaseFileReader> DatabaseFileReader::open(const std::string& path,
                                                             std::string* error) {
    try {
        // A file that changes size while its pages are looked at is read again, once.
        for (int attempt = 0; attempt < 2; ++attempt) {
            std::unique_ptr<DatabaseFileReader> reader = openUnguarded(path, error);
            if (!reader || reader->state_->source->sizeNow() == reader->state_->source->fileSize())
                return reader;
        }
        if (error)
            *error = "the file changed size while it was read, twice";
        return nullptr;
    } catch (...) {
        if (error)
            *error = "the page reader stopped: " + reasonOf(std::current_exception());
        return nullptr;
    }
}

std::unique_ptr<DatabaseFileReader> DatabaseFileReader::openUnguarded(const std::string& path,
                                                                      std::string* error) {
    auto state = std::make_unique<State>();
    state->source = PageSource::open(path, error);
    if (!state->source)
        return nullptr;
    std::optional<DatabaseFacts> facts = readDatabaseFacts(*state->source);
    if (!facts) {
        if (error)
            *error = "no Firebird pages found in the file";
        return nullptr;
    }
    state->facts = *facts;
    if (state->facts.encrypted) {
        if (error)
            *error = "the database is encrypted";
        return nullptr;
    }
    state->map = PageMap::build(*state->source, state->facts);
    state->settleOds();
    const std::vector<CatalogPage> catalogPages =
        pagesFromCatalog(*state->source, state->facts, state->map);
    std::set<std::uint32_t> pointerPages;
    std::map<std::uint32_t, std::uint32_t> tipPages;
    for (const CatalogPage& page : catalogPages) {
        if (page.type == layout::pointerPage)
            pointerPages.insert(page.page);
        if (page.type == layout::transactionPage && page.relation == 0)
            tipPages[page.sequence] = page.page;
    }
    state->map.admitListedBy(pointerPages);
    state->states = TransactionStates::build(*state->source, state->facts, state->map, tipPages);
    BlobReader blobs(*state->source, state->facts, state->map);
    state->catalog = readCatalog(*state->source, state->facts, state->map, state->states, blobs);
    state->describeTables();
    return std::unique_ptr<DatabaseFileReader>(new DatabaseFileReader(std::move(state)));
}

DatabaseFileReader::DatabaseFileReader(std::unique_ptr<State> state) : state_(std::move(state)) {}
DatabaseFileReader::~DatabaseFileReader() = default;

const DatabaseFacts& DatabaseFileReader::facts() const {
    return state_->facts;
}

const std::vector<TableInfo>& DatabaseFileReader::tables() const {
    return state_->tables;
}

const TableInfo* DatabaseFileReader::table(const std::string& name) const {
    for (const TableInfo& table : state_->tables)
        if (table.name == name)
            return &table;
    return nullptr;
}

std::vector<std::string> DatabaseFileReader::notes() const {
    std::vector<std::string> all = state_->facts.notes;
    const PageMap& map = state_->map;
    if (map.freeDataPagesSkipped())
        all.push_back(std::to_string(map.freeDataPagesSkipped()) +
                      " data pages marked free left out");
    if (map.freeDataPagesKept())
        all.push_back(std::to_string(map.freeDataPagesKept()) +
                      " data pages marked free read, their table's pointer page listing them");
    if (map.misplacedPages())
        all.push_back(std::to_string(map.misplacedPages()) +
                      " pages whose header names another page left out");
    if (map.pagesWithoutInventory())
        all.push_back(std::to_string(map.pagesWithoutInventory()) +
                      " pages read without a sound page inventory to vouch for them");
    all.insert(all.end(), state_->states.notes().begin(), state_->states.notes().end());
    all.insert(all.end(), state_->catalog.notes.begin(), state_->catalog.notes.end());
    all.insert(all.end(), state_->notes.begin(), state_->notes.end());
    return all;
}

MetadataCounts DatabaseFileReader::metadataCounts() {
    State& s = *state_;
    try {
        return readMetadataCounts(*s.source, s.facts, s.map, s.states, s.catalog);
    } catch (...) {
        return MetadataCounts{};
    }
}

std::uint64_t DatabaseFileReader::pagesRead() const {
    return state_->source->pagesRead();
}

TableReport DatabaseFileReader::readRows(const TableInfo& table,
                                         const std::function<void(Row&&)>& onRow,
                                         const std::function<void(Row&&)>& onUncommitted) {
    TableReport report;
    std::exception_ptr callersOwn;
    // What a caller's callback throws goes back to that caller as it was: it is its own way
    // out of the read.
    const auto handOver = [&callersOwn](const std::function<void(Row &&)>& to) {
        std::function<void(Row &&)> given;
        if (to)
            given = [&to, &callersOwn](Row&& row) {
                try {
                    to(std::move(row));
                } catch (...) {
                    callersOwn = std::current_exception();
                    throw;
                }
            };
        return given;
    };
    try {
        readRowsInto(report, table, handOver(onRow), handOver(onUncommitted));
    } catch (...) {
        if (callersOwn)
            std::rethrow_exception(callersOwn);
        report.failed = true;
        report.failure = "the read stopped: " + reasonOf(std::current_exception());
    }
    return report;
}

void DatabaseFileReader::readRowsInto(TableReport& report, const TableInfo& table,
                                      const std::function<void(Row&&)>& onRow,
                                      const std::function<void(Row&&)>& onUncommitted) {
    State& s = *state_;
    const auto problem = [&report](const std::string& text) {
        if (report.problems.size() < problemsKept)
            report.problems.push_back(text);
    };
    if (!table.formatKnown) {
        problem("no record format known");
        return;
    }
    const RecordFormat* latest = s.catalog.latestFormat(table.relationId);
    BlobReader blobs(*s.source, s.facts, s.map);
    const BlobFetch fetch = [&](const unsigned char* id, std::int16_t subType) {
        value::Blob blob = blobs.read(id, subType);
        if (!blob.complete)
            ++report.incompleteBlobs;
        return blob;
    };
    StoredRecordReader reader(*s.source, s.facts, table.relationId);
    std::vector<FieldValue> values;
    const auto where = [](RecordPlace place) {
        return "page " + std::to_string(place.page) + " slot " + std::to_string(place.slot) + ": ";
    };
    // The fields of a version, in the order of the table's fields; none, counted as damaged
    // when asked, when it cannot be decoded.
    const auto decoded = [&](RecordPlace place, const std::string& bytes, std::uint8_t formatNumber,
                             bool countDamage) -> std::optional<std::vector<FieldValue>> {
        const auto format = s.catalog.formats.find({table.relationId, formatNumber});
        const bool known = format != s.catalog.formats.end();
        if (!known || !decodeRecord(bytes, format->second, fetch, values)) {
            report.damaged += countDamage ? 1 : 0;
            problem(where(place) + (known ? "record length does not match its format"
                                          : "format " + std::to_string(formatNumber) + " unknown"));
            return std::nullopt;
        }
        std::vector<FieldValue> row;
        for (const FieldInfo& field : table.fields) {
            const std::size_t id = std::size_t(field.id);
            if (id < values.size() && format->second.fields[id].present()) {
                row.push_back(std::move(values[id]));
                continue;
            }
            // A field added after this record was written: its default, if any.
            FieldValue missing = value::Null{};
            for (const FieldDefault& given : latest->defaults)
                if (given.field == id)
                    missing = decodeField(given.bytes, given.descriptor, fetch);
            row.push_back(std::move(missing));
        }
        return row;
    };
    const auto rowOf = [&](RecordPlace place, const VisibleVersion& version) -> std::optional<Row> {
        std::optional<std::vector<FieldValue>> fields =
            decoded(place, version.bytes, version.format, true);
        if (!fields)
            return std::nullopt;
        Row row;
        row.values = std::move(*fields);
        row.origin = {place.page, place.slot, version.transaction, version.stateKnown};
        return row;
    };
    const auto lost = [&](const ScanLoss& loss) {
        if (loss.kind == ScanLoss::Kind::Page)
            ++report.unreadablePages;
        else if (loss.kind == ScanLoss::Kind::Slot)
            ++report.damagedSlots;
        problem(loss.why);
    };
    scanRelation(
        reader, s.states, s.map, table.relationId,
        [&](RecordPlace place, const VisibleVersion& version) {
            switch (version.outcome) {
            case VisibleVersion::Outcome::Deleted:
                ++report.deleted;
                return;
            case VisibleVersion::Outcome::NeverCommitted:
                ++report.neverCommitted;
                if (onUncommitted && !version.bytes.empty())
                    if (std::optional<Row> row = rowOf(place, version))
                        onUncommitted(std::move(*row));
                return;
            case VisibleVersion::Outcome::Damaged:
                ++report.damaged;
                problem(where(place) + version.why);
                return;
            case VisibleVersion::Outcome::Row:
                break;
            }
            std::optional<Row> row = rowOf(place, version);
            if (!row)
                return;
            // The row stands whether or not its newest version can be decoded.
            if (!version.newestBytes.empty())
                row->newest = decoded(place, version.newestBytes, version.newestFormat, false);
            ++report.rows;
            if (version.versionsPassed)
                ++report.rowsFromOlderVersions;
            if (!version.stateKnown)
                ++report.rowsWithAssumedState;
            onRow(std::move(*row));
        },
        lost);
    if (s.source->sizeNow() != s.source->fileSize()) {
        report.failed = true;
        report.failure = "the file changed size while it was read";
    }
}

std::vector<Row> DatabaseFileReader::readTable(const TableInfo& table, TableReport* report) {
    std::vector<Row> rows;
    TableReport got;
    try {
        got = readRows(table, [&rows](Row&& row) { rows.push_back(std::move(row)); });
    } catch (...) {
        got.failed = true;
        got.failure = "the rows could not be kept: " + reasonOf(std::current_exception());
    }
    if (report)
        *report = std::move(got);
    return rows;
}

} // namespace recovery
