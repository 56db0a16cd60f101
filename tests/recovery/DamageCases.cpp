#include "DamageCases.h"

#include "DatabaseFileReader.h"
#include "Files.h"
#include "PageDamage.h"
#include "RowComparison.h"
#include "SampleDatabase.h"

#include <doctest/doctest.h>

namespace recovery_test {
namespace {

struct Case {
    Damage damage;
    // A TIP lost leaves the dead transaction's versions indistinguishable from committed
    // ones, so those cases read the file in which every transaction committed.
    bool everyTransactionCommitted;
    bool statesMayBeAssumed;
};

const Case cases[] = {
    {Damage::None, false, false},           {Damage::ZeroedPointerPages, false, false},
    {Damage::ZeroedRdbPages, false, false}, {Damage::ZeroedRdbRelations, false, false},
    {Damage::ZeroedHeader, false, false},   {Damage::ZeroedTip, true, true},
    {Damage::FlippedTip, true, true},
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
                const Comparison result = compareTable(*reader, db, table, blobBytes);
                CAPTURE(result.problems);
                CHECK_MESSAGE(result.exact(), result.firstMismatch);
                CHECK(result.rowsRead == result.rowsExpected);
                if (!c.statesMayBeAssumed)
                    CHECK(result.assumed == 0);
                if (table == "ALL_TYPES" && !c.everyTransactionCommitted) {
                    // The rolled-back transaction's versions were there, and passed over.
                    CHECK(result.report.rowsFromOlderVersions > 0);
                    CHECK(result.report.neverCommitted == 1);
                }
            }
            if (c.damage == Damage::ZeroedRdbRelations)
                CHECK(reader->table("ALL_TYPES")->nameFromFieldMatch);
            if (c.damage == Damage::ZeroedHeader)
                CHECK_FALSE(reader->facts().headerSound);
        }
        CHECK(testsupport::readFile(copy) == before);
    }
}

} // namespace recovery_test
