// The page reader on structures a damage makes that no sound database has: each is written by
// the test into a real database Firebird's own isql made, and the reader must end, within the
// file's bounds, having told what it could not read.
#include "DatabaseBytes.h"
#include "DatabaseFileReader.h"
#include "FirebirdTools.h"
#include "ImpossiblePages.h"
#include "MendedCopy.h"
#include "PageDamage.h"
#include "ValueText.h"

#include "Files.h"
#include "SmallFileSystem.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iterator>
#include <new>
#include <unistd.h>

using namespace recovery_test;

namespace {

// A database made for one test and its table's relation id, which stays -1 until madeDatabase
// looks it up.
struct Made {
    std::string path;
    int relation = -1;
};

// Creates original.fdb in the folder from the page size and script given. The test then fails
// unless the named table's relation id is 128 or more.
Made madeDatabase(const FirebirdTools& tools, const testsupport::Folder& folder, int pageSize,
                  const std::string& sql, const std::string& table) {
    Made made;
    made.path = folder.filePath("original.fdb");
    const ToolRun run = tools.isql(tools.createDatabase(made.path, pageSize) + sql);
    REQUIRE_MESSAGE(run.ok(), run.output);
    made.relation = relationIdOf(tools, made.path, table);
    REQUIRE(made.relation >= 128);
    return made;
}

// Tests that use this need Firebird 3.0 and fail when it is missing; the tests that loop over
// versions skip missing ones instead.
FirebirdTools firebird3() {
    std::string why;
    const std::optional<FirebirdTools> tools = FirebirdTools::forVersion("3.0", &why);
    REQUIRE_MESSAGE(tools, why);
    return *tools;
}

} // namespace

TEST_CASE("a blob whose pointer pages name the same pages over and over is read once, and told "
          "incomplete") {
    const FirebirdTools tools = firebird3();
    testsupport::TempFolder folder;
    const Made db = madeDatabase(
        tools, folder, 8192,
        "CREATE TABLE DOCS (ID INTEGER NOT NULL, BODY BLOB SUB_TYPE BINARY);\n"
        "INSERT INTO DOCS VALUES (1, CAST(LPAD('', 6000, 'a') AS BLOB SUB_TYPE BINARY));\n"
        "INSERT INTO DOCS VALUES (2, CAST(LPAD('', 60000, 'b') AS BLOB SUB_TYPE BINARY));\n"
        "INSERT INTO DOCS VALUES (3, CAST('c' AS BLOB SUB_TYPE BINARY));\n"
        "INSERT INTO DOCS VALUES (4, CAST(LPAD('', 60000, 'd') AS BLOB SUB_TYPE BINARY));\n"
        "COMMIT;\n",
        "DOCS");
    DatabaseBytes file = DatabaseBytes::load(db.path);
    REQUIRE_FALSE(file.empty());
    // Row 1's blob, kept in its record, made a level-2 one whose 1,500 pointer pages are all
    // one page of row 4's, which lists one data page 2,000 times: some 25 GB asked of a file
    // of a few hundred KB.
    REQUIRE(repeatBlobPages(file, db.relation, 6000, 'd'));
    const std::string damaged = folder.filePath("damaged.fdb");
    REQUIRE(file.save(damaged));

    std::string error;
    const auto reader = recovery::DatabaseFileReader::open(damaged, &error);
    REQUIRE_MESSAGE(reader, error);
    const recovery::TableInfo* table = reader->table("DOCS");
    REQUIRE(table);
    recovery::TableReport report;
    const std::vector<recovery::Row> rows = reader->readTable(*table, &report);
    // All four rows must come back despite the damage; only their blobs may be cut short.
    REQUIRE(rows.size() == 4);
    for (const recovery::Row& row : rows) {
        const auto* id = std::get_if<recovery::value::Integer>(&row.values.at(0));
        const auto* body = std::get_if<recovery::value::Blob>(&row.values.at(1));
        REQUIRE(id);
        REQUIRE(body);
        CAPTURE(id->value);
        // Rows 2 and 3 keep sound blobs. Row 1's blob now points into row 4's pages, and row 4's
        // own pointer page was rewritten, so both must be flagged incomplete.
        CHECK(body->complete == (id->value == 2 || id->value == 3));
        // However often the pointers repeat a page, no blob may come back longer than the largest
        // one written.
        CHECK(body->bytes.size() <= 60000);
    }
    CHECK(report.incompleteBlobs == 2);
}

namespace {

// 2000 rows of table T, shared by the tests that only need a table whose rows can be counted.
const char* const rowsOfT = "CREATE TABLE T (ID INTEGER NOT NULL, NAME VARCHAR(30));\n"
                            "SET TERM ^;\nEXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <="
                            " 2000) DO BEGIN INSERT INTO T VALUES (:I, 'nome ' || :I); I = I + 1;"
                            " END END^\nSET TERM ;^\nCOMMIT;\n";

// An empty database of the given page size, named after it, which writeMendedCopy receives as its
// model.
std::string modelDatabase(const FirebirdTools& tools, const testsupport::Folder& folder,
                          int pageSize) {
    const std::string model = folder.filePath("model-" + std::to_string(pageSize) + ".fdb");
    const ToolRun run = tools.isql(tools.createDatabase(model, pageSize));
    REQUIRE_MESSAGE(run.ok(), run.output);
    return model;
}

// COUNT(*) is printed after an '@' so that it can be found in isql's output, and four characters
// are taken, enough for 2000. With no '@', the whole output is returned so that a failing CHECK
// shows it.
std::string countOfT(const FirebirdTools& tools, const std::string& database) {
    const ToolRun run = tools.isql("SET HEADING OFF;\nSELECT '@' || COUNT(*) FROM T;\n", database);
    const std::size_t at = run.output.find('@');
    return at == std::string::npos ? run.output : run.output.substr(at + 1, 4);
}

} // namespace

TEST_CASE("a header whose newest transaction is far past the inventory's pages is mended, not "
          "counted up to") {
    const FirebirdTools tools = firebird3();
    testsupport::TempFolder folder;
    const Made db = madeDatabase(tools, folder, 4096, rowsOfT, "T");
    const std::string damaged = folder.filePath("damaged.fdb");
    std::string error;
    REQUIRE_MESSAGE(!damageCopy(db.path, damaged, Damage::ZeroedTip, 0, &error).empty(), error);
    // The newest transaction some 2^40 on, the oldest past it: the high words of ODS 12.
    DatabaseBytes file = DatabaseBytes::load(damaged);
    newestFarPastInventory(file);
    REQUIRE(file.save(damaged));

    const std::string copy = folder.filePath("copy.fdb");
    const recovery::MendedCopy mended =
        recovery::writeMendedCopy(damaged, copy, modelDatabase(tools, folder, 4096));
    CHECK(mended.error.empty());
    REQUIRE_MESSAGE(!mended.mends.empty(), mended.error);
    // The copy must exist and hold bytes before any header field is checked.
    const DatabaseBytes written = DatabaseBytes::load(copy);
    REQUIRE_FALSE(written.empty());
    // Each TIP page holds (4096 - 20) × 4 = 16,304 transactions at two bits each, after its
    // 20-byte header.
    const std::uint64_t perPage = (4096 - 20) * 4;
    CHECK(written.u16(124) == 0);
    // The mended newest at 36 must fit within the TIP pages of the damaged file plus one page's
    // worth. With one such page, that means below 32,608.
    CHECK(written.u32(36) < perPage * file.pagesOfType(3).size() + perPage);
    // The oldest interesting transaction at 28 may not pass the newest.
    CHECK(written.u32(28) <= written.u32(36));
    // The mended copy must open in isql and show every row of T.
    CHECK(countOfT(tools, copy) == "2000");
}

TEST_CASE("the mended copy leaves out the zeros past a file's last page, and is made only where "
          "there is room") {
    const FirebirdTools tools = firebird3();
    testsupport::TempFolder folder;
    const Made db = madeDatabase(tools, folder, 4096, rowsOfT, "T");
    const std::string damaged = folder.filePath("damaged.fdb");
    std::string error;
    REQUIRE_MESSAGE(!damageCopy(db.path, damaged, Damage::ZeroedTip, 0, &error).empty(), error);
    // The size before the file is grown: the bytes that actually hold pages.
    const std::size_t used = testsupport::readFile(damaged).size();
    // Grown to 1 GB without a byte written: a sparse file.
    REQUIRE(::truncate(damaged.c_str(), 1 << 30) == 0);
    const std::string model = modelDatabase(tools, folder, 4096);

    // A file system three times the used size, far below the file's 1 GB apparent size, so the
    // copy fits only if the zeros past the last page are left out.
    testsupport::SmallFileSystem disk(std::int64_t(used) * 3);
    // Mounting needs privileges. Without them the test ends with a message instead of failing.
    if (!disk.isMounted()) {
        MESSAGE("skipped: no small file system could be mounted (not root?)");
        return;
    }
    const std::string copy = disk.folder().filePath("copy.fdb");
    const recovery::MendedCopy mended = recovery::writeMendedCopy(damaged, copy, model);
    CHECK_MESSAGE(mended.error.empty(), mended.error);
    CHECK_FALSE(mended.mends.empty());
    // The copy may be no larger than the pages the damaged file really held.
    CHECK(testsupport::readFile(copy).size() <= used);
    CHECK(countOfT(tools, copy) == "2000");
    REQUIRE(std::remove(copy.c_str()) == 0);

    // Where the copy cannot fit, it is not begun, and why is told.
    REQUIRE(disk.fill("filler"));
    const recovery::MendedCopy refused = recovery::writeMendedCopy(damaged, copy, model);
    CHECK(refused.mends.empty());
    // The refusal is recognised by this phrase in the message.
    CHECK(refused.error.find("não há espaço") != std::string::npos);
    CHECK_FALSE(testsupport::exists(copy));
}

TEST_CASE("a format whose field's type is longer than its length is told damaged, and the "
          "table read with its fields' own layout") {
    const FirebirdTools tools = firebird3();
    testsupport::TempFolder folder;
    const Made db = madeDatabase(
        tools, folder, 4096,
        "CREATE TABLE M (ID INTEGER NOT NULL, NAME VARCHAR(10), F FLOAT);\n"
        "SET TERM ^;\nEXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 50) DO BEGIN"
        " INSERT INTO M VALUES (:I, 'n' || :I, CAST(:I AS DOUBLE PRECISION) / 4); I = I + 1; END "
        "END^\nSET TERM ;^\n"
        "COMMIT;\n",
        "M");
    DatabaseBytes file = DatabaseBytes::load(db.path);
    // M's format in RDB$FORMATS: INTEGER, VARCHAR(10), then the FLOAT made an INT128 of 4 bytes.
    REQUIRE(retypeFormatField(
        file, {std::string("\x09\x00\x04\x00", 4), std::string("\x03\x00\x0c\x00", 4)},
        std::string("\x0b\x00\x04\x00", 4), 24));
    const std::string damaged = folder.filePath("damaged.fdb");
    REQUIRE(file.save(damaged));

    std::string error;
    const auto reader = recovery::DatabaseFileReader::open(damaged, &error);
    REQUIRE_MESSAGE(reader, error);
    const recovery::TableInfo* table = reader->table("M");
    REQUIRE(table);
    // The reader must notice the bad format and build the layout from the fields' own definitions,
    // which still say FLOAT.
    CHECK(table->formatFromFields);
    REQUIRE(table->fields.size() == 3);
    CHECK(table->fields[2].typeName == "FLOAT");
    recovery::TableReport report;
    const std::vector<recovery::Row> rows = reader->readTable(*table, &report);
    REQUIRE(rows.size() == 50);
    for (const recovery::Row& row : rows) {
        const auto* id = std::get_if<recovery::value::Integer>(&row.values.at(0));
        const auto* f = std::get_if<recovery::value::Real>(&row.values.at(2));
        REQUIRE(id);
        REQUIRE(f);
        // Stored as single precision, each value is id / 4 rounded to float; id 1 gives 0.25
        // exactly.
        CHECK(f->value == double(float(id->value / 4.0)));
    }
    bool told = false;
    for (const std::string& note : reader->notes())
        told = told || note.find("is damaged") != std::string::npos;
    CHECK(told);
}

TEST_CASE("a header's page size that the pages' own headers deny is not believed") {
    // Each case gives a version, the page size the database really has, and the wrong size written
    // into the header at 16.
    const struct {
        const char* version;
        int pageSize;
        int headerSays;
    } cases[] = {
        {"2.5", 4096, 8192}, {"3.0", 4096, 32768}, {"3.0", 16384, 4096}, {"5.0", 8192, 16384}};
    for (const auto& c : cases) {
        CAPTURE(c.version);
        CAPTURE(c.headerSays);
        std::string why;
        const std::optional<FirebirdTools> tools = FirebirdTools::forVersion(c.version, &why);
        // A version that is not installed is skipped with a message, and the other cases still
        // run.
        if (!tools) {
            MESSAGE("Firebird " << c.version << " skipped: " << why);
            continue;
        }
        testsupport::TempFolder folder;
        const Made db = madeDatabase(*tools, folder, c.pageSize, rowsOfT, "T");
        DatabaseBytes file = DatabaseBytes::load(db.path);
        file.put16(16, std::uint16_t(c.headerSays));
        const std::string damaged = folder.filePath("damaged.fdb");
        REQUIRE(file.save(damaged));

        std::string error;
        const auto reader = recovery::DatabaseFileReader::open(damaged, &error);
        REQUIRE_MESSAGE(reader, error);
        // The reader must take the true size from the pages, say it did, and still read every row
        // undamaged.
        CHECK(reader->facts().pageSize == std::uint32_t(c.pageSize));
        CHECK(reader->facts().pageSizeFromPages);
        const recovery::TableInfo* table = reader->table("T");
        REQUIRE(table);
        recovery::TableReport report;
        CHECK(reader->readTable(*table, &report).size() == 2000);
        CHECK(report.damaged == 0);
        bool told = false;
        for (const std::string& note : reader->notes())
            told = told || note.find("the header page says pages of " +
                                     std::to_string(c.headerSays)) != std::string::npos;
        CHECK(told);
        // The sound file's own size stands.
        const auto sound = recovery::DatabaseFileReader::open(db.path, &error);
        REQUIRE(sound);
        CHECK_FALSE(sound->facts().pageSizeFromPages);
    }
}

namespace {

// Each row as text, its values in the table's order; sorted.
std::vector<std::string> rowTexts(const std::vector<recovery::Row>& rows) {
    // Sorted so that std::set_difference can compare two reads; duplicate texts are kept.
    std::vector<std::string> texts;
    for (const recovery::Row& row : rows) {
        std::string text;
        for (const recovery::FieldValue& value : row.values)
            text += recovery::valueText(value) + "|";
        texts.push_back(text);
    }
    std::sort(texts.begin(), texts.end());
    return texts;
}

// 1500 rows whose names end in 0 to 16 x's, with dates and doubles, enough to fill several 4 KB
// data pages.
const char* const peopleRows =
    "CREATE TABLE P (ID INTEGER NOT NULL, NAME VARCHAR(40), BORN DATE, SCORE DOUBLE PRECISION);\n"
    "SET TERM ^;\nEXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 1500) DO BEGIN"
    " INSERT INTO P VALUES (:I, 'pessoa ' || :I || LPAD('', MOD(:I, 17), 'x'),"
    " DATEADD(:I DAY TO DATE '1950-01-01'), :I / 7e0); I = I + 1; END END^\nSET TERM ;^\n"
    "COMMIT;\n";

} // namespace

TEST_CASE("a data page torn in half gives no row that was not there, and counts the records it "
          "lost") {
    // Runs on each version that is installed and skips the rest.
    for (const char* version : {"2.5", "3.0", "4.0", "5.0"}) {
        CAPTURE(version);
        std::string why;
        const std::optional<FirebirdTools> tools = FirebirdTools::forVersion(version, &why);
        if (!tools) {
            MESSAGE("Firebird " << version << " skipped: " << why);
            continue;
        }
        testsupport::TempFolder folder;
        const Made db = madeDatabase(*tools, folder, 4096, peopleRows, "P");
        std::string error;
        std::vector<std::string> original;
        {
            // The sound file is read first to give the reference rows, inside a scope that closes
            // this reader before the file is changed.
            const auto reader = recovery::DatabaseFileReader::open(db.path, &error);
            REQUIRE(reader);
            original = rowTexts(reader->readTable(*reader->table("P")));
        }
        REQUIRE(original.size() == 1500);
        DatabaseBytes file = DatabaseBytes::load(db.path);
        const std::vector<std::uint32_t> pages = file.dataPages(db.relation);
        REQUIRE(pages.size() > 4);
        // The middle data page is torn, so the pages before and after it stay sound.
        const std::uint32_t torn = pages[pages.size() / 2];
        std::uint16_t onPage = 0;
        // onPage counts the slots with a nonzero offset: the most records this page can lose.
        for (std::uint16_t slot = 0; slot < file.slotCount(torn); ++slot)
            onPage += file.slotOffset(torn, slot) != 0;
        // Only the second half of the page is zeroed; the page header and first half stay as they
        // were.
        file.bytes().replace(file.pageOffset(torn) + file.pageSize() / 2, file.pageSize() / 2,
                             file.pageSize() / 2, '\0');
        const std::string damaged = folder.filePath("damaged.fdb");
        REQUIRE(file.save(damaged));

        const auto reader = recovery::DatabaseFileReader::open(damaged, &error);
        REQUIRE_MESSAGE(reader, error);
        recovery::TableReport report;
        const std::vector<std::string> read =
            rowTexts(reader->readTable(*reader->table("P"), &report));
        std::vector<std::string> phantoms;
        // Rows read that were never in the original: a torn page must not yield invented rows.
        std::set_difference(read.begin(), read.end(), original.begin(), original.end(),
                            std::back_inserter(phantoms));
        CHECK_MESSAGE(phantoms.empty(), phantoms.front());
        // Some rows must be lost, or the damage missed the records.
        CHECK(read.size() < original.size());
        // Every row not read is counted where the page reader lost it.
        CHECK(read.size() + report.damaged + report.damagedSlots == original.size());
        // Every loss must come from the torn page's own records.
        CHECK(report.damaged + report.damagedSlots <= onPage);
        CHECK_FALSE(report.problems.empty());
    }
}

TEST_CASE("slots that cannot be read are counted with where, and a sound count is found past a "
          "damaged one") {
    const FirebirdTools tools = firebird3();
    testsupport::TempFolder folder;
    const Made db = madeDatabase(tools, folder, 4096, peopleRows, "P");
    const DatabaseBytes sound = DatabaseBytes::load(db.path);
    const std::vector<std::uint32_t> pages = sound.dataPages(db.relation);
    REQUIRE(pages.size() > 4);
    const std::uint32_t hit = pages[pages.size() / 2];
    std::uint16_t onPage = 0;
    for (std::uint16_t slot = 0; slot < sound.slotCount(hit); ++slot)
        onPage += sound.slotOffset(hit, slot) != 0;
    // More than ten records ensures that slots 1 to 5, which the cases below change, are in use.
    REQUIRE(onPage > 10);
    // The slot count lies 22 bytes into the page, and the four-byte slot entries start at 24,
    // offset first and length second.
    const std::size_t count = sound.pageOffset(hit) + 22;
    const std::size_t slots = sound.pageOffset(hit) + 24;
    // lost is the number of records each damage must cost. A wrong slot count costs none, because
    // a sound count is found past it.
    const struct {
        const char* name;
        std::function<void(DatabaseBytes&)> damage;
        std::size_t lost; // records counted lost
    } cases[] = {
        {"a slot count past the page's records",
         [&](DatabaseBytes& file) { file.put16(count, 0xffff); }, 0},
        {"a slot count reaching into the records",
         [&](DatabaseBytes& file) { file.put16(count, std::uint16_t(file.u16(count) + 40)); }, 0},
        {"record lengths past the page's end",
         [&](DatabaseBytes& file) {
             // Slots 1 to 3 get a length of 0xfff0, past the end of any 4 KB page, so their three
             // records are lost.
             for (int slot = 1; slot <= 3; ++slot)
                 file.put16(slots + 4 * slot + 2, 0xfff0);
         },
         3},
        {"an offset into the slot directory",
         [&](DatabaseBytes& file) { file.put16(slots + 4 * 5, 26); }, 1},
    };
    for (const auto& c : cases) {
        CAPTURE(c.name);
        // Each case starts again from the sound bytes.
        DatabaseBytes file = sound;
        c.damage(file);
        const std::string damaged = folder.filePath("damaged.fdb");
        REQUIRE(file.save(damaged));
        std::string error;
        const auto reader = recovery::DatabaseFileReader::open(damaged, &error);
        REQUIRE_MESSAGE(reader, error);
        recovery::TableReport report;
        const std::size_t read = reader->readTable(*reader->table("P"), &report).size();
        // report.lost() must match the rows missing, and a lost record must be told with the page
        // it was on.
        CHECK(read == 1500 - c.lost);
        CHECK(report.lost() == c.lost);
        CHECK(report.everyRecordRead() == (c.lost == 0));
        if (c.lost)
            CHECK(report.problems.front().find("page " + std::to_string(hit)) != std::string::npos);
    }
}

TEST_CASE("a data page its pointer page lists that is not there, or a file cut while it is "
          "read, is counted and told") {
    const FirebirdTools tools = firebird3();
    testsupport::TempFolder folder;
    const Made db = madeDatabase(tools, folder, 4096, peopleRows, "P");
    DatabaseBytes file = DatabaseBytes::load(db.path);
    const std::vector<std::uint32_t> pages = file.dataPages(db.relation);
    // The second data page is zeroed whole, so its pointer page lists a page that holds nothing.
    const std::uint32_t zeroed = pages[1];
    file.bytes().replace(file.pageOffset(zeroed), file.pageSize(), file.pageSize(), '\0');
    const std::string damaged = folder.filePath("damaged.fdb");
    REQUIRE(file.save(damaged));
    std::string error;
    {
        const auto reader = recovery::DatabaseFileReader::open(damaged, &error);
        REQUIRE_MESSAGE(reader, error);
        recovery::TableReport report;
        CHECK(reader->readTable(*reader->table("P"), &report).size() < 1500);
        // Exactly one page may be counted unreadable: the zeroed one.
        CHECK(report.unreadablePages == 1);
        CHECK_FALSE(report.everyRecordRead());
        REQUIRE_FALSE(report.problems.empty());
        CHECK(report.problems.front().find("page " + std::to_string(zeroed)) != std::string::npos);
    }
    // Cut short after the reader opened it: the pages past the cut are lost, and the read
    // says the file changed under it.
    const auto reader = recovery::DatabaseFileReader::open(db.path, &error);
    REQUIRE_MESSAGE(reader, error);
    REQUIRE(::truncate(db.path.c_str(), off_t(pages[pages.size() / 2]) * 4096) == 0);
    recovery::TableReport report;
    const std::size_t read = reader->readTable(*reader->table("P"), &report).size();
    CHECK(read < 1500);
    CHECK(report.unreadablePages > 0);
    // The read must fail and say the size changed, not merely count missing pages.
    CHECK(report.failed);
    CHECK(report.failure.find("changed size") != std::string::npos);
}

TEST_CASE("what a caller's callback throws goes back to it, and the reader goes on serving") {
    const FirebirdTools tools = firebird3();
    testsupport::TempFolder folder;
    const Made db = madeDatabase(tools, folder, 4096, peopleRows, "P");
    std::string error;
    const auto reader = recovery::DatabaseFileReader::open(db.path, &error);
    REQUIRE_MESSAGE(reader, error);
    std::size_t given = 0;
    // The callback throws std::bad_alloc on the 100th row, and it must reach the caller as that
    // same type.
    CHECK_THROWS_AS(reader->readRows(*reader->table("P"),
                                     [&](recovery::Row&&) {
                                         if (++given == 100)
                                             throw std::bad_alloc();
                                     }),
                    std::bad_alloc);
    // No row after the throw reached the callback.
    CHECK(given == 100);
    recovery::TableReport again;
    // A full read after the throw must still give all 1500 rows, every record read.
    CHECK(reader->readTable(*reader->table("P"), &again).size() == 1500);
    CHECK(again.everyRecordRead());
}

TEST_CASE("a chain of versions that loops is read once round and told damaged") {
    const FirebirdTools tools = firebird3();
    testsupport::TempFolder folder;
    // Long records of one repeated byte, then an update that never committed: each record's
    // newest version is the dead transaction's, kept as differences from the one behind it.
    const Made db = madeDatabase(
        tools, folder, 4096,
        "CREATE TABLE L (ID INTEGER NOT NULL, PAD VARCHAR(30000));\n"
        "SET TERM ^;\nEXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 600) DO BEGIN"
        " INSERT INTO L VALUES (:I, LPAD('', 30000, 'x')); I = I + 1; END END^\nSET TERM ;^\n"
        "COMMIT;\nSET TRANSACTION NO AUTO UNDO;\nUPDATE L SET ID = -ID;\nROLLBACK;\n",
        "L");
    DatabaseBytes file = DatabaseBytes::load(db.path);
    // Each older version made the dead transaction's too, kept as differences, and pointing
    // back at itself.
    REQUIRE(loopOlderVersions(file, db.relation) == 600);
    const std::string damaged = folder.filePath("damaged.fdb");
    REQUIRE(file.save(damaged));

    std::string error;
    const auto reader = recovery::DatabaseFileReader::open(damaged, &error);
    REQUIRE_MESSAGE(reader, error);
    recovery::TableReport report;
    // With every chain looping, no row can be read, and each of the 600 records counts as damaged.
    CHECK(reader->readTable(*reader->table("L"), &report).empty());
    CHECK(report.damaged == 600);
    REQUIRE_FALSE(report.problems.empty());
    // The first problem must say the chain loops.
    CHECK(report.problems.front().find("loops") != std::string::npos);
}
