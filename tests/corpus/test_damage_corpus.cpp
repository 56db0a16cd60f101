/*
 * Tests the damage corpus against a real Firebird engine. One pristine business database is built,
 * with a Reference holding every row's text and the page ranges it occupies. damageCopy damages
 * copies of it in a chosen way, PhysicalLimit works out which rows can survive destroyed pages,
 * and checkRows compares a dump of any database with the reference. The cases check the reference
 * against the engine's own counts and sums, the page footprints, that damage changes only the
 * pages it lists, that gfix and gbak keep exactly the physical limit of a zeroed page, and the
 * step tool lines with a pluggable CommandRepair. Every case shares the SmallCorpus from
 * corpusOnce.
 */
#include "BusinessTables.h"
#include "CommandRepair.h"
#include "DamageKinds.h"
#include "ExactCheck.h"
#include "Files.h"
#include "IsqlList.h"
#include "OdsLayout.h"
#include "PhysicalLimit.h"
#include "PristineDatabase.h"
#include "TableDump.h"
#include "TodaysRepair.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <sys/stat.h>

using namespace corpus;

namespace {

// One small business database for every test here: made once, in a folder removed at the end.
struct SmallCorpus {
    // Holds every file the cases make; as the first member it is built before the tools and
    // destroyed after them.
    testsupport::TempFolder folder;
    std::unique_ptr<FirebirdTools> tools;
    std::unique_ptr<PristineDatabase> pristine;
    std::string error;

    // The lock, scratch and engine-log folders are made before FirebirdTools is built on them.
    SmallCorpus() {
        ::mkdir(folder.filePath("lock").c_str(), 0700);
        ::mkdir(folder.filePath("scratch").c_str(), 0755);
        ::mkdir(folder.filePath("engine-log").c_str(), 0755);
        // 256ull << 20 is 268435456 bytes, 256 MiB.
        tools = std::make_unique<FirebirdTools>(folder.filePath("lock"), folder.filePath("scratch"),
                                                RunLimits{256ull << 20, 120},
                                                folder.filePath("engine-log"));
        // If building fails, pristine stays null and the reason is left in error, which corpusOnce
        // reports.
        pristine = PristineDatabase::make(*tools, folder.filePath("pristine"), 4096,
                                          BusinessScale::quick(), 1, &error);
    }
};

SmallCorpus& corpusOnce() {
    // A function-local static, built on first use and shared by every case; if building failed,
    // each case stops at the REQUIRE with the same message.
    static SmallCorpus corpus;
    REQUIRE_MESSAGE(corpus.pristine, corpus.error);
    return corpus;
}

std::vector<TableCheck> checkAgainstReference(const std::string& database,
                                              const PhysicalLimit& limit) {
    SmallCorpus& c = corpusOnce();
    // Dumps the database's tables through the engine and compares them, table by table, with the
    // reference within the given limit.
    return checkRows(c.pristine->reference(), limit, dumpTables(*c.tools, database));
}

std::string copyOfPristine(const std::string& name) {
    SmallCorpus& c = corpusOnce();
    const std::string path = c.folder.filePath(name);
    // Each copy is written fresh from the pristine bytes, so a change to one copy cannot reach
    // another case.
    REQUIRE(testsupport::writeFile(path, c.pristine->file().bytes()));
    return path;
}

std::optional<long long> queryNumber(const std::string& database, const std::string& select) {
    SmallCorpus& c = corpusOnce();
    std::string error;
    // A semicolon and newline end the select. A failed query, any result other than one row, or a
    // missing N column gives nullopt.
    const auto records = queryList(*c.tools, database, select + ";\n", &error);
    if (!records || records->size() != 1 || !records->front().count("N"))
        return std::nullopt;
    return std::strtoll(records->front().at("N").c_str(), nullptr, 10);
}

// The field of a reference line (fields are split at '|'; the tests' fields hold none).
std::string fieldOf(const std::string& line, std::size_t index) {
    // Each pass moves start just past the next '|', so index 0 is the text before the first '|'.
    std::size_t start = 0;
    for (std::size_t i = 0; i < index; ++i)
        start = line.find('|', start) + 1;
    // For the last field find gives npos, and substr then takes the rest of the line.
    return line.substr(start, line.find('|', start) - start);
}

// Reads an amount as whole cents, with the fraction read as a count of cents: '12.34' gives 1200 +
// 34 = 1234 and '-12.34' gives -1200 - 34 = -1234.
long long cents(const std::string& amount) {
    const std::size_t dot = amount.find('.');
    return std::strtoll(amount.substr(0, dot).c_str(), nullptr, 10) * 100 +
           (amount[0] == '-' ? -1 : 1) * std::strtoll(amount.substr(dot + 1).c_str(), nullptr, 10);
}

} // namespace

TEST_CASE("the reference holds every row of the pristine database, exactly") {
    SmallCorpus& c = corpusOnce();
    const Reference& reference = c.pristine->reference();
    const BusinessScale scale = BusinessScale::quick();
    const std::string db = copyOfPristine("again.fdb");

    // In the order of reference.tables: customers, products, orders, order items and documents, at
    // the quick scale.
    const std::vector<std::size_t> expected = {
        std::size_t(scale.customers), std::size_t(scale.products), std::size_t(scale.orders),
        std::size_t(scale.orderItems()), std::size_t(scale.documents)};
    for (std::size_t t = 0; t < reference.tables.size(); ++t) {
        CAPTURE(reference.tables[t].name);
        CHECK(reference.tables[t].rows.size() == expected[t]);
        CHECK(queryNumber(db, "SELECT COUNT(*) AS N FROM " + reference.tables[t].name) ==
              static_cast<long long>(expected[t]));
    }
    // The generator ends at firstOrderNumber plus one for each order.
    CHECK(reference.generatorValue == firstOrderNumber + scale.orders);

    // Sums the engine makes itself agree with the reference's text of the same columns.
    long long totals = 0;
    for (const ReferenceRow& row : reference.table("ORDERS")->rows)
        totals += cents(fieldOf(row.line, 5));
    CHECK(queryNumber(db, "SELECT CAST(SUM(TOTAL) * 100 AS BIGINT) AS N FROM ORDERS") == totals);
    long long blobBytes = 0;
    for (const ReferenceRow& row : reference.table("DOCUMENTS")->rows)
        blobBytes += std::strtoll(fieldOf(row.line, 5).c_str(), nullptr, 10);
    CHECK(blobBytes > 0);
    CHECK(queryNumber(db, "SELECT SUM(OCTET_LENGTH(BODY)) AS N FROM DOCUMENTS") == blobBytes);

    // With no destroyed pages, the limit is every row.
    const PhysicalLimit everything(reference, {});
    for (const TableCheck& table : checkAgainstReference(db, everything)) {
        CAPTURE(table.table);
        CHECK(table.complete);
        CHECK(table.exactRows == table.referenceRows);
        CHECK(table.otherRows == 0);
    }

    // One column of one row changed: that row alone is no longer exactly right.
    std::string error;
    // One millisecond added to PLACED_AT of ID 7 changes a single row; COMMIT makes the change
    // visible to the next dump.
    REQUIRE(queryList(*c.tools, db,
                      "UPDATE ORDERS SET PLACED_AT = DATEADD(1 MILLISECOND TO PLACED_AT) WHERE "
                      "ID = 7;\nCOMMIT;\n",
                      &error));
    for (const TableCheck& table : checkAgainstReference(db, everything)) {
        CAPTURE(table.table);
        // Only ORDERS has one row move from exact to other; every other table stays exact.
        const std::size_t changed = table.table == "ORDERS" ? 1 : 0;
        CHECK(table.exactRows == table.referenceRows - changed);
        CHECK(table.otherRows == changed);
    }
}

TEST_CASE("every row lies on data pages of its table, and its blobs on its data and blob pages") {
    SmallCorpus& c = corpusOnce();
    const PageFile& file = c.pristine->file();
    std::size_t blobPages = 0;
    for (const ReferenceTable& table : c.pristine->reference().tables) {
        CAPTURE(table.name);
        for (const ReferenceRow& row : table.rows) {
            // Each row must have at least two page ranges, each on a data page of its own relation
            // or on a blob page.
            REQUIRE(row.footprint.size() >= 2);
            for (const PageRange& range : row.footprint) {
                const unsigned char type = file.typeOf(range.page);
                REQUIRE((type == ods::dataPage || type == ods::blobPage));
                if (type == ods::dataPage)
                    CHECK(file.relationOf(range.page) == table.relation);
                else
                    ++blobPages;
                // A range must end within its page.
                CHECK(range.offset + range.length <= file.pageSize());
            }
        }
    }
    CHECK(blobPages > 0); // some bodies are larger than a page
}

TEST_CASE("a damaged copy differs from the pristine one only in the pages its kind touches") {
    SmallCorpus& c = corpusOnce();
    const PageFile& pristine = c.pristine->file();
    const std::uint32_t pageSize = pristine.pageSize();
    for (const DamageKind& kind : damageKinds()) {
        std::vector<std::string> copies;
        // At most two variants of each kind are made, fewer if the kind offers fewer for this
        // database's map.
        for (int copy = 0; copy < std::min(2, kind.variants(c.pristine->map())); ++copy) {
            CAPTURE(kind.name);
            CAPTURE(copy);
            std::string bytes = pristine.bytes();
            std::string error;
            const std::optional<Damage> damage =
                damageCopy(kind, c.pristine->map(), copy, bytes, &error);
            REQUIRE_MESSAGE(damage, error);
            std::string again = pristine.bytes();
            // Damaging a fresh copy with the same kind and variant must give the same bytes.
            REQUIRE(damageCopy(kind, c.pristine->map(), copy, again, &error));
            CHECK(again == bytes); // the same copy every time
            // The variants of one kind must differ from each other.
            CHECK(std::find(copies.begin(), copies.end(), bytes) == copies.end());
            copies.push_back(bytes);

            // A truncating damage is checked only as a shorter prefix of the pristine file, since
            // the page comparison below needs equal sizes.
            if (damage->truncatedTo) {
                CHECK(bytes.size() == *damage->truncatedTo);
                CHECK(bytes.size() < pristine.bytes().size());
                CHECK(pristine.bytes().compare(0, bytes.size(), bytes) == 0);
                continue;
            }
            REQUIRE(bytes.size() == pristine.bytes().size());
            REQUIRE(!damage->pages.empty());
            const std::set<std::uint32_t> touched(damage->pages.begin(), damage->pages.end());
            std::size_t changed = 0;
            for (std::uint32_t page = 0; page < pristine.pageCount(); ++page) {
                // Pages are compared one page size at a time; any page that differs must be in the
                // damage's page list.
                if (bytes.compare(std::size_t(page) * pageSize, pageSize, pristine.bytes(),
                                  std::size_t(page) * pageSize, pageSize) == 0)
                    continue;
                ++changed;
                CAPTURE(page);
                CHECK(touched.count(page) == 1);
            }
            // Something must have changed, though these checks allow a listed page to stay the
            // same.
            CHECK(changed > 0);
            for (const std::uint32_t page : touched) {
                CAPTURE(page);
                const unsigned char type = pristine.typeOf(page);
                // Each listed page must, in the pristine file, be of a page type the kind says it
                // touches.
                CHECK(std::count(kind.touchedTypes.begin(), kind.touchedTypes.end(), type) == 1);
            }
        }
    }
}

TEST_CASE("the physical limit of an undamaged copy is every row, of a zeroed page all but its "
          "rows") {
    SmallCorpus& c = corpusOnce();
    const Reference& reference = c.pristine->reference();
    CHECK(PhysicalLimit(reference, {}).rows() == reference.rowCount());

    std::string bytes = c.pristine->file().bytes();
    std::string error;
    const std::optional<Damage> damage =
        damageCopy(*findDamageKind("data-page-zeroed"), c.pristine->map(), 0, bytes, &error);
    REQUIRE_MESSAGE(damage, error);
    REQUIRE(damage->pages.size() == 1);
    const PhysicalLimit limit(reference, damage->destroyed);
    std::size_t onPage = 0;
    for (const ReferenceTable& table : reference.tables) {
        for (const ReferenceRow& row : table.rows)
            onPage += std::any_of(row.footprint.begin(), row.footprint.end(),
                                  [&](const PageRange& r) { return r.page == damage->pages[0]; });
    }
    CHECK(onPage > 0);
    // The limit is every row minus those on the zeroed page.
    CHECK(limit.rows() == reference.rowCount() - onPage);

    // The engine agrees: what gfix -mend and a backup keep of that copy, restored with its
    // indexes left inactive (so no key can refuse a row), is exactly the limit.
    const std::string damaged = c.folder.filePath("zeroed-page.fdb");
    REQUIRE(testsupport::writeFile(damaged, bytes));
    const std::string backup = c.folder.filePath("zeroed-page.gbk");
    const std::string restored = c.folder.filePath("zeroed-page-restored.fdb");
    const std::vector<std::string> login = {"-user", c.tools->user(), "-password",
                                            c.tools->password()};
    const auto run = [&](const std::string& tool, std::vector<std::string> args) {
        // The login goes right after the tool's first argument, so a line reads tool, switch,
        // login, then files.
        args.insert(args.begin() + 1, login.begin(), login.end());
        return c.tools->run(tool, args);
    };
    // The mend is checked, not required; the backup and restore must succeed for the comparison to
    // run.
    CHECK(run("gfix", {"-mend", damaged}).succeeded());
    // -G backs up without garbage collection, and -I restores with indexes inactive.
    REQUIRE(run("gbak", {"-B", damaged, backup, "-G"}).succeeded());
    REQUIRE(run("gbak", {"-R", backup, restored, "-I"}).succeeded());
    for (const TableCheck& table : checkAgainstReference(restored, limit)) {
        CAPTURE(table.table);
        // Each table keeps exactly the rows the limit allows, and no row differs from the
        // reference.
        CHECK(table.exactRows == table.limitRows);
        CHECK(table.otherRows == 0);
    }
}

TEST_CASE("today's tool lines come from the program's scripts; a repair command plugs in") {
    SmallCorpus& c = corpusOnce();
    // Passo 1 gives three tool lines; the password goes through as one argument, ':' and '%'
    // included.
    const auto passo1 = toolLinesOfStep(1, "root", "se:cr%et", "/dados/EMPRESA.GDB", 4096);
    REQUIRE(passo1.size() == 3);
    CHECK(passo1[0] == std::vector<std::string>{"gfix", "-L", "-user", "root", "-password",
                                                "se:cr%et", "/dados/EMPRESA.GDB"});
    // Where the console sends a tool's output is no argument of it.
    CHECK(passo1[2] == std::vector<std::string>{"gfix", "-V", "-full", "-user", "root", "-password",
                                                "se:cr%et", "/dados/EMPRESA.GDB"});
    // Passo 4 restores from Backup.gbk with the page size given after -P, 8192 here, then runs
    // gfix -L on the database.
    const auto passo4 = toolLinesOfStep(4, "root", "x", "/dados/EMPRESA.GDB", 8192);
    REQUIRE(passo4.size() == 2);
    CHECK(passo4[0] == std::vector<std::string>{"gbak", "-R", "-V", "-P", "8192", "-user", "root",
                                                "-password", "x", "Backup.gbk",
                                                "/dados/EMPRESA.GDB"});
    CHECK(passo4[1] == std::vector<std::string>{"gfix", "-L", "-user", "root", "-password", "x",
                                                "/dados/EMPRESA.GDB"});

    // A "repair" that only copies: on an undamaged copy it leaves every row exactly right.
    const std::string damaged = copyOfPristine("to-copy.fdb");
    const std::string repaired = c.folder.filePath("copied.fdb");
    const std::string work = c.folder.filePath("copy-work");
    ::mkdir(work.c_str(), 0755);
    // With cp the repaired file is produced by a single successful command, and it holds every row
    // exactly as in the reference.
    const RepairOutcome outcome = CommandRepair("cp", 60).run(*c.tools, damaged, repaired, work);
    CHECK(outcome.produced);
    REQUIRE(outcome.lines.size() == 1);
    CHECK(outcome.lines[0].result.succeeded());
    const PhysicalLimit everything(c.pristine->reference(), {});
    for (const TableCheck& table : checkAgainstReference(repaired, everything))
        CHECK(table.exactRows == table.referenceRows);

    // true exits 0 but writes no file, so nothing is produced even though the command succeeded.
    const RepairOutcome nothing =
        CommandRepair("true", 60).run(*c.tools, damaged, c.folder.filePath("none.fdb"), work);
    CHECK(!nothing.produced);
}
