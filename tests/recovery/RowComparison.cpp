/*
 * Compares what the page reader reads of one table with the rows isql selected for the sample
 * database. Each value read is turned into the text the sample's SELECT produces (asIsqlWrites,
 * blobSummary). Floating-point values are the exception: same() parses the expected text and
 * compares them as numbers. compareTable sorts the read rows by ID and matches them to expected
 * rows through the expected first column. It counts mismatches and keeps the first one's text,
 * along with counts of assumed transaction states and incomplete blobs. BLOBS rows also have their
 * large blob checked whole against largeBlobText.
 */
#include "RowComparison.h"

#include "ValueText.h"

#include <algorithm>
#include <cstdlib>
#include <map>

namespace recovery_test {
namespace {

using namespace recovery;

// Mirrors the sample's SQL for blob columns: the length, the first 60 bytes and the last 60 bytes,
// joined by ':'. A 100-byte blob gives "100:" + bytes 0–59 + ":" + bytes 40–99. A blob of 60 bytes
// or fewer appears whole, twice.
std::string blobSummary(const std::string& bytes) {
    const std::string first = bytes.substr(0, 60);
    const std::string last = bytes.size() > 60 ? bytes.substr(bytes.size() - 60) : bytes;
    return std::to_string(bytes.size()) + ":" + first + ":" + last;
}

std::string asIsqlWrites(const FieldValue& v) {
    if (isNull(v))
        return "<null>";
    if (const auto* blob = std::get_if<value::Blob>(&v))
        return blobSummary(blob->bytes);
    // Values with a time zone are written as date and time text followed by " UTC", because the
    // sample selects these columns converted AT TIME ZONE 'UTC'.
    if (const auto* t = std::get_if<value::TimeTz>(&v))
        return timeText(t->fractions) + " UTC";
    if (const auto* t = std::get_if<value::TimestampTz>(&v))
        return dateText(t->days) + " " + timeText(t->fractions) + " UTC";
    return valueText(v);
}

bool same(const FieldValue& v, const std::string& expected) {
    // Floating-point values are compared as parsed numbers, so a difference in how the digits are
    // printed is not a mismatch. Single-precision ones are compared after rounding both sides to
    // float. Expected text that does not start with a number, such as "<null>", never matches.
    if (const auto* real = std::get_if<value::Real>(&v)) {
        char* end = nullptr;
        const double wanted = std::strtod(expected.c_str(), &end);
        if (real->single)
            return end != expected.c_str() && float(wanted) == float(real->value);
        return end != expected.c_str() && wanted == real->value;
    }
    return asIsqlWrites(v) == expected;
}

// The first column as an integer, or 0 when it is not one. Rows sort and are matched by this
// value.
std::int64_t idOf(const Row& row) {
    const auto* id = std::get_if<value::Integer>(&row.values.at(0));
    return id ? id->value : 0;
}

} // namespace

Comparison compareTable(DatabaseFileReader& reader, const SampleDatabase& db,
                        const std::string& table, int largeBlobBytes, std::uint32_t lostPage) {
    Comparison result;
    const auto expected = db.rows.find(table);
    // A table isql gave no rows for expects 0 rows.
    result.rowsExpected = expected == db.rows.end() ? 0 : expected->second.size();
    const TableInfo* info = reader.table(table);
    // A table the reader cannot find leaves rowsRead at 0 and mismatches unchanged, with only
    // firstMismatch saying so.
    if (!info) {
        result.firstMismatch = "table " + table + " not found";
        return result;
    }
    std::vector<Row> rows = reader.readTable(*info, &result.report);
    for (const std::string& problem : result.report.problems)
        result.problems += problem + "\n";
    std::sort(rows.begin(), rows.end(),
              [](const Row& a, const Row& b) { return idOf(a) < idOf(b); });
    result.rowsRead = rows.size();
    // Counts every mismatch but keeps only the first one's text.
    const auto mismatch = [&](const std::string& text) {
        if (result.mismatches++ == 0)
            result.firstMismatch = text;
    };
    // Expected rows keyed by their ID text, which std::to_string of a read ID must equal. A
    // repeated ID keeps the last row.
    std::map<std::string, const ExpectedRow*> byId;
    if (result.rowsExpected)
        for (const ExpectedRow& wanted : expected->second)
            byId[wanted.at(0)] = &wanted;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const Row& row = rows[r];
        const auto found = byId.find(std::to_string(idOf(row)));
        // A read row with no expected ID is a mismatch. Expected rows that were never read are not
        // counted here; they show as rowsRead falling short of rowsExpected in exact().
        if (found == byId.end()) {
            mismatch(table + ": a row isql did not select, ID " + std::to_string(idOf(row)));
            continue;
        }
        const ExpectedRow& wanted = *found->second;
        result.assumed += row.origin.stateKnown ? 0 : 1;
        if (row.values.size() != wanted.size()) {
            mismatch("row " + std::to_string(r) + ": " + std::to_string(row.values.size()) +
                     " values, isql gave " + std::to_string(wanted.size()));
            continue;
        }
        // Incomplete blobs are always counted. Only when lostPage is set are their values exempt
        // from comparison.
        for (std::size_t c = 0; c < wanted.size(); ++c) {
            const auto* blob = std::get_if<value::Blob>(&row.values[c]);
            if (blob && !blob->complete) {
                ++result.incompleteBlobs;
                if (lostPage)
                    continue;
            }
            // r is the row's position after sorting by ID, not its ID; the page and slot tell
            // where the row was read.
            if (!same(row.values[c], wanted[c]))
                mismatch(table + " row " + std::to_string(r) + " (page " +
                         std::to_string(row.origin.page) + " slot " +
                         std::to_string(row.origin.slot) + ") " + info->fields[c].name +
                         ": read '" + asIsqlWrites(row.values[c]).substr(0, 200) + "', isql '" +
                         wanted[c].substr(0, 200) + "'");
        }
        // BLOBS' third column holds the large blob, which must equal the rebuilt text whole. The
        // one exception is a set lostPage with an incomplete blob. A value there that is not a
        // blob always mismatches.
        if (table == "BLOBS") {
            const auto* large = std::get_if<value::Blob>(&row.values.at(2));
            const int id = int(idOf(row));
            if (!large || (large->bytes != largeBlobText(id, largeBlobBytes) &&
                           !(lostPage && !large->complete)))
                mismatch("BLOBS " + std::to_string(id) + ": large blob's text differs");
        }
    }
    return result;
}

} // namespace recovery_test
