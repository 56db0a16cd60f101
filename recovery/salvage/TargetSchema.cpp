/*
 * Asks a Firebird database, through isql scripts, what loading rows into it needs to know: its
 * user tables and columns, their foreign-key parents, active triggers, time zones and generator
 * values. Each SELECT prefixes its rows with a mark such as @C or @G and joins the fields with
 * tabs, so markedLines can pick each kind of row out of the mixed console output. A last @E row
 * shows that the script ran to its end. parentsFirst then orders the tables that readTargetSchema
 * found.
 */
#include "TargetSchema.h"

namespace salvage {
namespace {

// Put between SQL expressions, so that each row prints as one text with a tab between its fields.
const char* const tab = " || ASCII_CHAR(9) || ";

// One @C row per column of the user's tables, leaving out system tables, views and external
// tables, in field-position order. Without identity support the fourth field is always -1.
std::string columnsQuery(bool withIdentity) {
    return std::string("SELECT '@C'") + tab + "TRIM(RF.RDB$RELATION_NAME)" + tab +
           "TRIM(RF.RDB$FIELD_NAME)" + tab + "IIF(F.RDB$COMPUTED_BLR IS NULL, 0, 1)" + tab +
           (withIdentity ? "COALESCE(RF.RDB$IDENTITY_TYPE, -1)" : "-1") +
           " FROM RDB$RELATION_FIELDS RF"
           " JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = RF.RDB$RELATION_NAME"
           " JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE"
           " WHERE COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0 AND R.RDB$VIEW_BLR IS NULL"
           " AND R.RDB$EXTERNAL_FILE IS NULL"
           " ORDER BY RF.RDB$RELATION_NAME, RF.RDB$FIELD_POSITION;";
}

// SET HEADING OFF keeps column titles out of the output. @K gives the child and parent table of
// each foreign key, through the unique or primary constraint it refers to. @T gives the active
// user triggers that were not made for CHECK constraints.
std::string schemaQueries(bool withIdentity) {
    return "SET HEADING OFF;\n" + columnsQuery(withIdentity) + "\n" + "SELECT '@K'" + tab +
           "TRIM(C.RDB$RELATION_NAME)" + tab + "TRIM(P.RDB$RELATION_NAME)" +
           " FROM RDB$RELATION_CONSTRAINTS C"
           " JOIN RDB$REF_CONSTRAINTS K ON K.RDB$CONSTRAINT_NAME = C.RDB$CONSTRAINT_NAME"
           " JOIN RDB$RELATION_CONSTRAINTS P ON P.RDB$CONSTRAINT_NAME = K.RDB$CONST_NAME_UQ"
           " WHERE C.RDB$CONSTRAINT_TYPE = 'FOREIGN KEY';\n"
           "SELECT '@T'" +
           tab +
           "TRIM(T.RDB$TRIGGER_NAME) FROM RDB$TRIGGERS T"
           " WHERE COALESCE(T.RDB$SYSTEM_FLAG, 0) = 0 AND COALESCE(T.RDB$TRIGGER_INACTIVE, 0) = 0"
           " AND NOT EXISTS (SELECT 1 FROM RDB$CHECK_CONSTRAINTS CC"
           " WHERE CC.RDB$TRIGGER_NAME = T.RDB$TRIGGER_NAME);\n"
           "SELECT '@E' FROM RDB$DATABASE;\n";
}

} // namespace

std::optional<TargetSchema> readTargetSchema(const FirebirdRun& tools, const std::string& database,
                                             const std::string& scratchScript, std::string* error) {
    // Firebird 2.5 has no identity columns: its RDB$RELATION_FIELDS lacks the column.
    platform::ToolRunResult run = tools.isqlText(database, schemaQueries(true), scratchScript);
    // On 2.5 the first script fails on RDB$IDENTITY_TYPE and leaves no @C or @E rows, so the
    // script without it runs instead.
    if (markedLines(run.output, "@C").empty() || markedLines(run.output, "@E").empty())
        run = tools.isqlText(database, schemaQueries(false), scratchScript);
    if (markedLines(run.output, "@E").empty()) {
        *error = run.output;
        return std::nullopt;
    }
    TargetSchema schema;
    for (const auto& fields : markedLines(run.output, "@C")) {
        if (fields.size() < 4)
            continue;
        TargetTable& table = schema.tables[fields[0]];
        table.name = fields[0];
        TargetColumn column;
        column.name = fields[1];
        column.computed = fields[2] == "1";
        // Identity type 0 is GENERATED ALWAYS. The -1 written for a null or unsupported type never
        // matches.
        column.identityAlways = fields[3] == "0";
        table.columns.push_back(column);
    }
    // Self-references are dropped, and keys whose child table was not read above are ignored.
    for (const auto& fields : markedLines(run.output, "@K"))
        if (fields.size() >= 2 && fields[0] != fields[1] && schema.tables.count(fields[0]))
            schema.tables[fields[0]].parents.insert(fields[1]);
    for (const auto& fields : markedLines(run.output, "@T"))
        if (!fields.empty() && !fields[0].empty())
            schema.activeTriggers.push_back(fields[0]);
    // Versions before 4 have no RDB$TIME_ZONES, and no values that need it.
    const platform::ToolRunResult zones =
        tools.isqlText(database,
                       std::string("SET HEADING OFF;\nSELECT '@Z'") + tab + "RDB$TIME_ZONE_ID" +
                           tab + "TRIM(RDB$TIME_ZONE_NAME) FROM RDB$TIME_ZONES;\n",
                       scratchScript);
    // This run's failure is ignored. Where RDB$TIME_ZONES is missing, no @Z rows come back and
    // timeZones stays empty. Only all-digit ids are taken.
    for (const auto& fields : markedLines(zones.output, "@Z"))
        if (fields.size() >= 2 && !fields[0].empty() &&
            fields[0].find_first_not_of("0123456789") == std::string::npos)
            schema.timeZones[std::uint16_t(std::stoul(fields[0]))] = fields[1];
    return schema;
}

// The EXECUTE BLOCK reads each generator with system flag 0 or 6 through its own EXECUTE
// STATEMENT, with any double quotes in the name doubled. WHEN ANY turns a failed read into an @L
// row with the name, instead of ending the block. SET TERM ^ lets the block hold semicolons.
std::optional<GeneratorValues> readGenerators(const FirebirdRun& tools, const std::string& database,
                                              const std::string& scratchScript,
                                              std::string* error) {
    // Each value on its own: a lost page of generators costs only the ones it held.
    const std::string sql =
        std::string("SET HEADING OFF;\nSET TERM ^;\n"
                    "EXECUTE BLOCK RETURNS (L VARCHAR(200)) AS DECLARE N VARCHAR(63);"
                    " DECLARE V BIGINT; BEGIN FOR SELECT TRIM(RDB$GENERATOR_NAME)"
                    " FROM RDB$GENERATORS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) IN (0, 6) INTO :N DO"
                    " BEGIN BEGIN EXECUTE STATEMENT 'SELECT GEN_ID(\"' || REPLACE(N, '\"', '\"\"')"
                    " || '\", 0) FROM RDB$DATABASE' INTO :V; L = '@G'") +
        tab + "N" + tab + "V; WHEN ANY DO L = '@L'" + tab +
        "N; END SUSPEND; END END^\nSET TERM ;^\nSELECT '@E' FROM RDB$DATABASE;\n";
    const platform::ToolRunResult run = tools.isqlText(database, sql, scratchScript);
    if (markedLines(run.output, "@E").empty() || !statementFailures(run.output).empty()) {
        *error = run.output;
        return std::nullopt;
    }
    GeneratorValues generators;
    for (const auto& fields : markedLines(run.output, "@G"))
        if (fields.size() >= 2)
            generators.push_back({fields[0], std::stoll(fields[1])});
    // Unread generators come after all the read ones, each with no value.
    for (const auto& fields : markedLines(run.output, "@L"))
        if (!fields.empty())
            generators.push_back({fields[0], std::nullopt});
    return generators;
}

// Each pass goes over the tables in name order and places those whose parents are already placed
// or are not tables of the schema. A table can use a parent placed earlier in the same pass. With
// A referring to B, pass one places B and pass two places A. With A and B referring to each other
// and C free, the order is C, then A by the cycle rule, then B.
std::vector<std::string> parentsFirst(const TargetSchema& schema) {
    std::vector<std::string> order;
    std::set<std::string> placed;
    while (order.size() < schema.tables.size()) {
        bool progress = false;
        for (const auto& [name, table] : schema.tables) {
            if (placed.count(name))
                continue;
            bool ready = true;
            for (const std::string& parent : table.parents)
                ready = ready && (placed.count(parent) || !schema.tables.count(parent));
            if (ready) {
                order.push_back(name);
                placed.insert(name);
                progress = true;
            }
        }
        if (!progress) // a cycle: the first left goes now, the retry passes do the rest
            for (const auto& [name, table] : schema.tables)
                if (!placed.count(name)) {
                    order.push_back(name);
                    placed.insert(name);
                    break;
                }
    }
    return order;
}

} // namespace salvage
