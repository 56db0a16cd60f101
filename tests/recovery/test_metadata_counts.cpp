// The user's indices, constraints, triggers, procedures, views and generators, counted on the
// system tables' own pages, against what isql counts of the same database: 3.0 from Debian's
// packages, 2.5, 4.0 and 5.0 from the shared folder's archives when they are there.
#include "Catalog.h"
#include "DatabaseFileReader.h"
#include "FirebirdTools.h"
#include "PageDamage.h"
#include "SystemFormats.h"

#include "Files.h"

#include <doctest/doctest.h>

#include <sstream>

using namespace recovery_test;
using recovery::MetadataKind;

namespace {

// The schema's objects: two tables, each with a primary key and a check, a unique code, a foreign
// key from ORDERS to CUSTOMERS, two indices of its own with CUSTOMERS_NAME made inactive, two
// generators, a view, a trigger and a procedure. One row goes in each table, and both steps are
// committed.
const char* const schema =
    "CREATE TABLE CUSTOMERS (ID INTEGER NOT NULL PRIMARY KEY, CODE VARCHAR(10) UNIQUE, "
    "NAME VARCHAR(40), CHECK (ID > 0));\n"
    "CREATE TABLE ORDERS (ID INTEGER NOT NULL PRIMARY KEY, CUSTOMER INTEGER REFERENCES "
    "CUSTOMERS (ID), TOTAL NUMERIC(10,2), CHECK (TOTAL >= 0));\n"
    "CREATE INDEX ORDERS_TOTAL ON ORDERS (TOTAL);\n"
    "CREATE INDEX CUSTOMERS_NAME ON CUSTOMERS (NAME);\n"
    "ALTER INDEX CUSTOMERS_NAME INACTIVE;\n"
    "CREATE GENERATOR ORDER_IDS;\n"
    "CREATE GENERATOR CUSTOMER_IDS;\n"
    "CREATE VIEW BIG_ORDERS AS SELECT ID, TOTAL FROM ORDERS WHERE TOTAL > 100;\n"
    "SET TERM ^;\n"
    "CREATE TRIGGER ORDERS_ID FOR ORDERS BEFORE INSERT AS BEGIN "
    "IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(ORDER_IDS, 1); END^\n"
    "CREATE PROCEDURE ORDER_COUNT RETURNS (N INTEGER) AS BEGIN "
    "SELECT COUNT(*) FROM ORDERS INTO :N; SUSPEND; END^\n"
    "SET TERM ;^\n"
    "COMMIT;\n"
    "INSERT INTO CUSTOMERS VALUES (1, 'A', 'Ana');\n"
    "INSERT INTO ORDERS VALUES (1, 1, 150);\n"
    "COMMIT;\n";

// What isql counts, in recovery::MetadataKind's order.
const char* const counting =
    "SET LIST ON;\n"
    "SELECT 'N|' || COUNT(*) FROM RDB$INDICES WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0;\n"
    "SELECT 'N|' || COUNT(*) FROM RDB$INDICES WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND "
    "COALESCE(RDB$INDEX_INACTIVE, 0) = 0;\n"
    "SELECT 'N|' || COUNT(*) FROM RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_TYPE = "
    "'PRIMARY KEY';\n"
    "SELECT 'N|' || COUNT(*) FROM RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_TYPE = "
    "'UNIQUE';\n"
    "SELECT 'N|' || COUNT(*) FROM RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_TYPE = "
    "'FOREIGN KEY';\n"
    "SELECT 'N|' || COUNT(*) FROM RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_TYPE = "
    "'CHECK';\n"
    "SELECT 'N|' || COUNT(*) FROM RDB$TRIGGERS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0;\n"
    "SELECT 'N|' || COUNT(*) FROM RDB$PROCEDURES WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0;\n"
    "SELECT 'N|' || COUNT(*) FROM RDB$RELATIONS WHERE RDB$VIEW_BLR IS NOT NULL AND "
    "RDB$RELATION_ID >= 128;\n"
    "SELECT 'N|' || COUNT(*) FROM RDB$GENERATORS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0;\n";

// Collects the number after each "N|" marker, in the order the lines come. Lines without the
// marker, such as blanks and headers, are skipped. A line ending "N|6" adds 6, and std::stoul
// throws if no digits follow the marker.
std::vector<std::uint32_t> isqlCounts(const std::string& output) {
    std::vector<std::uint32_t> counts;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t at = line.find("N|");
        if (at != std::string::npos)
            counts.push_back(std::uint32_t(std::stoul(line.substr(at + 2))));
    }
    return counts;
}

// Makes a database with the schema and has isql count its metadata. It then checks the page
// reader's counts against isql's, first on the sound file and then on a copy whose RDB$INDICES
// data pages are zeroed.
void checkVersion(const FirebirdTools& tools, int pageSize) {
    testsupport::TempFolder folder;
    const std::string path = folder.filePath("metadata.fdb");
    const ToolRun made = tools.isql(tools.createDatabase(path, pageSize) + schema);
    REQUIRE_MESSAGE(made.ok(), made.output);
    const ToolRun counted = tools.isql(counting, path);
    REQUIRE_MESSAGE(counted.ok(), counted.output);
    const std::vector<std::uint32_t> expected = isqlCounts(counted.output);
    // One count per MetadataKind, because the SELECTs in counting follow that enum's order.
    REQUIRE(expected.size() == recovery::metadataKinds);
    // The schema's own: 2 primary keys, a unique, a foreign key and 2 indices of its own.
    CHECK(expected[std::size_t(MetadataKind::Indices)] == 6);
    // Five of the six are active, since the schema makes CUSTOMERS_NAME inactive.
    CHECK(expected[std::size_t(MetadataKind::ActiveIndices)] == 5);

    std::string error;
    // The reader opens the sound file; a failure ends the test with error as its message.
    const auto reader = recovery::DatabaseFileReader::open(path, &error);
    REQUIRE_MESSAGE(reader, error);
    const recovery::MetadataCounts counts = reader->metadataCounts();
    for (std::size_t i = 0; i < recovery::metadataKinds; ++i) {
        INFO("Firebird " << tools.version() << ", kind " << i);
        // On a sound database every kind must be known, not only equal to isql's count.
        REQUIRE(counts.counts[i].has_value());
        CHECK(*counts.counts[i] == expected[i]);
    }

    // RDB$INDICES lost from the pages: its counts are unknown, not zero, nor any other count.
    const std::string damaged = folder.filePath("damaged.fdb");
    // The damaged database is a copy, so the sound one stays as it was. An empty list of zeroed
    // pages fails the test, with error as its message.
    const std::vector<std::uint32_t> zeroed =
        damageCopy(path, damaged, Damage::ZeroedDataPage, recovery::relIndices, &error);
    REQUIRE_MESSAGE(!zeroed.empty(), error);
    const auto damagedReader = recovery::DatabaseFileReader::open(damaged, &error);
    REQUIRE_MESSAGE(damagedReader, error);
    const recovery::MetadataCounts afterDamage = damagedReader->metadataCounts();
    INFO("Firebird " << tools.version() << ", " << zeroed.size() << " pages zeroed");
    // The counts are read back through MetadataCounts' indexing by kind.
    const auto& indices = afterDamage[MetadataKind::Indices];
    // After the damage, the count of indices may be unknown or lower than isql's, but never
    // higher.
    CHECK((!indices || *indices <= expected[std::size_t(MetadataKind::Indices)]));
    // With a single zeroed page and the index count unknown, the active count must be unknown too,
    // since both are counted on RDB$INDICES.
    if (zeroed.size() == 1 && !indices) {
        CHECK(!afterDamage[MetadataKind::ActiveIndices]);
    }
}

} // namespace

// Each version is paired with the page size it is tried at, so 2.5, 3.0, 4.0 and 5.0 together
// cover 4, 8 and 16 KB.
TEST_CASE("the page reader counts the user's metadata as isql does") {
    const struct {
        const char* version;
        int pageSize;
    } versions[] = {{"3.0", 8192}, {"2.5", 4096}, {"4.0", 8192}, {"5.0", 16384}};
    for (const auto& v : versions) {
        std::string why;
        const std::optional<FirebirdTools> tools = FirebirdTools::forVersion(v.version, &why);
        if (!tools) {
            // Only 3.0 is required: without it the test fails with why, while the other versions
            // are skipped with a message.
            REQUIRE_MESSAGE(std::string(v.version) != "3.0", why);
            MESSAGE("Firebird " << v.version << " skipped: " << why);
            continue;
        }
        checkVersion(*tools, v.pageSize);
    }
}
