/*
 * Counts each readable table's rows in the original and in the restored database, reading both
 * files at once, and lists the tables whose restored rows plus those kept aside fall short of the
 * original's. countRows reads one file; compareRowCounts runs it on the restored file in a second
 * thread and on the original in this one, then joins the counts by table name.
 */
#include "RowCountCheck.h"

#include "DatabaseFileReader.h"

#include <future>
#include <map>

namespace {

// False only when the file cannot be opened, and the reader's error text is dropped. Rows are
// counted by reading them through a callback that ignores each one.
bool countRows(const std::string& path, std::map<std::string, std::uint64_t>* counts,
               recovery::MetadataCounts* metadata, std::vector<std::string>* uncounted) {
    std::string error;
    const std::unique_ptr<recovery::DatabaseFileReader> reader =
        recovery::DatabaseFileReader::open(path, &error);
    if (!reader)
        return false;
    for (const recovery::TableInfo& table : reader->tables()) {
        if (table.name.empty() || !table.formatKnown) {
            if (table.dataPages > 0)
                uncounted->push_back(table.name.empty()
                                         ? "tabela de número " + std::to_string(table.relationId)
                                         : table.name);
            continue;
        }
        (*counts)[table.name] = reader->readRows(table, [](recovery::Row&&) {}).rows;
    }
    *metadata = reader->metadataCounts();
    return true;
}

} // namespace

RowCountCheck compareRowCounts(const std::string& originalPath, const std::string& restoredPath,
                               const std::map<std::string, std::uint64_t>& keptAside) {
    RowCountCheck check;
    std::map<std::string, std::uint64_t> original;
    std::map<std::string, std::uint64_t> restored;
    // The two files are read at once: each pass is one core's work, and the operator waits.
    std::vector<std::string> uncountedRestored;
    std::future<bool> restoredRead = std::async(std::launch::async, [&] {
        return countRows(restoredPath, &restored, &check.restoredMetadata, &uncountedRestored);
    });
    const bool originalRead =
        countRows(originalPath, &original, &check.originalMetadata, &check.uncounted);
    // Both results are awaited before either is used; if either file could not be opened, no
    // counts are compared.
    check.read = restoredRead.get() && originalRead;
    if (!check.read)
        return check;
    // original is a std::map, so tables come out in name order; a table absent from the restored
    // counts or from keptAside counts zero there. For example, 100 original rows with 90 restored
    // and 10 aside is no shortfall, but 9 aside is.
    for (const auto& [table, rows] : original) {
        const auto there = restored.find(table);
        const std::uint64_t restoredRows = there == restored.end() ? 0 : there->second;
        const auto aside = keptAside.find(table);
        check.tables.push_back(
            {table, rows, restoredRows, aside == keptAside.end() ? 0 : aside->second});
        if (check.tables.back().missingRows())
            check.shortfalls.push_back(check.tables.back());
    }
    return check;
}
