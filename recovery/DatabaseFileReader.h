#pragma once

#include "Catalog.h"
#include "DatabaseFacts.h"
#include "FieldValue.h"
#include "RecordFormat.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace recovery {

struct FieldInfo {
    int id = -1;      // place in the record formats
    std::string name; // empty when RDB$RELATION_FIELDS lost it
    std::string typeName;
    FieldDescriptor descriptor; // as the newest format stores it
};

struct TableInfo {
    std::uint16_t relationId = 0;
    std::string name;                // empty when unknown
    bool nameFromFieldMatch = false; // RDB$RELATIONS lost: named by the only table whose fields fit
    bool formatKnown = false;        // false: rows cannot be decoded, and are not guessed
    // RDB$FORMATS lost: the current format laid out from the table's fields and their
    // domains, as the engine lays it out; records of other formats are not decoded.
    bool formatFromFields = false;
    std::uint16_t formatNumber = 0; // of the newest format
    std::vector<FieldInfo> fields;  // in the order of SELECT *
    std::uint32_t dataPages = 0;
};

// Where a row came from, and how sure the reader is that it was committed.
struct RowOrigin {
    std::uint32_t page = 0;
    std::uint16_t slot = 0;
    std::uint64_t transaction = 0;
    bool stateKnown = true; // false: the TIP was lost here; the newest version was taken
};

struct Row {
    std::vector<FieldValue> values; // one per TableInfo::fields
    RowOrigin origin;
    // The record's newest version, when it is newer than `values`, holds data, and its
    // transaction did not commit by the inventory, which may be what was damaged.
    std::optional<std::vector<FieldValue>> newest;
};

struct TableReport {
    std::uint64_t rows = 0;
    std::uint64_t rowsWithAssumedState = 0;
    std::uint64_t rowsFromOlderVersions = 0; // newer versions' transactions did not commit
    std::uint64_t deleted = 0;               // newest committed version is a deletion
    std::uint64_t neverCommitted = 0;        // only versions of transactions that did not commit
    std::uint64_t damaged = 0;               // records or versions that could not be read
    // Slots that point at no record that can be read: a row may have been there.
    std::uint64_t damagedSlots = 0;
    // The table's data pages that could not be read: what rows they held is not known.
    std::uint64_t unreadablePages = 0;
    std::uint64_t incompleteBlobs = 0; // blobs some of whose pages were lost
    std::vector<std::string> problems; // the first few, with where, for the operator
    // The read did not finish (`failure` says why): the rows given are not the whole table.
    bool failed = false;
    std::string failure;

    // What the read could not account for: records, slots and pages lost.
    std::uint64_t lost() const { return damaged + damagedSlots; }
    bool everyRecordRead() const { return !failed && lost() == 0 && unreadablePages == 0; }
};

// Reads a database file's pages directly, read-only, to take its rows where the engine and
// its tools cannot: one sequential pass finds every page, then each table's rows are read
// from its data pages and decoded with the table's formats.
//
// No failure of its own (a file that changes while it is read, memory that runs out) gets out
// of its entry points: open() gives none with the reason, readRows() and readTable() a report
// marked failed with the reason, metadataCounts() counts none known. What a caller's callback
// throws goes back to the caller as it was.
class DatabaseFileReader {
public:
    static std::unique_ptr<DatabaseFileReader> open(const std::string& path, std::string* error);
    ~DatabaseFileReader();
    DatabaseFileReader(const DatabaseFileReader&) = delete;
    DatabaseFileReader& operator=(const DatabaseFileReader&) = delete;

    const DatabaseFacts& facts() const;
    // The user's tables (relation id 128 and up) that have data pages or a name.
    const std::vector<TableInfo>& tables() const;
    const TableInfo* table(const std::string& name) const;
    // What the reader had to guess or found lost, for the operator.
    std::vector<std::string> notes() const;

    // Rows one by one, so a table is never held whole unless the caller keeps it. A record no
    // version of which committed goes, when asked for, to `onUncommitted` as its newest
    // version written: the inventory that says so may be damaged.
    TableReport readRows(const TableInfo& table, const std::function<void(Row&&)>& onRow,
                         const std::function<void(Row&&)>& onUncommitted = nullptr);
    std::vector<Row> readTable(const TableInfo& table, TableReport* report = nullptr);

    // The user's indices, constraints, triggers and the like, by the system tables' pages.
    MetadataCounts metadataCounts();

    std::uint64_t pagesRead() const;

private:
    static std::unique_ptr<DatabaseFileReader> openUnguarded(const std::string& path,
                                                             std::string* error);
    void readRowsInto(TableReport& report, const TableInfo& table,
                      const std::function<void(Row&&)>& onRow,
                      const std::function<void(Row&&)>& onUncommitted);
    struct State;
    explicit DatabaseFileReader(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

} // namespace recovery
