#include "RowAccounting.h"

#include "DatabaseFileReader.h"

#include <algorithm>
#include <cstring>
#include <future>
#include <map>
#include <memory>
#include <new>
#include <string_view>
#include <utility>

using recovery::DatabaseFileReader;
using recovery::FieldValue;
using recovery::Row;
using recovery::TableInfo;

namespace {

constexpr std::uint64_t progressEvery = 20000;

template <typename T> void append(std::string& out, const T& value) {
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.append(bytes, sizeof(T));
}

void appendBytes(std::string& out, const std::string& bytes) {
    append(out, std::uint64_t(bytes.size()));
    out += bytes;
}

// The value as bytes that two files agree on when the value is the same: the character set of a
// text and whether a number was FLOAT are left out (a file of rows kept aside may declare them
// otherwise), and so is an array's, whose stored bytes only say where its elements are.
void appendValue(std::string& out, const FieldValue& value) {
    namespace v = recovery::value;
    out += char(value.index());
    std::visit(
        [&out](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, v::Integer>) {
                append(out, x.value);
                append(out, x.scale);
            } else if constexpr (std::is_same_v<T, v::Int128>) {
                append(out, x.low);
                append(out, x.high);
                append(out, x.scale);
            } else if constexpr (std::is_same_v<T, v::Real>) {
                append(out, x.value);
            } else if constexpr (std::is_same_v<T, v::Boolean>) {
                out += char(x.value);
            } else if constexpr (std::is_same_v<T, v::Date>) {
                append(out, x.days);
            } else if constexpr (std::is_same_v<T, v::Time>) {
                append(out, x.fractions);
            } else if constexpr (std::is_same_v<T, v::Timestamp>) {
                append(out, x.days);
                append(out, x.fractions);
            } else if constexpr (std::is_same_v<T, v::TimeTz>) {
                append(out, x.fractions);
                append(out, x.zone);
            } else if constexpr (std::is_same_v<T, v::TimestampTz>) {
                append(out, x.days);
                append(out, x.fractions);
                append(out, x.zone);
            } else if constexpr (std::is_same_v<T, v::Text> || std::is_same_v<T, v::Blob>) {
                appendBytes(out, x.bytes);
            } else if constexpr (std::is_same_v<T, v::Opaque>) {
                out += char(x.type);
                if (x.type != std::uint8_t(recovery::DataType::Array))
                    appendBytes(out, x.bytes);
            }
        },
        value);
}

// Which fields of a table's rows are compared, by their place in each file's table.
struct FieldPairs {
    std::vector<std::size_t> original;
    std::vector<std::size_t> other;
};

FieldPairs commonFields(const TableInfo& original, const TableInfo& other) {
    FieldPairs pairs;
    for (std::size_t i = 0; i < original.fields.size(); ++i) {
        const std::string& name = original.fields[i].name;
        if (name.empty())
            continue;
        for (std::size_t j = 0; j < other.fields.size(); ++j)
            if (other.fields[j].name == name) {
                pairs.original.push_back(i);
                pairs.other.push_back(j);
                break;
            }
    }
    return pairs;
}

std::uint64_t fingerprint(const std::vector<FieldValue>& values,
                          const std::vector<std::size_t>& fields, std::string& buffer) {
    buffer.clear();
    for (const std::size_t field : fields)
        if (field < values.size())
            appendValue(buffer, values[field]);
    return std::hash<std::string_view>{}(buffer);
}

// The rows of one file's table, as a multiset of fingerprints that finding a row uses up.
class FoundRows {
public:
    void add(std::uint64_t print) { prints_.emplace_back(print, 1); }
    void settle() {
        std::sort(prints_.begin(), prints_.end());
        std::size_t kept = 0;
        for (std::size_t i = 0; i < prints_.size(); ++i) {
            if (kept > 0 && prints_[kept - 1].first == prints_[i].first)
                ++prints_[kept - 1].second;
            else
                prints_[kept++] = prints_[i];
        }
        prints_.resize(kept);
    }
    bool take(std::uint64_t print) {
        const auto at = std::lower_bound(prints_.begin(), prints_.end(),
                                         std::make_pair(print, std::uint64_t(0)));
        if (at == prints_.end() || at->first != print || at->second == 0)
            return false;
        --at->second;
        return true;
    }

private:
    std::vector<std::pair<std::uint64_t, std::uint64_t>> prints_;
};

// One record of the original, by the fingerprints of its candidate rows against one file.
struct Candidates {
    std::uint64_t visible = 0;
    std::uint64_t newest = 0;
    bool hasNewest = false;
};

// A file the original's rows are looked for in, and its table of the name being accounted.
struct Destination {
    DatabaseFileReader* reader = nullptr;
    const TableInfo* table = nullptr;
    FieldPairs fields;
    std::vector<Candidates> original; // one per record of the original, in reading order
    FoundRows rows;
};

struct Failure {
    std::string why;
};

std::unique_ptr<DatabaseFileReader> openOrFail(const std::string& path) {
    std::string error;
    std::unique_ptr<DatabaseFileReader> reader = DatabaseFileReader::open(path, &error);
    if (!reader)
        throw Failure{"\"" + path + "\" não pôde ser lido (" + error + ")"};
    return reader;
}

void readDestinationRows(Destination& to, const std::string& path) {
    if (!to.table)
        return;
    if (!to.table->formatKnown)
        throw Failure{"as linhas da tabela " + to.table->name + " de \"" + path +
                      "\" não puderam ser lidas (formato desconhecido)"};
    std::string buffer;
    to.reader->readRows(*to.table, [&](Row&& row) {
        to.rows.add(fingerprint(row.values, to.fields.other, buffer));
    });
    to.rows.settle();
}

// Looks for each record's visible row first, then, for those not found, its newest version:
// a row the restore holds as the inventory made it visible is not used up by a newer one.
std::uint64_t findIn(Destination& to, std::vector<bool>& found) {
    std::uint64_t count = 0;
    for (const bool newest : {false, true})
        for (std::size_t i = 0; i < to.original.size(); ++i) {
            const Candidates& record = to.original[i];
            if (found[i] || (newest && !record.hasNewest))
                continue;
            if (to.rows.take(newest ? record.newest : record.visible)) {
                found[i] = true;
                ++count;
            }
        }
    return count;
}

TableRows accountForTable(DatabaseFileReader& original, const TableInfo& table,
                          std::vector<Destination>& destinations,
                          const std::vector<std::string>& paths,
                          const AccountingProgress& progress) {
    TableRows result;
    result.table = table.name;
    for (std::size_t d = 0; d < destinations.size(); ++d) {
        Destination& to = destinations[d];
        to.table = to.reader->table(table.name);
        to.fields = to.table ? commonFields(table, *to.table) : FieldPairs();
        to.original.clear();
        to.rows = FoundRows();
    }
    // The restored file, and the files kept aside, are read while the original is.
    std::future<void> others = std::async(std::launch::async, [&] {
        for (std::size_t d = 0; d < destinations.size(); ++d)
            readDestinationRows(destinations[d], paths[d]);
    });
    std::string buffer;
    const auto onRecord = [&](const Row& row, bool uncommitted) {
        for (Destination& to : destinations) {
            if (!to.table)
                continue;
            Candidates record;
            record.visible = fingerprint(row.values, to.fields.original, buffer);
            if (row.newest) {
                record.newest = fingerprint(*row.newest, to.fields.original, buffer);
                record.hasNewest = true;
            }
            to.original.push_back(record);
        }
        ++result.original;
        result.uncommitted += uncommitted ? 1 : 0;
        if (progress && result.original % progressEvery == 0)
            progress(table.name, result.original);
    };
    recovery::TableReport report;
    try {
        report = original.readRows(
            table, [&](Row&& row) { onRecord(row, false); },
            [&](Row&& row) { onRecord(row, true); });
    } catch (...) {
        others.wait();
        throw;
    }
    others.get();
    result.unreadable = report.damaged;
    result.incompleteBlobs = report.incompleteBlobs;
    std::vector<bool> found(result.original, false);
    std::uint64_t inRestored = 0;
    std::uint64_t aside = 0;
    for (std::size_t d = 0; d < destinations.size(); ++d)
        if (destinations[d].table)
            (d == 0 ? inRestored : aside) += findIn(destinations[d], found);
    result.restored = inRestored;
    result.keptAside = aside;
    if (progress)
        progress(table.name, result.original);
    return result;
}

} // namespace

bool RowAccounting::everyRowAccountedFor() const {
    return !failure && uncounted.empty() &&
           std::all_of(tables.begin(), tables.end(),
                       [](const TableRows& table) { return table.accountedFor(); });
}

std::vector<TableRows> RowAccounting::shortfalls() const {
    std::vector<TableRows> lacking;
    for (const TableRows& table : tables)
        if (!table.accountedFor())
            lacking.push_back(table);
    return lacking;
}

RowAccounting accountForRows(const std::string& originalPath, const std::string& restoredPath,
                             const std::vector<std::string>& keptAsidePaths,
                             const AccountingProgress& progress) {
    RowAccounting accounting;
    try {
        std::vector<std::string> paths{restoredPath};
        paths.insert(paths.end(), keptAsidePaths.begin(), keptAsidePaths.end());
        std::vector<std::unique_ptr<DatabaseFileReader>> readers;
        for (const std::string& path : paths)
            readers.push_back(openOrFail(path));
        const std::unique_ptr<DatabaseFileReader> original = openOrFail(originalPath);
        std::vector<Destination> destinations(readers.size());
        for (std::size_t d = 0; d < readers.size(); ++d)
            destinations[d].reader = readers[d].get();

        std::vector<const TableInfo*> tables;
        for (const TableInfo& table : original->tables()) {
            if (!table.name.empty() && table.formatKnown)
                tables.push_back(&table);
            else if (table.dataPages > 0)
                accounting.uncounted.push_back(
                    table.name.empty() ? "tabela de número " + std::to_string(table.relationId)
                                       : table.name);
        }
        std::sort(tables.begin(), tables.end(),
                  [](const TableInfo* a, const TableInfo* b) { return a->name < b->name; });
        for (const TableInfo* table : tables)
            accounting.tables.push_back(
                accountForTable(*original, *table, destinations, paths, progress));
        accounting.originalMetadata = original->metadataCounts();
        accounting.restoredMetadata = readers.front()->metadataCounts();
    } catch (const Failure& failure) {
        accounting.failure = failure.why;
    } catch (const std::bad_alloc&) {
        accounting.failure = "faltou memória para ler as páginas";
    } catch (const std::exception& error) {
        accounting.failure = std::string("a leitura das páginas parou: ") + error.what();
    }
    if (accounting.failure)
        accounting.tables.clear();
    return accounting;
}
