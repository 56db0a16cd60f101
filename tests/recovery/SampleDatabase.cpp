/*
 * Builds the sample database with the version's own isql and records what the page reader must
 * read back. makeSampleDatabase first runs one script made of the create statement, schema() and
 * load(). A second isql run then uses SELECTs built by selectRows and column to print each row as
 * '|'-separated text tagged ROW|, and each user relation's id tagged REL|. Those lines are parsed
 * into rows and relationIds, after which the committed file is copied and deadTransaction() is run
 * on the copy. Columns depend on the ODS major version, so schema(), load() and the Column tables
 * must agree; any failing step sets error and returns early.
 */
#include "SampleDatabase.h"

#include "Files.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace recovery_test {
namespace {

// Row counts of the three tables. blobRows also divides largeBlobBytes into the per-row step of
// the large blobs.
constexpr int typeRows = 1500;
constexpr int longRows = 40;
constexpr int blobRows = 12;

// 62 characters in a step coprime to 62: no runs, so compression cannot shrink it.
std::string pattern() {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string text;
    // 37 is coprime to 62, so the first 62 characters hold each alphabet character once and the
    // next 62 repeat them.
    for (int i = 0; i < 124; ++i)
        text += alphabet[(i * 37) % 62];
    return text;
}

// Repeats the pattern and cuts it to `length`: padded(130) is the 124-character pattern plus its
// first 6 characters. This is the text LPAD('', n, pattern) builds in the script, which is what
// largeBlobText relies on.
std::string padded(int length) {
    const std::string p = pattern();
    std::string text;
    while (int(text.size()) < length)
        text += p;
    text.resize(std::size_t(length));
    return text;
}

bool modern(const FirebirdTools& tools) {
    return tools.odsMajor() >= 13;
}

std::string schema(const FirebirdTools& tools) {
    std::string sql =
        "CREATE TABLE ALL_TYPES (ID INTEGER NOT NULL, S SMALLINT, BI BIGINT, N1 NUMERIC(4,1),"
        " N2 NUMERIC(9,2), N4 NUMERIC(18,4), F FLOAT, DP DOUBLE PRECISION, D DATE, T TIME,"
        " TS TIMESTAMP, C CHAR(10), V VARCHAR(60), SB BLOB SUB_TYPE TEXT";
    // Only ODS 12 and later get BOOLEAN. load() and allTypes apply the same test, as they do for
    // the ODS 13 columns.
    if (tools.odsMajor() >= 12)
        sql += ", BO BOOLEAN";
    if (modern(tools))
        sql += ", I128 INT128, N30 NUMERIC(30,3), TTZ TIME WITH TIME ZONE,"
               " TSTZ TIMESTAMP WITH TIME ZONE";
    sql += ");\n"
           "CREATE TABLE LONG_ROWS (ID INTEGER NOT NULL, PAD VARCHAR(24000), TAIL INTEGER);\n"
           "CREATE TABLE BLOBS (ID INTEGER NOT NULL, SMALL_TEXT BLOB SUB_TYPE TEXT,"
           " LARGE_TEXT BLOB SUB_TYPE TEXT, RAW BLOB SUB_TYPE BINARY);\n"
           "COMMIT;\n";
    return sql;
}

std::string load(const FirebirdTools& tools, int largeBlobBytes) {
    std::ostringstream sql;
    sql << "SET TERM ^;\n"
        << "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= " << typeRows
        << ") DO BEGIN INSERT INTO ALL_TYPES (ID, S, BI, N1, N2, N4, F, DP, D, T, TS, C, V, SB"
        << (tools.odsMajor() >= 12 ? ", BO" : "") << (modern(tools) ? ", I128, N30, TTZ, TSTZ" : "")
        << ") VALUES (:I,"
        << " IIF(MOD(:I, 7) = 0, NULL, MOD(:I, 3000) - 1500),"
        << " IIF(MOD(:I, 7) = 1, NULL, CAST(:I AS BIGINT) * 1000000007 - 5000000000000),"
        << " MOD(:I, 999) / 10.0 - 50,"
        << " IIF(MOD(:I, 7) = 2, NULL, :I * 1.25 - 900),"
        << " CAST(:I AS BIGINT) * 12345678 / 10000.0 - 1234.5678,"
        << " IIF(MOD(:I, 7) = 3, NULL, (:I - 700) / 4.0),"
        << " (:I - 800) / 64.0 + 1000000,"
        << " IIF(MOD(:I, 7) = 4, NULL, DATEADD(:I * 37 - 20000 DAY TO DATE '2000-02-29')),"
        << " DATEADD(:I * 7919 SECOND TO TIME '00:00:00'),"
        << " DATEADD(:I * 611953 SECOND TO TIMESTAMP '1999-12-31 23:59:59'),"
        << " IIF(MOD(:I, 7) = 5, NULL, 'c' || :I),"
        << " IIF(MOD(:I, 7) = 6, NULL, 'text ' || :I || ' ' || LPAD('', MOD(:I, 40), 'x')),"
        << " IIF(MOD(:I, 5) = 0, NULL, 'small blob ' || :I)";
    if (tools.odsMajor() >= 12)
        sql << ", IIF(MOD(:I, 3) = 0, NULL, MOD(:I, 2) = 0)";
    if (modern(tools))
        sql << ", CAST(:I AS INT128) * 1000000000000000000 - 7,"
            << " CAST(:I AS NUMERIC(30,3)) * 123456789012345678.123 / 1000,"
            << " TIME '10:00:00.5 Europe/Lisbon',"
            << " DATEADD(:I HOUR TO TIMESTAMP '2021-03-28 00:30:00 Europe/Berlin')";
    // PAD lengths run from 3500 (I = 1) to 23000 (I = 40), under the 24000 limit even with the
    // 'more' the update appends.
    sql << "); I = I + 1; END END^\n"
        << "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= " << longRows
        << ") DO BEGIN INSERT INTO LONG_ROWS VALUES (:I, LPAD('', 500 * :I + 3000, '" << pattern()
        << "'), :I * 3); I = I + 1; END END^\n";
    // Large blobs of up to `largeBlobBytes`: at 4 KB pages the largest needs pointer pages.
    sql << "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= " << blobRows
        << ") DO BEGIN INSERT INTO BLOBS VALUES (:I, 'blob ' || :I, LPAD(CAST('' AS BLOB"
        << " SUB_TYPE TEXT), " << largeBlobBytes / blobRows << " * :I, '" << pattern()
        << "'), IIF(MOD(:I, 4) = 0, NULL, CAST(LPAD('', :I * 100, 'z') AS BLOB SUB_TYPE"
        << " BINARY))); I = I + 1; END END^\n"
        << "SET TERM ;^\nCOMMIT;\n"
        // Updated rows: newer versions, some longer than before; deleted rows.
        << "UPDATE ALL_TYPES SET V = 'updated ' || ID, N2 = -N2 WHERE MOD(ID, 10) = 3;\n"
        << "UPDATE LONG_ROWS SET PAD = PAD || 'more', TAIL = -TAIL WHERE MOD(ID, 4) = 1;\n"
        << "DELETE FROM ALL_TYPES WHERE MOD(ID, 11) = 0;\n"
        << "DELETE FROM BLOBS WHERE ID = 2;\n"
        << "COMMIT;\n";
    return sql.str();
}

// Touches rows the sample also checks: updates of ALL_TYPES rows with ID 7 mod 10 and of LONG_ROWS
// below ID 5, deletes of IDs divisible by 13, and a new row with ID -1.
std::string deadTransaction() {
    return "SET TRANSACTION NO AUTO UNDO;\n"
           "UPDATE ALL_TYPES SET V = 'never committed', S = -1 WHERE MOD(ID, 10) = 7;\n"
           "UPDATE LONG_ROWS SET TAIL = 0 WHERE ID < 5;\n"
           "DELETE FROM ALL_TYPES WHERE MOD(ID, 13) = 0;\n"
           "INSERT INTO ALL_TYPES (ID, V) VALUES (-1, 'never committed');\n"
           "ROLLBACK;\n";
}

// Each column as text: numbers as CAST writes them, NULL as <null>, blobs as their length
// and first and last 60 characters.
std::string column(const std::string& name, const std::string& type) {
    // The last part starts 59 bytes before the end, which gives the last 60 bytes, or starts at
    // byte 1 when the blob is 60 bytes or fewer. This is the same split blobSummary makes, and
    // COALESCE turns NULL into <null>.
    if (type == "blob")
        return "COALESCE(OCTET_LENGTH(" + name + ") || ':' || CAST(SUBSTRING(" + name +
               " FROM 1 FOR 60) AS VARCHAR(60)) || ':' || CAST(SUBSTRING(" + name +
               " FROM IIF(OCTET_LENGTH(" + name + ") > 60, OCTET_LENGTH(" + name +
               ") - 59, 1)) AS VARCHAR(60)), '<null>')";
    // Non-blob values become text through CAST, and COALESCE turns NULL into <null>.
    return "COALESCE(CAST(" + name + " AS VARCHAR(32000)), '<null>')";
}

// sinceOds is the lowest ODS major that has the column; type is "blob", "utc" or empty.
struct Column {
    const char* name;
    const char* type;
    int sinceOds;
};

const Column allTypes[] = {
    {"ID", "", 11},   {"S", "", 11},   {"BI", "", 11},     {"N1", "", 11},      {"N2", "", 11},
    {"N4", "", 11},   {"F", "", 11},   {"DP", "", 11},     {"D", "", 11},       {"T", "", 11},
    {"TS", "", 11},   {"C", "", 11},   {"V", "", 11},      {"SB", "blob", 11},  {"BO", "", 12},
    {"I128", "", 13}, {"N30", "", 13}, {"TTZ", "utc", 13}, {"TSTZ", "utc", 13},
};
const Column longRowsColumns[] = {{"ID", "", 11}, {"PAD", "", 11}, {"TAIL", "", 11}};
const Column blobsColumns[] = {
    {"ID", "", 11}, {"SMALL_TEXT", "blob", 11}, {"LARGE_TEXT", "blob", 11}, {"RAW", "blob", 11}};

// One SELECT printing 'ROW|table', then '|' and the text of each column present at this ODS,
// ordered by ID. "utc" columns are converted AT TIME ZONE 'UTC' and then written like plain
// values.
template <std::size_t N>
std::string selectRows(const char* table, const Column (&columns)[N], int ods) {
    std::string sql = "SELECT 'ROW|" + std::string(table) + "'";
    for (const Column& c : columns) {
        if (c.sinceOds > ods)
            continue;
        const std::string name = std::string(c.type) == "utc"
                                     ? "(" + std::string(c.name) + " AT TIME ZONE 'UTC')"
                                     : std::string(c.name);
        sql += " || '|' || " + column(name, c.type == std::string("utc") ? "" : c.type);
    }
    return sql + " FROM " + table + " ORDER BY ID;\n";
}

// Splits on every separator and keeps empty fields: n separators give n + 1 fields, and empty text
// gives one empty field.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> fields;
    std::string field;
    for (const char c : text) {
        if (c == separator) {
            fields.push_back(field);
            field.clear();
        } else {
            field += c;
        }
    }
    fields.push_back(field);
    return fields;
}

bool copyFile(const std::string& from, const std::string& to) {
    const std::string bytes = testsupport::readFile(from);
    // An empty read counts as failure, so writeFile is never called for it.
    return !bytes.empty() && testsupport::writeFile(to, bytes);
}

} // namespace

// The three tables load() fills, in the order they are created.
std::vector<std::string> sampleTables() {
    return {"ALL_TYPES", "LONG_ROWS", "BLOBS"};
}

// Same length rule as the BLOBS insert: largeBlobBytes / blobRows characters per unit of ID,
// filled with the pattern.
std::string largeBlobText(int id, int largeBlobBytes) {
    return padded(largeBlobBytes / blobRows * id);
}

SampleDatabase makeSampleDatabase(const FirebirdTools& tools, const std::string& folder,
                                  int pageSize, int largeBlobBytes) {
    SampleDatabase db;
    db.committedPath = folder + "/committed.fdb";
    db.withDeadTransactionPath = folder + "/with-dead-transaction.fdb";
    // One isql run creates the database, its tables and all committed rows.
    const ToolRun made = tools.isql(tools.createDatabase(db.committedPath, pageSize) +
                                    schema(tools) + load(tools, largeBlobBytes));
    if (!made.ok()) {
        db.error = "making the database: " + made.output;
        return db;
    }
    const int ods = tools.odsMajor();
    const ToolRun selected = tools.isql(
        "SET LIST ON;\n" + selectRows("ALL_TYPES", allTypes, ods) +
            selectRows("LONG_ROWS", longRowsColumns, ods) + selectRows("BLOBS", blobsColumns, ods) +
            "SELECT 'REL|' || TRIM(RDB$RELATION_NAME) || '|' || RDB$RELATION_ID FROM "
            "RDB$RELATIONS WHERE RDB$RELATION_ID >= 128;\n",
        db.committedPath);
    if (!selected.ok()) {
        db.error = "selecting the rows: " + selected.output;
        return db;
    }
    std::istringstream lines(selected.output);
    // Markers are searched anywhere in the line, so whatever isql prints before the value is
    // skipped. fields[0] is the marker, fields[1] the table, and the rest are the row's columns in
    // order.
    for (std::string line; std::getline(lines, line);) {
        const std::size_t row = line.find("ROW|");
        const std::size_t rel = line.find("REL|");
        if (row != std::string::npos) {
            std::vector<std::string> fields = split(line.substr(row), '|');
            const std::string table = fields[1];
            db.rows[table].push_back(ExpectedRow(fields.begin() + 2, fields.end()));
        } else if (rel != std::string::npos) {
            const std::vector<std::string> fields = split(line.substr(rel), '|');
            // Only REL lines with exactly three fields are kept. The query kept only relation ids
            // of 128 and up.
            if (fields.size() == 3)
                db.relationIds[fields[1]] = std::stoi(fields[2]);
        }
    }
    if (!copyFile(db.committedPath, db.withDeadTransactionPath)) {
        db.error = "copying the database";
        return db;
    }
    // Rows and relation ids gathered above stay filled even when this step fails; only error
    // tells.
    const ToolRun dead = tools.isql(deadTransaction(), db.withDeadTransactionPath);
    if (!dead.ok())
        db.error = "the transaction rolled back without undo: " + dead.output;
    return db;
}

} // namespace recovery_test
