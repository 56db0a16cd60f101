#include "TableDump.h"

#include <cstdlib>
#include <sstream>

namespace corpus {
namespace {

// isql writes every field it prints with a write of its own (and a binary string byte by byte):
// so a row is read as one string, in table mode, where a line is one write. A table with a
// blob is read in list mode, each column as its name padded to 32 characters, then the value:
// table mode would pad every line to the blob text's 32000 characters.
constexpr std::size_t listValueColumn = 32;
const std::string rowField = "ROW_";
const std::string endOfValue = "|.";

std::string blobIdField(const Column& column) {
    return column.name + "_ID_";
}

std::string blobTextField(const Column& column) {
    return column.name + "_TEXT_";
}

std::string dbKeyByte(int n) {
    return "ASCII_VAL(SUBSTRING(RDB$DB_KEY FROM " + std::to_string(n) + " FOR 1))";
}

// "relation:record#" from RDB$DB_KEY: the relation in its first two bytes, the record number
// plus one in the last four and the fourth (ExprNodes.cpp, RecordKeyNode).
std::string dbKeyPrefix() {
    return "(" + dbKeyByte(1) + " + 256 * " + dbKeyByte(2) + ") || ':' || (" + dbKeyByte(5) +
           " + 256 * " + dbKeyByte(6) + " + 65536 * " + dbKeyByte(7) +
           " + CAST(16777216 AS BIGINT) * " + dbKeyByte(8) + " + CAST(4294967296 AS BIGINT) * " +
           dbKeyByte(4) + " - 1) || '#'";
}

// Strings and blobs as length:bytes, so that no value's bytes can pass for a separator.
std::string valueExpression(const Column& column) {
    switch (column.kind) {
    case ColumnKind::Plain: // the longest, a timestamp, has 24 characters
        return "COALESCE(CAST(" + column.name + " AS VARCHAR(24)), '<null>')";
    case ColumnKind::Text:
    case ColumnKind::FixedText:
        return "COALESCE(OCTET_LENGTH(" + column.name + ") || ':' || " + column.name +
               ", '<null>')";
    case ColumnKind::Blob: {
        // SUBSTRING makes a temporary blob, written to the database page by page: only for a
        // blob too long to be cast whole.
        const std::string bytes = std::to_string(dumpedBlobBytes);
        const std::string text = "VARCHAR(" + bytes + ")";
        return "COALESCE(OCTET_LENGTH(" + column.name + ") || ':' || CASE WHEN OCTET_LENGTH(" +
               column.name + ") <= " + bytes + " THEN CAST(" + column.name + " AS " + text +
               ") ELSE CAST(SUBSTRING(" + column.name + " FROM 1 FOR " + bytes + ") AS " + text +
               ") END, '<null>')";
    }
    }
    return column.name;
}

bool hasBlob(const Table& table) {
    for (const Column& column : table.columns) {
        if (column.kind == ColumnKind::Blob)
            return true;
    }
    return false;
}

bool isField(const std::string& line, const std::string& name) {
    return line.size() >= listValueColumn && line.compare(0, name.size(), name) == 0 &&
           line.find_first_not_of(' ', name.size()) >= listValueColumn;
}

// The value from `start` on, without the padding isql puts after it and the mark that ends it;
// false when the line holds no whole value.
bool valueOf(const std::string& line, std::size_t start, std::string* value) {
    std::size_t end = line.size();
    while (end > start && (line[end - 1] == ' ' || line[end - 1] == '\r'))
        --end;
    if (end < start + endOfValue.size() ||
        line.compare(end - endOfValue.size(), endOfValue.size(), endOfValue) != 0)
        return false;
    *value = line.substr(start, end - endOfValue.size() - start);
    return true;
}

bool readRowValue(const std::string& value, RecordNumbers recordNumbers, DumpedRow& row) {
    std::size_t start = 0;
    if (recordNumbers == RecordNumbers::Read) {
        const std::size_t colon = value.find(':');
        const std::size_t hash = value.find('#');
        if (colon == std::string::npos || hash == std::string::npos || colon > hash)
            return false;
        row.relation = std::atoi(value.substr(0, colon).c_str());
        row.recordNumber = std::strtoull(value.c_str() + colon + 1, nullptr, 10);
        start = hash + 1;
    }
    row.line = value.substr(start);
    row.key = row.line.substr(0, row.line.find('|'));
    return true;
}

} // namespace

std::string dumpStatement(const Table& table, RecordNumbers recordNumbers) {
    std::string row;
    std::string blobs;
    for (const Column& column : table.columns) {
        if (column.kind == ColumnKind::Blob) {
            blobs += ", " + column.name + " AS " + blobIdField(column) + ", " +
                     valueExpression(column) + " || '" + endOfValue + "' AS " +
                     blobTextField(column);
            continue;
        }
        row += (row.empty() ? "" : " || '|' || ") + valueExpression(column);
    }
    const std::string prefix = recordNumbers == RecordNumbers::Read ? dbKeyPrefix() + " || " : "";
    const std::string mode =
        hasBlob(table) ? "SET LIST ON;\n" : "SET LIST OFF;\nSET HEADING OFF;\n";
    return mode + "SELECT " + prefix + row + " || '" + endOfValue + "' AS " + rowField + blobs +
           " FROM " + table.name + ";\n";
}

TableDump parseDump(const Table& table, RecordNumbers recordNumbers, const std::string& output) {
    std::vector<std::string> fields{rowField};
    for (const Column& column : table.columns) {
        if (column.kind == ColumnKind::Blob) {
            fields.push_back(blobIdField(column));
            fields.push_back(blobTextField(column));
        }
    }
    TableDump dump;
    std::istringstream in(output);
    std::string line;
    if (!hasBlob(table)) {
        // One row a line; lines that end in no mark (headings, a row with a line break) are
        // passed over.
        while (std::getline(in, line)) {
            DumpedRow row;
            std::string value;
            if (valueOf(line, 0, &value) && readRowValue(value, recordNumbers, row))
                dump.rows.push_back(std::move(row));
        }
        return dump;
    }
    std::size_t next = 0;
    DumpedRow row;
    bool whole = true;
    // Lines that are not the next field (blank lines, isql's notes about blobs) are passed over;
    // a row whose values cannot be read (a restored row with a line break in it) is dropped.
    while (std::getline(in, line)) {
        if (!isField(line, fields[next])) {
            if (next > 0 && isField(line, rowField)) {
                row = DumpedRow();
                whole = true;
                next = 0;
            } else {
                continue;
            }
        }
        std::string value;
        if (next == 0) {
            whole =
                valueOf(line, listValueColumn, &value) && readRowValue(value, recordNumbers, row);
        } else if (next % 2 == 1) {
            value = line.substr(listValueColumn);
            while (!value.empty() && value.back() == ' ')
                value.pop_back();
            row.blobIds.push_back(value == "<null>" ? std::string() : value);
        } else {
            whole = valueOf(line, listValueColumn, &value) && whole;
            row.line += '|' + value;
        }
        if (++next < fields.size())
            continue;
        if (whole)
            dump.rows.push_back(std::move(row));
        row = DumpedRow();
        next = 0;
    }
    return dump;
}

TableDump dumpOfSection(const Table& table, RecordNumbers recordNumbers,
                        const SectionOutput& section) {
    TableDump dump = parseDump(table, recordNumbers, section.text);
    dump.complete = section.complete;
    dump.error = section.error;
    return dump;
}

std::vector<TableDump> dumpTables(const FirebirdTools& tools, const std::string& database,
                                  RecordNumbers recordNumbers) {
    std::vector<std::string> statements;
    for (const Table& table : businessTables())
        statements.push_back(dumpStatement(table, recordNumbers));
    const std::vector<SectionOutput> sections = runSections(tools, database, statements);
    std::vector<TableDump> dumps;
    for (std::size_t i = 0; i < sections.size(); ++i)
        dumps.push_back(dumpOfSection(businessTables()[i], recordNumbers, sections[i]));
    return dumps;
}

} // namespace corpus
