/*
 * Builds a batch of isql queries that read catalog facts about the business database's
 * definitions, then parses what isql printed for them into a SchemaState. schemaStatements is
 * meant to be run in list mode, and its SectionOutput is passed to readSchema. readSchema
 * recognises each fact only by its column alias, so it does not depend on the order of the printed
 * records. Indexes and foreign keys are counted only after every record has been read.
 */
#include "SchemaCheck.h"

#include "BusinessTables.h"
#include "IsqlList.h"

#include <algorithm>
#include <map>

namespace corpus {

// Every alias ends in an underscore and is the exact key readSchema looks for, so renaming one
// here without renaming it there loses that fact silently.
std::string schemaStatements() {
    // One statement per fact: a failing one leaves the others' answers.
    return "SELECT TRIM(RDB$INDEX_NAME) AS INDEX_NAME_, COALESCE(RDB$INDEX_INACTIVE, 0) AS "
           "INACTIVE_"
           " FROM RDB$INDICES WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0;\n"
           "SELECT TRIM(RDB$CONSTRAINT_NAME) AS FOREIGN_KEY_, TRIM(RDB$INDEX_NAME) AS FK_INDEX_"
           " FROM RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_TYPE = 'FOREIGN KEY';\n"
           "SELECT COUNT(*) AS TRIGGER_ FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = '" +
           orderNumberTrigger +
           "' AND COALESCE(RDB$TRIGGER_INACTIVE, 0) = 0;\n"
           "SELECT COUNT(*) AS PROCEDURE_ FROM " +
           customerTotalsProcedure + "(1);\n" + "SELECT COUNT(*) AS VIEW_ FROM " +
           orderSummaryView + ";\n" + "SELECT GEN_ID(" + orderNumberGenerator +
           ", 0) AS GENERATOR_ FROM RDB$DATABASE;\n";
}

// Index states and foreign-key-to-index pairs are gathered first and counted afterwards, so a key
// counts no matter where its index's record falls in the output.
SchemaState readSchema(const SectionOutput& output, const Reference& reference) {
    SchemaState state;
    state.error = output.error;
    std::map<std::string, bool> active;
    std::map<std::string, std::string> foreignKeyIndex;
    for (const ListRecord& record : parseListOutput(output.text)) {
        // An index counts as active only when INACTIVE_ was printed and reads exactly "0"; the
        // COALESCE turns a null flag into 0.
        if (record.count("INDEX_NAME_"))
            active[record.at("INDEX_NAME_")] =
                record.count("INACTIVE_") && record.at("INACTIVE_") == "0";
        if (record.count("FOREIGN_KEY_") && record.count("FK_INDEX_"))
            foreignKeyIndex[record.at("FOREIGN_KEY_")] = record.at("FK_INDEX_");
        // COUNT(*) prints "1" only when a trigger of that name exists and is active.
        if (record.count("TRIGGER_"))
            state.trigger = record.at("TRIGGER_") == "1";
        if (record.count("PROCEDURE_"))
            state.procedure = record.at("PROCEDURE_") == "1";
        // Any printed count means the view was read, even a count of 0 for an empty view.
        if (record.count("VIEW_"))
            state.view = true;
        // A value that is not a number becomes 0 here.
        if (record.count("GENERATOR_"))
            state.generator = std::strtoll(record.at("GENERATOR_").c_str(), nullptr, 10);
    }
    for (const std::string& index : businessIndexes())
        state.indexesActive += active.count(index) && active[index];
    // A key counts only when its index name was listed and that index is active, so a key whose
    // index is missing or inactive adds nothing.
    for (const std::string& key : businessForeignKeys()) {
        const auto found = foreignKeyIndex.find(key);
        state.foreignKeysActive +=
            found != foreignKeyIndex.end() && active.count(found->second) && active[found->second];
    }
    state.generatorRight = state.generator == reference.generatorValue;
    return state;
}

} // namespace corpus
