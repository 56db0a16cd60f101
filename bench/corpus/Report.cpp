/*
 * Renders corpus results as Markdown and plain text. kindTable feeds each copy into a KindSummary
 * for its damage kind and into one for all copies, writes a row per kind and a total row, then
 * appends per-table sums from tableSummary. Kinds and tables appear in the order in which they
 * first occur in the results. copyDetails writes a plain log of every copy, and
 * replaceMarkedSection puts text between two marker comments in an existing file.
 */
#include "Report.h"

#include "BusinessTables.h"
#include "DamageKinds.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

namespace corpus {
namespace {

const std::string beginMark = "<!-- damage-corpus table -->";
const std::string endMark = "<!-- end of damage-corpus table -->";

// Gives "-" when the whole is zero or less; percent(45, 60) gives "75.0 %".
std::string percent(double part, double whole, int decimals = 1) {
    if (whole <= 0)
        return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.*f %%", decimals, 100.0 * part / whole);
    return text;
}

// Takes a fraction rather than a percentage: 0.9 gives "90".
std::string wholePercent(double share) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", 100.0 * share);
    return text;
}

struct KindSummary {
    std::map<int, int> copiesByPageSize;
    int copies = 0;
    int failed = 0; // no repaired database
    // By the line's step and place in it, so that they show in the order they run.
    std::map<std::pair<std::size_t, std::string>, int> failedLines;
    double exact = 0;
    double limit = 0;
    double rows = 0;
    double other = 0;
    // These start beyond either end, so the first copy with a limit sets both. A negative maxShare
    // means that no copy had a limit, which row() checks.
    double minShare = 2, maxShare = -1; // of each copy's limit
    int produced = 0;
    int indexes = 0;
    int foreignKeys = 0;
    int objectsRight = 0;
    std::vector<std::string> corpusErrors;

    // A copy with a corpus error counts among the copies and their page sizes, but in nothing
    // else.
    void add(const CopyResult& copy) {
        ++copiesByPageSize[copy.pageSize];
        ++copies;
        if (!copy.error.empty()) {
            corpusErrors.push_back(copy.error);
            return;
        }
        if (!copy.repair.produced)
            ++failed;
        std::map<int, std::size_t> lineOfStep;
        for (const RepairLine& line : copy.repair.lines) {
            // Second line of step 3 gets place 301, so the map orders lines by step and then by
            // position, as long as a step has fewer than 100 lines.
            const std::size_t place = std::size_t(line.step) * 100 + lineOfStep[line.step]++;
            if (!line.result.succeeded())
                ++failedLines[{place, lineLabel(line)}];
        }
        exact += double(copy.exactRows());
        limit += double(copy.limitRows);
        rows += double(copy.referenceRows);
        other += double(copy.otherRows());
        // Copies with a limit of zero are left out of the per-copy range, so no division by zero
        // occurs.
        if (copy.limitRows > 0) {
            const double share = double(copy.exactRows()) / double(copy.limitRows);
            minShare = std::min(minShare, share);
            maxShare = std::max(maxShare, share);
        }
        if (copy.schema) {
            ++produced;
            indexes += copy.schema->indexesActive;
            foreignKeys += copy.schema->foreignKeysActive;
            objectsRight += copy.schema->objectsRight();
        }
    }
};

// The copies cell reads like "12 (4/4/4)", with counts in the order of plan.pageSizes and 0 for a
// size with no copies. The per-copy range is added only when there is more than one copy.
std::string row(const std::string& name, const KindSummary& s, const CorpusPlan& plan) {
    std::string copies = std::to_string(s.copies) + " (";
    for (std::size_t i = 0; i < plan.pageSizes.size(); ++i)
        copies += (i ? "/" : "") + std::to_string(s.copiesByPageSize.count(plan.pageSizes[i])
                                                      ? s.copiesByPageSize.at(plan.pageSizes[i])
                                                      : 0);
    copies += ')';
    std::string lines;
    for (const auto& [line, count] : s.failedLines)
        lines += (lines.empty() ? "" : ", ") + line.second + " ×" + std::to_string(count);
    if (lines.empty())
        lines = "-";
    std::string exact = percent(s.exact, s.limit);
    if (s.maxShare >= 0 && s.copies > 1)
        exact += " (" + wholePercent(s.minShare) + "–" + wholePercent(s.maxShare) + ")";
    // The expected totals count each copy that produced a database once per business index or
    // foreign key.
    const int expectedIndexes = s.produced * static_cast<int>(businessIndexes().size());
    const int expectedKeys = s.produced * static_cast<int>(businessForeignKeys().size());
    std::string text =
        "| " + name + " | " + copies + " | " + std::to_string(s.failed) + " | " + lines + " | " +
        exact + " | " + percent(s.limit, s.rows) + " | " +
        std::to_string(static_cast<long long>(s.other)) + " | " +
        percent(s.indexes, expectedIndexes) + " | " + percent(s.foreignKeys, expectedKeys) + " | " +
        (s.produced ? std::to_string(s.objectsRight) + " of " + std::to_string(s.produced)
                    : std::string("-")) +
        " |";
    // Only the first corpus error of the kind is shown.
    if (!s.corpusErrors.empty())
        text += " corpus error: " + s.corpusErrors.front();
    return text + '\n';
}

// Per table over all copies: the limit, and rows exactly right of it in all copies and in
// those where the repair produced a database.
std::string tableSummary(const CorpusResults& results) {
    // The produced column divides exact rows over all copies by the limit summed over producing
    // copies only. The limit column is shown with two decimals.
    struct Sums {
        double rows = 0, limit = 0, exact = 0, producedLimit = 0, other = 0;
    };
    std::vector<std::string> order;
    std::map<std::string, Sums> sums;
    for (const CopyResult& copy : results.copies) {
        for (const TableCheck& table : copy.tables) {
            if (!sums.count(table.table))
                order.push_back(table.table);
            Sums& s = sums[table.table];
            s.rows += double(table.referenceRows);
            s.limit += double(table.limitRows);
            s.exact += double(table.exactRows);
            s.other += double(table.otherRows);
            if (copy.repair.produced)
                s.producedLimit += double(table.limitRows);
        }
    }
    std::string text = "| Table | Rows exactly right, % of limit | Where a database was produced "
                       "| Limit, % of rows | Other rows |\n|---|---|---|---|---|\n";
    for (const std::string& name : order) {
        const Sums& s = sums[name];
        text += "| " + name + " | " + percent(s.exact, s.limit) + " | " +
                percent(s.exact, s.producedLimit) + " | " + percent(s.limit, s.rows, 2) + " | " +
                std::to_string(static_cast<long long>(s.other)) + " |\n";
    }
    return text;
}

} // namespace

// Step 0 or an empty line gives "command". A gbak line gives the program with -B when -B is among
// its words, else -R. Any other program gives its first argument, so "gfix -v -full db" gives
// "gfix -v".
std::string lineLabel(const RepairLine& line) {
    std::istringstream in(line.shown);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    if (line.step == 0 || words.empty())
        return "command";
    const std::string program = words.front();
    if (program.find("gbak") != std::string::npos) {
        const bool backup = std::find(words.begin(), words.end(), "-B") != words.end();
        return program + (backup ? " -B" : " -R");
    }
    return words.size() > 1 ? program + ' ' + words[1] : program;
}

std::string kindTable(const CorpusResults& results, const CorpusPlan& plan,
                      const std::string& repairName) {
    std::vector<std::string> order;
    std::map<std::string, KindSummary> byKind;
    KindSummary all;
    for (const CopyResult& copy : results.copies) {
        if (!byKind.count(copy.kind))
            order.push_back(copy.kind);
        byKind[copy.kind].add(copy);
        all.add(copy);
    }
    std::string sizes;
    for (std::size_t i = 0; i < plan.pageSizes.size(); ++i)
        sizes += (i ? "/" : "") + std::to_string(plan.pageSizes[i] / 1024);
    // Whole seconds, rounded by adding 0.5 before truncating.
    std::string text = "Repair: " + repairName + ". " + std::to_string(results.copies.size()) +
                       " copies in " + std::to_string(static_cast<int>(results.seconds + 0.5)) +
                       " s.\n\n";
    text += "| Damage kind | Copies (" + sizes +
            " KB) | Procedure failed | Lines that failed | Rows exactly right, % of limit "
            "(per copy) | Limit, % of rows | Other rows | Indexes active | Foreign keys active "
            "| Trigger, procedure, view, generator right |\n";
    text += "|---|---|---|---|---|---|---|---|---|---|\n";
    for (const std::string& kind : order)
        text += row(kind, byKind[kind], plan);
    text += row("**all**", all, plan);
    for (const std::string& note : results.notes)
        text += "\n" + note;
    return text + "\n\n" + tableSummary(results);
}

std::string copyDetails(const CorpusResults& results) {
    std::ostringstream out;
    for (const CopyResult& copy : results.copies) {
        out << "== " << copy.kind << ", " << copy.pageSize / 1024 << " KB pages, copy " << copy.copy
            << " (" << static_cast<int>(copy.seconds + 0.5) << " s)\n";
        if (!copy.error.empty()) {
            out << "corpus error: " << copy.error << "\n\n";
            continue;
        }
        out << "damage: " << copy.damage << '\n';
        for (const RepairLine& line : copy.repair.lines) {
            // Seconds are truncated to tenths: 12.37 shows as 12.3.
            out << (line.step ? "  Passo " + std::to_string(line.step) : std::string("  command"))
                << ": " << line.shown << " -> " << line.result.status() << ", "
                << static_cast<int>(line.result.seconds * 10) / 10.0 << " s\n";
            if (!line.message.empty())
                out << "    " << line.message << '\n';
        }
        if (!copy.repair.note.empty())
            out << "  " << copy.repair.note << '\n';
        for (const TableCheck& table : copy.tables) {
            out << "  " << table.table << ": " << table.referenceRows << " rows, limit "
                << table.limitRows << ", exactly right " << table.exactRows;
            if (table.exactBeyondLimit)
                out << " (" << table.exactBeyondLimit << " beyond the limit)";
            out << ", other " << table.otherRows;
            // A table read only in part is reported only when the repair produced a database.
            if (copy.repair.produced && !table.complete)
                out << ", read only in part: " << failureMessage(table.error);
            out << '\n';
        }
        if (copy.schema) {
            const SchemaState& s = *copy.schema;
            out << "  indexes active " << s.indexesActive << '/' << businessIndexes().size()
                << ", foreign keys " << s.foreignKeysActive << '/' << businessForeignKeys().size()
                << ", trigger " << (s.trigger ? "yes" : "no") << ", procedure "
                << (s.procedure ? "yes" : "no") << ", view " << (s.view ? "yes" : "no")
                << ", generator " << (s.generator ? std::to_string(*s.generator) : "none")
                << (s.generatorRight ? " (right)" : " (wrong)") << '\n';
            if (!s.error.empty())
                out << "  " << failureMessage(s.error) << '\n';
        }
        out << '\n';
    }
    return out.str();
}

// The first begin marker and the first end marker are found, and everything between them is
// replaced by the text wrapped in newlines, keeping both markers. A file that cannot be read gives
// empty content and fails the marker check. The file is then rewritten whole.
bool replaceMarkedSection(const std::string& path, const std::string& text, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    std::string file = content.str();
    const std::size_t begin = file.find(beginMark);
    const std::size_t end = file.find(endMark);
    if (begin == std::string::npos || end == std::string::npos || end < begin) {
        *error = path + " has no " + beginMark + " ... " + endMark + " lines";
        return false;
    }
    file.replace(begin + beginMark.size(), end - begin - beginMark.size(), "\n" + text + "\n");
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << file;
    if (!out.flush()) {
        *error = "cannot write " + path;
        return false;
    }
    return true;
}

} // namespace corpus
