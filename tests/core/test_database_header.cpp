#include "DatabaseHeader.h"
#include "Files.h"

#include <doctest/doctest.h>

namespace {

// The first bytes of a header page: type 1, the page size at 16, the structure's version at 18.
std::string headerPage(unsigned pageSize, unsigned version, char type = 1) {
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
    CHECK(restorePageSizeFor(dir.filePath("FALTA.GDB")) == 4096);
}
