/*
 * Feeds GbakLogLines parts of gbak's log cut at any point, and checks table(). table() gives the
 * table of the latest line writing or restoring its data. Lines such as index or trigger writing
 * clear it, while record counts and lines that are not gbak's keep it.
 */
#include "GbakLogLines.h"

#include <doctest/doctest.h>

using follow::GbakLogLines;

TEST_CASE("the table whose data gbak is writing, lines split anywhere") {
    GbakLogLines lines;
    lines.add("gbak:writing tables\ngbak:    writing table ORDERS\n");
    CHECK(lines.table().empty());
    lines.add("gbak:    writing data for ta");
    CHECK(lines.table().empty());
    lines.add("ble ORDERS\r\ngbak:10000 records written\r\n");
    CHECK(lines.table() == "ORDERS");
    lines.add("gbak:    writing index PK_PRODUCTS\n");
    CHECK(lines.table().empty());
    lines.add("gbak: writing data for table \"Pedidos X\"\n");
    CHECK(lines.table() == "Pedidos X");
    lines.add("gbak:writing triggers\n");
    CHECK(lines.table().empty());
}

TEST_CASE("a restore's lines, and names that are not text") {
    GbakLogLines lines;
    lines.add("gbak:restoring data for table CUSTOMERS\ngbak:5000 records restored\n");
    CHECK(lines.table() == "CUSTOMERS");
    lines.add("gbak:restoring data for table A\xff\x01"
              "B\xc3\xa7\n");
    // The invalid byte and the control byte after it come out as one '?', while the valid two-byte
    // sequence is kept as it is.
    CHECK(lines.table() == "A?B\xc3\xa7");
    lines.add("not gbak's\n");
    CHECK(lines.table() == "A?B\xc3\xa7");
}
