#include "DamageCases.h"

#include "DatabaseFileReader.h"
#include "Files.h"
#include "PageDamage.h"
#include "RowComparison.h"
#include "SampleDatabase.h"

#include <doctest/doctest.h>

namespace recovery_test {
namespace {

// What the damage leaves to be read.
enum class Expect {
    EveryRow,          // every committed row, exactly
    EveryRowOffPage,   // every row not on the zeroed page exactly; blobs there said incomplete
    TablesWithoutRows, // the tables named, their formats lost: no row decoded, none guessed
};

struct Case {
    Damage damage;
    Expect expect;
    // A TIP lost leaves the dead transaction's versions indistinguishable from committed
    // ones, so those cases read the file in which every transaction committed.
    bool everyTransactionCommitted;
    bool statesMayBeAssumed;
};

const Case cases[] = {
    {Damage::None, Expect::EveryRow, false, false},
    {Damage::ZeroedPointerPages, Expect::EveryRow, false, false},
    {Damage::ZeroedRdbPages, Expect::EveryRow, false, false},
    {Damage::ZeroedRdbRelations, Expect::EveryRow, false, false},
    {Damage::TablePagesMarkedFree, Expect::EveryRow, false, false},
    {Damage::ZeroedHeader, Expect::EveryRow, false, false},
    {Damage::ZeroedTip, Expect::EveryRow, true, true},
    {Damage::FlippedTip, Expect::EveryRow, true, true},
    {Damage::ZeroedDataPage, Expect::EveryRowOffPage, false, false},
    {Damage::ZeroedRdbFormats, Expect::EveryRow, false, false},
    {Damage::ZeroedFormatsAndFields, Expect::TablesWithoutRows, false, false},
};

// Blobs up to this size: at 4 KB pages the largest needs pointer pages (level 2).
constexpr int largeBlobBytes = 4800000;

} // namespace

void checkEveryDamage(const FirebirdTools& tools, int pageSize) {
    CAPTURE(tools.version());
    CAPTURE(pageSize);
    testsupport::TempFolder folder;
    const int blobBytes = pageSize == 4096 ? largeBlobBytes : largeBlobBytes / 8;
    const SampleDatabase db = makeSampleDatabase(tools, folder.path(), pageSize, blobBytes);
    REQUIRE_MESSAGE(db.ok(), db.error);
    REQUIRE(db.rows.at("ALL_TYPES").size() > 1000);
    for (const Case& c : cases) {
        const std::string damage = damageName(c.damage);
        CAPTURE(damage);
        const std::string copy = folder.filePath("damaged.fdb");
        std::string error;
        const std::vector<std::uint32_t> pages =
            damageCopy(c.everyTransactionCommitted ? db.committedPath : db.withDeadTransactionPath,
                       copy, c.damage, db.relationIds.at("ALL_TYPES"), &error);
        REQUIRE_MESSAGE(!pages.empty(), error);
        const std::string before = testsupport::readFile(copy);
        {
            const auto reader = recovery::DatabaseFileReader::open(copy, &error);
            REQUIRE_MESSAGE(reader, error);
            CHECK(reader->facts().pageSize == std::uint32_t(pageSize));
            CHECK(reader->facts().odsMajor == tools.odsMajor());
            for (const std::string& table : sampleTables()) {
                CAPTURE(table);
                if (c.expect == Expect::TablesWithoutRows) {
                    const recovery::TableInfo* info = reader->table(table);
                    REQUIRE(info);
                    CHECK_FALSE(info->formatKnown);
                    recovery::TableReport report;
                    CHECK(reader->readTable(*info, &report).empty());
                    CHECK_FALSE(report.problems.empty());
                    continue;
                }
                const std::uint32_t lostPage =
                    c.expect == Expect::EveryRowOffPage ? pages.front() : 0;
                const Comparison result = compareTable(*reader, db, table, blobBytes, lostPage);
                CAPTURE(result.problems);
                CHECK_MESSAGE(result.mismatches == 0, result.firstMismatch);
                if (c.expect == Expect::EveryRow) {
                    CHECK(result.rowsRead == result.rowsExpected);
                    CHECK(result.incompleteBlobs == 0);
                } else if (table == "ALL_TYPES") {
                    // A page holds at most a few hundred of these rows.
                    CHECK(result.rowsRead < result.rowsExpected);
                    CHECK(result.rowsRead + 300 > result.rowsExpected);
                } else {
                    CHECK(result.rowsRead == result.rowsExpected);
                }
                if (!c.statesMayBeAssumed)
                    CHECK(result.assumed == 0);
                if (table == "ALL_TYPES" && c.expect == Expect::EveryRow &&
                    !c.everyTransactionCommitted) {
                    // The rolled-back transaction's versions were there, and passed over.
                    CHECK(result.report.rowsFromOlderVersions > 0);
                    CHECK(result.report.neverCommitted == 1);
                }
            }
            if (c.damage == Damage::ZeroedRdbRelations)
                CHECK(reader->table("ALL_TYPES")->nameFromFieldMatch);
            if (c.damage == Damage::ZeroedTip || c.damage == Damage::FlippedTip) {
                // The damage is seen, not read as states.
                bool told = false;
                for (const std::string& note : reader->notes())
                    told = told || note.find("transaction inventory page") != std::string::npos;
                CHECK(told);
            }
            if (c.damage == Damage::ZeroedRdbFormats)
                CHECK(reader->table("ALL_TYPES")->formatFromFields);
            if (c.damage == Damage::ZeroedHeader)
                CHECK_FALSE(reader->facts().headerSound);
        }
        CHECK(testsupport::readFile(copy) == before);
    }
}

} // namespace recovery_test
