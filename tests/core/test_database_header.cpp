/*
 * Tests two functions on synthetic header pages built by headerPage. restorePageSizeFor reads a
 * database file and returns the page size for the restore. It falls back to 4096 when the file is
 * missing, short, not a header page, or has an unrecognized page size or structure version, and
 * when its pages are smaller than 4096. looksLikeDatabase takes the first databaseHeaderBytes and
 * a file size, and accepts only a valid header with a size of at least two whole pages.
 */
#include "DatabaseHeader.h"
#include "Files.h"

#include <doctest/doctest.h>

namespace {

// The first bytes of a header page: type 1, the page size at 16, the structure's version at 18.
std::string headerPage(unsigned pageSize, unsigned version, char type = 1) {
    // Both fields are little-endian: 16384 is 0x4000, so byte 16 holds 0x00 and byte 17 holds
    // 0x40.
    std::string page(1024, '\0');
    page[0] = type;
    page[16] = static_cast<char>(pageSize & 0xff);
    page[17] = static_cast<char>(pageSize >> 8);
    page[18] = static_cast<char>(version & 0xff);
    page[19] = static_cast<char>(version >> 8);
    return page;
}

} // namespace

TEST_CASE("the restore keeps the database's own page size, and never goes below 4096") {
    struct Case {
        const char* name;
        std::string bytes;
        int pageSize;
    };
    const Case cases[] = {
        {"Firebird 3, 16 KB", headerPage(16384, 0x800c), 16384},
        {"Firebird 2.5, 8 KB", headerPage(8192, 0x800b), 8192},
        {"Firebird 4, 32 KB", headerPage(32768, 0x800d), 32768},
        {"InterBase, 4 KB", headerPage(4096, 10), 4096},
        {"2 KB pages", headerPage(2048, 0x800b), 4096},
        {"not a header page", headerPage(16384, 0x800c, 5), 4096},
        {"no page size", headerPage(3000, 0x800c), 4096},
        {"unknown structure", headerPage(16384, 0x8063), 4096},
        {"too short", std::string("\x01\x00", 2), 4096},
        {"empty", std::string(), 4096},
    };
    testsupport::TempFolder dir;
    for (const Case& c : cases) {
        CAPTURE(c.name);
        REQUIRE(dir.write("EMPRESA.GDB", c.bytes));
        CHECK(restorePageSizeFor(dir.filePath("EMPRESA.GDB")) == c.pageSize);
    }
    // A file that does not exist also falls back to 4096.
    CHECK(restorePageSizeFor(dir.filePath("FALTA.GDB")) == 4096);
}

// gbak can end with 0 and leave no database at the path: Passo 5 keeps only a file that is one.
TEST_CASE("a database by its header page and its size") {
    // Only the first databaseHeaderBytes are passed, as a caller reading the file's start would
    // pass them.
    const std::string header = headerPage(4096, 0x800c).substr(0, databaseHeaderBytes);
    struct Case {
        const char* name;
        std::string start;
        std::uint64_t size;
        bool database;
    };
    // One page is too few, and 4096 × 300 + 100 is not a multiple of the page size, so both are
    // rejected despite a valid header.
    const Case cases[] = {
        {"a whole number of pages", header, 4096 * 300, true},
        {"two pages", header, 8192, true},
        {"one page", header, 4096, false},
        {"a page cut short", header, 4096 * 300 + 100, false},
        {"empty", std::string(), 0, false},
        {"8 KB of anything else", std::string(databaseHeaderBytes, 'x'), 8192, false},
        {"a data page first", headerPage(4096, 0x800c, 5).substr(0, databaseHeaderBytes), 8192,
         false},
        {"no page size", headerPage(3000, 0x800c).substr(0, databaseHeaderBytes), 6000, false},
        {"unknown structure", headerPage(4096, 0x8063).substr(0, databaseHeaderBytes), 8192, false},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        CHECK(looksLikeDatabase(c.start, c.size) == c.database);
    }
}
