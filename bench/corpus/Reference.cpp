/*
 * Builds the Reference of a sound database, saves it as three text files and loads it back.
 * makeReference first reads the catalog through one isql query list, then opens the database as a
 * PageFile and dumps every business table with its record numbers. It then locates each row's
 * footprint with a RecordLocator built from that relation's pointer pages. It pairs dumps and
 * businessTables() by index, so dumpTables must return one dump per business table in the same
 * order. saveReference writes rows and footprints line for line in the same order, and
 * loadReference depends on that pairing.
 */
#include "Reference.h"

#include "BusinessTables.h"
#include "IsqlList.h"
#include "OdsLayout.h"
#include "PageFile.h"
#include "TableDump.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace corpus {
namespace {

// The names start with a slash because they are appended straight to a folder path.
const char* const rowsFile = "/reference.rows";
const char* const footprintsFile = "/footprints";
const char* const factsFile = "/facts";

// Parses base 10 and reports nothing: text with no leading digits gives 0.
long long number(const std::string& text) {
    return std::strtoll(text.c_str(), nullptr, 10);
}

// Runs three SELECTs in one isql call; which field a record has (NAME, PAGE or GENERATOR) tells
// which query it came from. Ordering by relation, type and sequence pushes the pointer pages in
// sequence order, and RecordLocator indexes them by that order.
bool readCatalog(const FirebirdTools& tools, const std::string& database, Reference& reference,
                 std::string* error) {
    const auto records = queryList(
        tools, database,
        "SELECT TRIM(RDB$RELATION_NAME) AS NAME, RDB$RELATION_ID AS ID FROM RDB$RELATIONS;\n"
        "SELECT RDB$RELATION_ID AS REL, RDB$PAGE_NUMBER AS PAGE, RDB$PAGE_SEQUENCE AS SEQ,"
        " RDB$PAGE_TYPE AS TYPE FROM RDB$PAGES ORDER BY 1, 4, 3;\n"
        "SELECT GEN_ID(" +
            orderNumberGenerator + ", 0) AS GENERATOR FROM RDB$DATABASE;\n",
        error);
    if (!records)
        return false;
    for (const ListRecord& record : *records) {
        if (record.count("NAME"))
            reference.relations[record.at("NAME")] = static_cast<int>(number(record.at("ID")));
        if (record.count("PAGE")) {
            const int relation = static_cast<int>(number(record.at("REL")));
            const auto page = static_cast<std::uint32_t>(number(record.at("PAGE")));
            // Pages of other types are ignored; if a relation had several index root rows, the
            // last one would be kept.
            if (number(record.at("TYPE")) == ods::pointerPage)
                reference.pointerPages[relation].push_back(page);
            else if (number(record.at("TYPE")) == ods::indexRootPage)
                reference.indexRoots[relation] = page;
        }
        if (record.count("GENERATOR"))
            reference.generatorValue = number(record.at("GENERATOR"));
    }
    return true;
}

// Locates every dumped row. The relation in its RDB$DB_KEY must be the table's, its record must be
// found, and so must each non-empty blob id. Any failure resets the footprint and fails the whole
// table.
bool locateRows(const PageFile& file, const Reference& reference, const TableDump& dump,
                ReferenceTable& table, std::string* error) {
    const auto pointers = reference.pointerPages.find(table.relation);
    if (pointers == reference.pointerPages.end()) {
        *error = table.name + ": no pointer pages in RDB$PAGES";
        return false;
    }
    const RecordLocator locator(file, table.relation, pointers->second);
    for (const DumpedRow& dumped : dump.rows) {
        ReferenceRow row{dumped.key, dumped.line, {}};
        std::optional<Footprint> footprint;
        if (dumped.relation != table.relation)
            *error = "RDB$DB_KEY of relation " + std::to_string(dumped.relation);
        else
            footprint = locator.record(dumped.recordNumber, error);
        for (const std::string& blobId : dumped.blobIds) {
            // Once the footprint is gone, later blob ids are skipped, so *error keeps the first
            // failure.
            if (!footprint || blobId.empty())
                continue;
            const std::optional<std::uint64_t> blobRecord =
                recordNumberOfBlobId(blobId, table.relation);
            std::optional<Footprint> blob;
            if (!blobRecord)
                *error = "blob id " + blobId + " is not one of the table's";
            else
                blob = locator.blob(*blobRecord, error);
            if (!blob)
                footprint.reset();
            else
                footprint->insert(footprint->end(), blob->begin(), blob->end());
        }
        if (!footprint) {
            *error = table.name + " ID " + dumped.key + ": " + *error;
            return false;
        }
        row.footprint = std::move(*footprint);
        table.rows.push_back(std::move(row));
    }
    // Keys compare by numeric value, so "9" comes before "10"; keys with no leading digits sort as
    // 0.
    std::sort(
        table.rows.begin(), table.rows.end(),
        [](const ReferenceRow& a, const ReferenceRow& b) { return number(a.key) < number(b.key); });
    return true;
}

// Ranges are written as page:offset:length, separated by spaces; for example, {3,100,40} and
// {3,16,4} give "3:100:40 3:16:4".
std::string footprintText(const Footprint& footprint) {
    std::string text;
    for (const PageRange& range : footprint)
        text += (text.empty() ? "" : " ") + std::to_string(range.page) + ':' +
                std::to_string(range.offset) + ':' + std::to_string(range.length);
    return text;
}

// Items that do not parse as three numbers are skipped without any error.
Footprint footprintOfText(const std::string& text) {
    Footprint footprint;
    std::istringstream in(text);
    std::string item;
    while (in >> item) {
        PageRange range;
        if (std::sscanf(item.c_str(), "%u:%u:%u", &range.page, &range.offset, &range.length) == 3)
            footprint.push_back(range);
    }
    return footprint;
}

// Always returns at least one field; "a\tb\t" gives "a", "b" and "".
std::vector<std::string> splitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        fields.push_back(line.substr(start, tab - start));
    fields.push_back(line.substr(start));
    return fields;
}

} // namespace

std::size_t Reference::rowCount() const {
    std::size_t count = 0;
    for (const ReferenceTable& t : tables)
        count += t.rows.size();
    return count;
}

const ReferenceTable* Reference::table(const std::string& name) const {
    for (const ReferenceTable& t : tables) {
        if (t.name == name)
            return &t;
    }
    return nullptr;
}

// The catalog comes first, because locateRows needs its relation ids and pointer pages. The page
// file is next, and the dumps last.
std::optional<Reference> makeReference(const FirebirdTools& tools, const std::string& database,
                                       std::string* error) {
    Reference reference;
    if (!readCatalog(tools, database, reference, error))
        return std::nullopt;
    const std::optional<PageFile> file = PageFile::read(database, error);
    if (!file)
        return std::nullopt;
    reference.pageSize = static_cast<int>(file->pageSize());
    const std::vector<TableDump> dumps = dumpTables(tools, database, RecordNumbers::Read);
    for (std::size_t i = 0; i < dumps.size(); ++i) {
        // Dumps and table shapes are matched by position.
        const Table& shape = businessTables()[i];
        ReferenceTable table{shape.name, 0, {}};
        const auto relation = reference.relations.find(shape.name);
        if (relation == reference.relations.end()) {
            *error = "no table " + shape.name;
            return std::nullopt;
        }
        table.relation = relation->second;
        if (!dumps[i].complete) {
            *error = shape.name + ": " + dumps[i].error;
            return std::nullopt;
        }
        if (!locateRows(*file, reference, dumps[i], table, error))
            return std::nullopt;
        reference.tables.push_back(std::move(table));
    }
    return reference;
}

// Stream failures, including a file that could not be opened, surface only at the final flush
// checks.
bool saveReference(const Reference& reference, const std::string& folder, std::string* error) {
    std::ofstream rows(folder + rowsFile, std::ios::binary);
    std::ofstream footprints(folder + footprintsFile, std::ios::binary);
    std::ofstream facts(folder + factsFile, std::ios::binary);
    for (const ReferenceTable& table : reference.tables) {
        for (const ReferenceRow& row : table.rows) {
            rows << table.name << '\t' << row.key << '\t' << row.line << '\n';
            footprints << table.name << '\t' << row.key << '\t' << footprintText(row.footprint)
                       << '\n';
        }
    }
    facts << "page_size " << reference.pageSize << '\n'
          << "generator " << reference.generatorValue << '\n';
    // The maps iterate in key order, so the facts come out sorted by relation name and by relation
    // id.
    for (const auto& [name, id] : reference.relations)
        facts << "relation " << name << ' ' << id << '\n';
    for (const auto& [relation, pages] : reference.pointerPages) {
        facts << "pointer_pages " << relation;
        for (const std::uint32_t page : pages)
            facts << ' ' << page;
        facts << '\n';
    }
    for (const auto& [relation, page] : reference.indexRoots)
        facts << "index_root " << relation << ' ' << page << '\n';
    if (!rows.flush() || !footprints.flush() || !facts.flush()) {
        *error = "cannot write the reference into " + folder;
        return false;
    }
    return true;
}

// All three files must open. Fact lines with an unknown first word are skipped.
std::optional<Reference> loadReference(const std::string& folder, std::string* error) {
    std::ifstream rows(folder + rowsFile, std::ios::binary);
    std::ifstream footprints(folder + footprintsFile, std::ios::binary);
    std::ifstream facts(folder + factsFile, std::ios::binary);
    if (!rows || !footprints || !facts) {
        *error = "no reference in " + folder;
        return std::nullopt;
    }
    Reference reference;
    std::string line;
    while (std::getline(facts, line)) {
        std::istringstream in(line);
        std::string what;
        in >> what;
        if (what == "page_size") {
            in >> reference.pageSize;
        } else if (what == "generator") {
            in >> reference.generatorValue;
        } else if (what == "relation") {
            std::string name;
            int id = 0;
            in >> name >> id;
            reference.relations[name] = id;
        } else if (what == "pointer_pages") {
            int relation = 0;
            in >> relation;
            std::uint32_t page = 0;
            while (in >> page)
                reference.pointerPages[relation].push_back(page);
        } else if (what == "index_root") {
            int relation = 0;
            std::uint32_t page = 0;
            in >> relation >> page;
            reference.indexRoots[relation] = page;
        }
    }
    // operator[] inserts 0 for a business table that has no relation line in the facts.
    for (const Table& shape : businessTables())
        reference.tables.push_back({shape.name, reference.relations[shape.name], {}});
    std::string footprintLine;
    // Reading stops when either file ends, so any extra lines in the longer file are dropped.
    while (std::getline(rows, line) && std::getline(footprints, footprintLine)) {
        const std::vector<std::string> fields = splitTabs(line);
        const std::vector<std::string> where = splitTabs(footprintLine);
        // Both lines must have three fields and must name the same table and key, or the files are
        // out of step.
        if (fields.size() != 3 || where.size() != 3 || fields[0] != where[0] ||
            fields[1] != where[1]) {
            *error = "the reference in " + folder + " is damaged near " + line.substr(0, 40);
            return std::nullopt;
        }
        auto table = std::find_if(reference.tables.begin(), reference.tables.end(),
                                  [&](const ReferenceTable& t) { return t.name == fields[0]; });
        if (table == reference.tables.end()) {
            *error = "unknown table " + fields[0] + " in " + folder;
            return std::nullopt;
        }
        table->rows.push_back({fields[1], fields[2], footprintOfText(where[2])});
    }
    return reference;
}

} // namespace corpus
