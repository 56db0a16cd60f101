/*
 * Finds which columns each generator hands its values to, and writes the PSQL that raises a lost
 * generator to the largest value those columns hold. readGeneratorFeeds runs one isql script that
 * lists identity columns (lines marked @I) and trigger sources (lines marked @S). It parses them
 * with markedLines and scans each source with feedsInTriggerSource. settingFromColumns and
 * columnsFedBy filter the resulting list by generator name: the first builds a statement for an
 * EXECUTE BLOCK, the second a readable list.
 */
#include "LostGenerators.h"

#include "SqlText.h"

#include <algorithm>
#include <cctype>
#include <regex>

namespace salvage {
namespace {

// Spliced between selected expressions so that isql prints a tab between fields, which is where
// markedLines splits them.
const char* const tab = " || ASCII_CHAR(9) || ";

// An identifier as the engine stores it: a quoted one as written, any other in capitals.
std::string storedName(const std::string& quoted, const std::string& plain) {
    // The quoted capture needs at least one character, so a matched quoted name is never empty
    // here. For example, an unquoted orders becomes ORDERS.
    if (!quoted.empty())
        return quoted;
    std::string name = plain;
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    return name;
}

} // namespace

std::vector<GeneratorFeed> feedsInTriggerSource(const std::string& table,
                                                const std::string& source) {
    // Groups 1 and 2 are the column (quoted or plain), 3 and 4 the generator inside GEN_ID, and 5
    // and 6 the generator after NEXT VALUE FOR. The GEN_ID step must be a positive integer with no
    // leading zero, so GEN_ID(G, 0) or a negative step is not taken as a feed. icase also admits
    // lower-case identifiers, which storedName capitalizes.
    static const std::regex assignment(
        R"re(NEW\s*\.\s*(?:"([^"]+)"|([A-Za-z][A-Za-z0-9_$]*))\s*=\s*)re"
        R"re((?:GEN_ID\s*\(\s*(?:"([^"]+)"|([A-Za-z][A-Za-z0-9_$]*))\s*,\s*\+?\s*[1-9][0-9]*\s*\))re"
        R"re(|NEXT\s+VALUE\s+FOR\s+(?:"([^"]+)"|([A-Za-z][A-Za-z0-9_$]*))))re",
        std::regex::icase);
    std::vector<GeneratorFeed> feeds;
    for (auto match = std::sregex_iterator(source.begin(), source.end(), assignment);
         match != std::sregex_iterator(); ++match) {
        const std::smatch& m = *match;
        // Only one alternative of the regex can match, so whichever generator pair matched decides
        // the name.
        const std::string generator =
            m[3].matched || m[4].matched ? storedName(m[3], m[4]) : storedName(m[5], m[6]);
        feeds.push_back({generator, table, storedName(m[1], m[2])});
    }
    return feeds;
}

// Each trigger source is cut to its first 8000 characters, so assignments past that are never
// seen. Its tabs and line breaks become spaces so that a trigger stays on one output line and
// cannot split a field.
std::vector<GeneratorFeed> readGeneratorFeeds(const FirebirdRun& tools, const std::string& database,
                                              const std::string& scratchScript) {
    // One line a trigger; Firebird 2.5 has no identity columns, and that query fails alone.
    const std::string sql =
        std::string("SET HEADING OFF;\nSELECT '@S'") + tab + "TRIM(RDB$RELATION_NAME)" + tab +
        "REPLACE(REPLACE(REPLACE(CAST(SUBSTRING(RDB$TRIGGER_SOURCE FROM 1 FOR 8000) AS"
        " VARCHAR(8000)), ASCII_CHAR(9), ' '), ASCII_CHAR(10), ' '), ASCII_CHAR(13), ' ')"
        " FROM RDB$TRIGGERS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"
        " AND RDB$RELATION_NAME IS NOT NULL AND RDB$TRIGGER_SOURCE IS NOT NULL;\n"
        "SELECT '@I'" +
        tab + "TRIM(RDB$GENERATOR_NAME)" + tab + "TRIM(RDB$RELATION_NAME)" + tab +
        "TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS WHERE RDB$GENERATOR_NAME IS NOT NULL;\n";
    // The run's success is not checked: isql goes on past a failed statement, so the @S lines
    // still arrive when the identity query fails.
    const platform::ToolRunResult run = tools.isqlText(database, sql, scratchScript);
    std::vector<GeneratorFeed> feeds;
    // Fields after the marker are the generator, the table and the column. Identity feeds come
    // first in the list.
    for (const auto& fields : markedLines(run.output, "@I"))
        if (fields.size() >= 3)
            feeds.push_back({fields[0], fields[1], fields[2]});
    // Fields after the marker are the table and the trigger's flattened source.
    for (const auto& fields : markedLines(run.output, "@S"))
        if (fields.size() >= 2)
            for (GeneratorFeed& feed : feedsInTriggerSource(fields[0], fields[1]))
                feeds.push_back(std::move(feed));
    return feeds;
}

// The trailing 0 gives MAXVALUE two arguments even with one feed. GEN_ID adds the difference from
// the current value: with the generator at 10 and a largest column value of 250, GEN_ID(G, 240)
// leaves it at 250. WHEN ANY catches an error in the block and leaves V at 0. It returns empty
// when the generator feeds no column, so the block gets nothing for it.
std::string settingFromColumns(const std::string& generator,
                               const std::vector<GeneratorFeed>& feeds) {
    std::string largest;
    for (const GeneratorFeed& feed : feeds)
        if (feed.generator == generator)
            largest += (largest.empty() ? "" : ", ") + std::string("COALESCE((SELECT MAX(") +
                       quotedName(feed.column) + ") FROM " + quotedName(feed.table) + "), 0)";
    if (largest.empty())
        return std::string();
    const std::string name = quotedName(generator);
    return "BEGIN V = GEN_ID(" + name + ", MAXVALUE(" + largest + ", 0) - GEN_ID(" + name +
           ", 0)); WHEN ANY DO V = 0; END\n";
}

// Names are joined unquoted as table.column, separated by ", ". The result is empty when the
// generator feeds no column.
std::string columnsFedBy(const std::string& generator, const std::vector<GeneratorFeed>& feeds) {
    std::string columns;
    for (const GeneratorFeed& feed : feeds)
        if (feed.generator == generator)
            columns += (columns.empty() ? "" : ", ") + feed.table + "." + feed.column;
    return columns;
}

} // namespace salvage
