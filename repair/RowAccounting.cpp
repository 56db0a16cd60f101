/*
 * Accounts for every record of the original database's tables by fingerprinting each row over the
 * fields a destination file shares with it, then looking the fingerprint up in the restored
 * database and then in each file of rows kept aside. accountForRows opens the files, with the
 * restored one first so it is destination 0, picks the original's readable tables in name order
 * and runs one TableAccount per table. TableAccount reads the original on this thread while a
 * second thread loads every destination's fingerprints into FoundRows multisets. When either side
 * holds more than the bound, the table starts over split into twice as many parts by fingerprint
 * modulo, and each part rereads every file. Failures, a stop and exhausted memory travel as
 * exceptions up to accountForRows, which turns them into the failure text and clears the tables.
 */
#include "RowAccounting.h"

#include "DatabaseFileReader.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <future>
#include <memory>
#include <new>
#include <string_view>
#include <utility>

using recovery::DatabaseFileReader;
using recovery::FieldValue;
using recovery::Row;
using recovery::TableInfo;

namespace {

// Progress is told on records 0, 20000, 40000 and so on of each part, and once more at the end of
// a part.
constexpr std::uint64_t progressEvery = 20000;

// Appends the object's raw bytes in the machine's own order; both sides are fingerprinted in this
// one run, so their layouts agree.
template <typename T> void append(std::string& out, const T& value) {
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.append(bytes, sizeof(T));
}

// The length goes first so that neighbouring values cannot run into each other: the texts "ab","c"
// and "a","bc" give different bytes.
void appendBytes(std::string& out, const std::string& bytes) {
    append(out, std::uint64_t(bytes.size()));
    out += bytes;
}

// The value as bytes that two files agree on when the value is the same: the character set of a
// text and whether a number was FLOAT are left out (a file of rows kept aside may declare them
// otherwise), and so is an array's, whose stored bytes only say where its elements are.
void appendValue(std::string& out, const FieldValue& value) {
    namespace v = recovery::value;
    // The alternative's index leads, so an integer and a date with the same bytes still differ.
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

// Pairs each named field of the original with the first field of the other table that has the same
// name, in the original's order, so both index lists line up place by place and give the same
// bytes for the same row. Unnamed fields and fields the other table lacks are left out; with no
// pairs at all, every row fingerprints alike.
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

// Reuses the caller's buffer to spare an allocation per row; an index beyond the row's values is
// skipped rather than compared.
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
    // Each print starts with a count of one; settle must run before take, which relies on the
    // sort.
    void add(std::uint64_t print) { prints_.emplace_back(print, 1); }
    std::size_t size() const { return prints_.size(); }
    // Sorts and merges equal prints into one pair with their count: adding 7, 3, 7 leaves (3,1)
    // and (7,2).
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
        // Gives back the memory the merged duplicates took, since each file may keep up to the
        // bound of prints.
        prints_.shrink_to_fit();
    }
    // lower_bound on (print, 0) lands on the single pair for that print, and each success uses up
    // one copy: with (7,2), two takes of 7 succeed and the third fails, so one destination row
    // never accounts for two original records.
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

// Carries the Portuguese reason accountForRows reports; TooManyRows makes run start over in more
// parts, and Stopped ends the accounting as interrupted.
struct Failure {
    std::string why;
};
struct TooManyRows {};
struct Stopped {};

// A file the original's rows are looked for in, and its table of the name being accounted.
struct Destination {
    // Borrowed from the readers accountForRows owns, which outlive every TableAccount.
    DatabaseFileReader* reader = nullptr;
    std::string path;
    // Null when this file has no table of the name; its rows are then neither read nor matched.
    const TableInfo* table = nullptr;
    FieldPairs fields;
    FoundRows rows; // of the part being read
};

std::unique_ptr<DatabaseFileReader> openOrFail(const std::string& path) {
    std::string error;
    std::unique_ptr<DatabaseFileReader> reader = DatabaseFileReader::open(path, &error);
    if (!reader)
        throw Failure{"\"" + path + "\" não pôde ser lido (" + error + ")"};
    return reader;
}

// One record of the original against one file: the fingerprints of its visible version and of
// its newest, over the fields that file's table has.
struct Candidate {
    std::uint64_t record = 0;
    std::uint64_t visible = 0;
    std::uint64_t newest = 0;
    // Index into the destinations; 0 is the restored database.
    std::size_t destination = 0;
    bool hasNewest = false;
};

class TableAccount {
public:
    TableAccount(DatabaseFileReader& original, const TableInfo& table,
                 std::vector<Destination>& destinations, const AccountingProgress& progress,
                 std::size_t heldAtOnce, std::atomic<bool>& stop)
        : original_(original), table_(table), destinations_(destinations), progress_(progress),
          heldAtOnce_(heldAtOnce), stop_(stop) {}

    // Finds each destination's table and field pairs once, then tries the whole table in 1 part,
    // then 2, 4 and so on. A TooManyRows anywhere discards the partial result and starts over with
    // twice the parts: 5 million records matched against the restored file alone, with the default
    // bound of 2^21, fail at 1 and 2 parts and pass at 4, about 1.25 million each.
    TableRows run() {
        for (Destination& to : destinations_) {
            to.table = to.reader->table(table_.name);
            to.fields = to.table ? commonFields(table_, *to.table) : FieldPairs();
        }
        for (std::uint64_t parts = 1;; parts *= 2) {
            try {
                TableRows result;
                result.table = table_.name;
                // Filled by part 0 and indexed by record number in later parts, so each record is
                // marked found at most once across all parts.
                std::vector<bool> found;
                for (std::uint64_t part = 0; part < parts; ++part)
                    readPart(parts, part, result, found);
                return result;
            } catch (const TooManyRows&) {
                continue;
            }
        }
    }

private:
    void readPart(std::uint64_t parts, std::uint64_t part, TableRows& result,
                  std::vector<bool>& found) {
        // A row belongs to the part that its fingerprint modulo parts equals; with one part, every
        // row does.
        const auto inPart = [parts, part](std::uint64_t print) { return print % parts == part; };
        // The other files are read while the original is.
        std::future<void> others = std::async(std::launch::async, [&] {
            for (Destination& to : destinations_)
                readDestination(to, inPart);
        });
        std::vector<Candidate> candidates;
        std::uint64_t record = 0;
        std::string buffer;
        const auto onRecord = [&](const Row& row, bool uncommitted) {
            if (record % progressEvery == 0)
                tellProgress(record);
            // Totals are counted only on the first pass over the original, because later parts
            // read the same records again.
            if (part == 0) {
                ++result.original;
                result.uncommitted += uncommitted ? 1 : 0;
                found.push_back(false);
            }
            for (std::size_t d = 0; d < destinations_.size(); ++d) {
                const Destination& to = destinations_[d];
                if (!to.table)
                    continue;
                Candidate candidate;
                candidate.record = record;
                candidate.destination = d;
                candidate.visible = fingerprint(row.values, to.fields.original, buffer);
                if (row.newest) {
                    candidate.newest = fingerprint(*row.newest, to.fields.original, buffer);
                    candidate.hasNewest = true;
                }
                // A candidate is held when the print it is matched by falls in this part, or, for
                // the restored file only, when its older visible version does, for the
                // olderVersionOnly pass.
                if (inPart(candidate.hasNewest ? candidate.newest : candidate.visible) ||
                    (candidate.hasNewest && d == 0 && inPart(candidate.visible)))
                    candidates.push_back(candidate);
            }
            // Candidates of all destinations count together against the bound; beyond it, run
            // retries with more parts.
            if (candidates.size() > heldAtOnce_)
                throw TooManyRows{};
            ++record;
        };
        recovery::TableReport report;
        try {
            report = original_.readRows(
                table_, [&](Row&& row) { onRecord(row, false); },
                [&](Row&& row) { onRecord(row, true); });
            others.get();
        } catch (...) {
            stop_ = true;
            others.wait();
            stop_ = false;
            throw;
        }
        if (report.failed)
            throw Failure{"a leitura da tabela " + table_.name + " da original parou (" +
                          report.failure + ")"};
        // The original's losses are the same in every part, so they are taken from the first.
        if (part == 0) {
            result.unreadable = report.lost();
            result.unreadablePages = report.unreadablePages;
            result.incompleteBlobs = report.incompleteBlobs;
        }
        // A record is found when its newest version is: a row found only as the inventory made
        // it visible, older, leaves the newer one in the original alone. File by file, the
        // restored one first.
        for (std::size_t d = 0; d < destinations_.size(); ++d)
            for (const Candidate& candidate : candidates) {
                if (candidate.destination != d || found[candidate.record])
                    continue;
                const std::uint64_t print =
                    candidate.hasNewest ? candidate.newest : candidate.visible;
                if (inPart(print) && destinations_[d].rows.take(print)) {
                    found[candidate.record] = true;
                    // A match in the restored file counts as restored and one in any other file as
                    // kept aside; since the restored file is tried first, a record present in both
                    // counts once, as restored.
                    ++(d == 0 ? result.restored : result.keptAside);
                }
            }
        // Of those not found, the ones whose older version the restored file holds.
        for (const Candidate& candidate : candidates)
            if (candidate.destination == 0 && candidate.hasNewest && !found[candidate.record] &&
                inPart(candidate.visible) && destinations_[0].rows.take(candidate.visible))
                ++result.olderVersionOnly;
        // One last report so the caller sees the full count of records read in this part.
        tellProgress(record);
    }

    template <typename InPart> void readDestination(Destination& to, const InPart& inPart) {
        // Cleared first so that no prints of the previous part or attempt remain.
        to.rows = FoundRows();
        if (!to.table)
            return;
        // A table this file cannot decode fails the whole accounting rather than leaving its rows
        // unmatched.
        if (!to.table->formatKnown)
            throw Failure{"as linhas da tabela " + to.table->name + " de \"" + to.path +
                          "\" não puderam ser lidas (formato desconhecido)"};
        std::string buffer;
        const recovery::TableReport report = to.reader->readRows(*to.table, [&](Row&& row) {
            // Checked on every row so the original's thread, which set it, does not wait through a
            // whole file.
            if (stop_)
                throw Stopped{};
            const std::uint64_t print = fingerprint(row.values, to.fields.other, buffer);
            // Prints of other parts are dropped, which keeps each part's memory within the bound.
            if (!inPart(print))
                return;
            to.rows.add(print);
            // The bound applies to each file's multiset on its own.
            if (to.rows.size() > heldAtOnce_)
                throw TooManyRows{};
        });
        if (report.failed)
            throw Failure{"a leitura da tabela " + to.table->name + " de \"" + to.path +
                          "\" parou (" + report.failure + ")"};
        // Sorted and merged here, before readPart's matching calls take.
        to.rows.settle();
    }

    void tellProgress(std::uint64_t rows) {
        // An empty progress function is never called; one returning false ends the accounting as
        // interrupted.
        if (progress_ && !progress_(table_.name, rows))
            throw Stopped{};
    }

    DatabaseFileReader& original_;
    const TableInfo& table_;
    std::vector<Destination>& destinations_;
    const AccountingProgress& progress_;
    // The rows of both sides are held as fingerprints; a table with more than this is
    // accounted for in parts, each the rows whose fingerprints fall in it, reading the files
    // once a part.
    std::size_t heldAtOnce_;
    std::atomic<bool>& stop_;
};

} // namespace

// Fails when the accounting failed, when any table went uncounted, or when any table has records
// not found or unreadable records or pages; a record kept only as its older version still counts
// as not found.
bool RowAccounting::everyRowAccountedFor() const {
    return !failure && uncounted.empty() &&
           std::all_of(tables.begin(), tables.end(),
                       [](const TableRows& table) { return table.accountedFor(); });
}

// Copies each table that fails accountedFor, keeping the accounting's name order.
std::vector<TableRows> RowAccounting::shortfalls() const {
    std::vector<TableRows> lacking;
    for (const TableRows& table : tables)
        if (!table.accountedFor())
            lacking.push_back(table);
    return lacking;
}

RowAccounting accountForRows(const std::string& originalPath, const std::string& restoredPath,
                             const std::vector<std::string>& keptAsidePaths,
                             const AccountingProgress& progress, std::size_t rowsHeldAtOnce) {
    RowAccounting accounting;
    std::atomic<bool> stop{false};
    try {
        // The restored database goes first, as destination 0, which the matching treats as the
        // restored side; kept-aside files follow in the given order.
        std::vector<std::string> paths{restoredPath};
        paths.insert(paths.end(), keptAsidePaths.begin(), keptAsidePaths.end());
        std::vector<std::unique_ptr<DatabaseFileReader>> readers;
        std::vector<Destination> destinations(paths.size());
        for (std::size_t d = 0; d < paths.size(); ++d) {
            readers.push_back(openOrFail(paths[d]));
            destinations[d].reader = readers.back().get();
            destinations[d].path = paths[d];
        }
        // Any file that cannot be opened, original or destination, fails the whole accounting
        // before any table is read.
        const std::unique_ptr<DatabaseFileReader> original = openOrFail(originalPath);

        std::vector<const TableInfo*> tables;
        for (const TableInfo& table : original->tables()) {
            // Only tables with a name and a known format are accounted for; others that hold data
            // pages are listed as uncounted, by number when nameless, and empty ones are passed
            // over.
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
                TableAccount(*original, *table, destinations, progress, rowsHeldAtOnce, stop)
                    .run());
        // Metadata is counted only after every table, so on a failure it stays at its default
        // along with the cleared tables.
        accounting.originalMetadata = original->metadataCounts();
        accounting.restoredMetadata = readers.front()->metadataCounts();
    } catch (const Failure& failure) {
        accounting.failure = failure.why;
    } catch (const Stopped&) {
        accounting.failure = "a conferência foi interrompida";
    } catch (const std::bad_alloc&) {
        // Running out of memory becomes a failure text instead of ending the program; any other
        // standard exception is reported with its message.
        accounting.failure = "faltou memória para ler as páginas";
    } catch (const std::exception& error) {
        accounting.failure = std::string("a leitura das páginas parou: ") + error.what();
    }
    // Tables read before a failure are dropped too, so a partial accounting never lists only the
    // tables that came out whole.
    if (accounting.failure)
        accounting.tables.clear();
    return accounting;
}
