/*
 * Scores a repaired database against the reference, table by table. For each table it counts
 * reference rows found again with every column intact, and how many of those lie beyond the
 * physical limit. Repaired rows that match nothing are counted separately. dumps must hold one
 * entry per reference table, in the same order, because it is indexed by the table position.
 */
#include "ExactCheck.h"

#include <unordered_map>

namespace corpus {

std::vector<TableCheck> checkRows(const Reference& reference, const PhysicalLimit& limit,
                                  const std::vector<TableDump>& dumps) {
    std::vector<TableCheck> checks;
    for (std::size_t t = 0; t < reference.tables.size(); ++t) {
        const ReferenceTable& table = reference.tables[t];
        TableCheck check;
        check.table = table.name;
        check.referenceRows = table.rows.size();
        check.limitRows = limit.rows(t);
        const TableDump& dump = dumps[t];
        check.complete = dump.complete;
        check.error = dump.error;
        // The whole line, key included, is matched: a repair that leaves two rows of one key
        // gets at most the one that is right.
        std::unordered_map<std::string, std::size_t> restored;
        // Counts how often each line occurs, so duplicate lines are matched as a multiset.
        for (const DumpedRow& row : dump.rows)
            ++restored[row.line];
        std::size_t matched = 0;
        for (std::size_t r = 0; r < table.rows.size(); ++r) {
            const auto found = restored.find(table.rows[r].line);
            // Each reference row uses up one occurrence. If the reference has a line twice but the
            // dump has it once, only one reference row matches.
            if (found == restored.end() || found->second == 0)
                continue;
            --found->second;
            ++matched;
            if (!limit.contains(t, r))
                ++check.exactBeyondLimit;
        }
        check.exactRows = matched;
        // Covers both dumped rows that match no reference row and extra duplicates of a matched
        // one.
        check.otherRows = dump.rows.size() - matched;
        checks.push_back(std::move(check));
    }
    return checks;
}

} // namespace corpus
