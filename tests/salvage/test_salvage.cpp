// corrigex-resgate on backups that gbak cannot restore and a database gbak cannot back up.
#include "DatabaseFileReader.h"
#include "Files.h"
#include "FirebirdTools.h"
#include "PageDamage.h"
#include "ValueText.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <functional>
#include <set>
#include <sys/wait.h>

using namespace recovery_test;

namespace {

// What one shell line ended with: its exit code and the text it printed, as runShell reports them.
struct Shell {
    int status = -1;
    std::string output;
};

// Every command of the line shares the test's lock folder and gets the password from the
// environment only; the databases are made by SYSDBA, as FirebirdTools logs in.
Shell shell(const std::string& command) {
    // Static, so it is made on the first call and shared by every command of the whole test run;
    // tools started by different calls then meet the same lock files.
    static testsupport::TempFolder lock;
    // Exported rather than prefixed, so every program the line starts inherits it, not just the
    // first. ISC_PASSWORD and ToolPassword both carry the same password.
    const std::string environment = "export FIREBIRD_LOCK=" + quoted(lock.path()) +
                                    " ISC_USER=SYSDBA ISC_PASSWORD=x ToolPassword=x; ";
    const ToolRun run = runShell(environment + command);
    return {run.exitCode, run.output};
}

// Runs the salvage program under test with the shared environment; the arguments are pasted in as
// given, so any path in them must already be quoted.
Shell resgate(const std::string& arguments) {
    return shell(quoted(CORRIGEX_RESGATE) + " " + arguments);
}

// Every entry name in the folder, "." and ".." included; a folder that cannot be opened gives an
// empty set. Tests compare two listings to show that a run created or left no file.
std::set<std::string> listing(const std::string& folder) {
    std::set<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir))
            names.insert(entry->d_name);
        closedir(dir);
    }
    return names;
}

// Each row of the table as text, fields by name, the set-aside reason left out; sorted.
std::vector<std::string> rowsOf(const std::string& path, const std::string& table,
                                std::vector<std::string>* reasons = nullptr) {
    std::string error;
    // REQUIRE stops the test if the file cannot be opened at all, while a missing table returns no
    // rows, which later comparisons treat as an empty table.
    auto reader = recovery::DatabaseFileReader::open(path, &error);
    REQUIRE_MESSAGE(reader, path << ": " << error);
    const recovery::TableInfo* info = reader->table(table);
    if (!info)
        return {};
    // Only fields with a present descriptor are printed, ordered by name, so a row's text does not
    // depend on field positions: fields ID then CODE in the table still print as CODE=...|ID=...|.
    std::vector<std::size_t> order;
    for (std::size_t f = 0; f < info->fields.size(); ++f)
        if (info->fields[f].descriptor.present())
            order.push_back(f);
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return info->fields[a].name < info->fields[b].name;
    });
    std::vector<std::string> rows;
    reader->readRows(*info, [&](recovery::Row&& row) {
        std::string text;
        for (const std::size_t f : order) {
            // This column exists only in a set-aside file; leaving it out of the text lets a
            // set-aside row compare equal to the same row read from a restored table.
            if (info->fields[f].name == "MOTIVO_RESGATE") {
                if (reasons)
                    reasons->push_back(recovery::valueText(row.values[f]));
                continue;
            }
            text += info->fields[f].name + "=" + recovery::valueText(row.values[f]) + "|";
        }
        rows.push_back(text);
    });
    // Sorted, so two files holding the same rows in different storage order give equal vectors.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The four tables of the business database, compared one by one after each run.
const std::vector<std::string> tables{"CUSTOMERS", "ORDERS", "ORDER_ITEMS", "AUDIT_LOG"};

// Customers, their orders and the orders' items, a unique code, a trigger that logs each
// order, a generator, a computed column; a Firebird 3 database of 4 KB pages.
std::string businessDatabase(const FirebirdTools& tools, const std::string& path) {
    // 300 customers with unique codes C1 to C300; 3000 orders spread over them by MOD; 6000 items,
    // two per order. Only item 3001 gets a parent, item 1, from the IIF. AUDIT_LOG is filled by
    // the trigger and then emptied, so any row found there later was written by the trigger during
    // a load. GEN_ORDERS is set to 4242 and never advanced by the inserts.
    const std::string sql =
        tools.createDatabase(path, 4096) +
        "CREATE TABLE CUSTOMERS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40) CHARACTER SET"
        " UTF8 NOT NULL, CODE VARCHAR(12) NOT NULL UNIQUE);\n"
        "CREATE TABLE ORDERS (ID INTEGER NOT NULL PRIMARY KEY, CUSTOMER_ID INTEGER NOT NULL"
        " REFERENCES CUSTOMERS (ID), PLACED TIMESTAMP, TOTAL NUMERIC(12,2), RATE DOUBLE"
        " PRECISION, NOTE BLOB SUB_TYPE TEXT, DOUBLED COMPUTED BY (TOTAL * 2));\n"
        "CREATE TABLE ORDER_ITEMS (ID INTEGER NOT NULL PRIMARY KEY, ORDER_ID INTEGER NOT NULL"
        " REFERENCES ORDERS (ID), QTY SMALLINT, PRICE NUMERIC(18,4), PARENT_ITEM INTEGER"
        " REFERENCES ORDER_ITEMS (ID), D DATE, T TIME);\n"
        "CREATE TABLE AUDIT_LOG (N INTEGER);\n"
        "CREATE GENERATOR GEN_ORDERS; SET GENERATOR GEN_ORDERS TO 4242;\n"
        "SET TERM ^;\n"
        "CREATE TRIGGER ORDERS_AI FOR ORDERS AFTER INSERT AS BEGIN"
        " INSERT INTO AUDIT_LOG VALUES (NEW.ID); END^\n"
        "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN\n"
        " WHILE (I <= 300) DO BEGIN INSERT INTO CUSTOMERS VALUES (:I, 'Cliente ' || :I ||"
        " ' ção ''q''', 'C' || :I); I = I + 1; END\n"
        " I = 1;\n"
        " WHILE (I <= 3000) DO BEGIN INSERT INTO ORDERS (ID, CUSTOMER_ID, PLACED, TOTAL, RATE,"
        " NOTE) VALUES (:I, MOD(:I, 300) + 1, DATEADD(:I MINUTE TO TIMESTAMP"
        " '2024-01-01 10:00:00.1234'), :I * 1.25 - 2000, 1.0 / :I, 'nota ' || :I); I = I + 1;"
        " END\n"
        " I = 1;\n"
        " WHILE (I <= 6000) DO BEGIN INSERT INTO ORDER_ITEMS VALUES (:I, MOD(:I, 3000) + 1,"
        " MOD(:I, 7), :I * 0.0001 - 0.3, IIF(MOD(:I, 3000) = 1 AND :I > 3000, :I - 3000, NULL),"
        " DATEADD(:I DAY TO DATE '1899-12-30'), DATEADD(:I SECOND TO TIME '00:00:00.0001'));"
        " I = I + 1; END\n"
        "END^\n"
        "SET TERM ;^\n"
        // An item whose parent item comes later: it goes in on a second pass.
        "UPDATE ORDER_ITEMS SET PARENT_ITEM = 6000 WHERE ID = 2;\n"
        "COMMIT;\nDELETE FROM AUDIT_LOG;\nCOMMIT;\n";
    // Empty on success, isql's output otherwise, so callers REQUIRE an empty result and see the
    // output when it is not.
    const ToolRun run = tools.isql(sql);
    return run.ok() ? std::string() : run.output;
}

// The "@" prefix marks where the number starts in output that holds other text as well; stoi reads
// the digits after it and stops at the first non-digit.
int relationId(const FirebirdTools& tools, const std::string& database, const std::string& name) {
    const ToolRun run = tools.isql("SET HEADING OFF;\nSELECT '@' || RDB$RELATION_ID FROM"
                                   " RDB$RELATIONS WHERE RDB$RELATION_NAME = '" +
                                       name + "';\n",
                                   database);
    const std::size_t at = run.output.find('@');
    REQUIRE(at != std::string::npos);
    return std::stoi(run.output.substr(at + 1));
}

// Zeroes the first data page of the table whose first record is a row, not a blob: gbak -B
// stops at a lost page of rows, and goes on past one of blobs.
void zeroFirstDataPage(const std::string& from, const std::string& to, int relation) {
    std::string bytes = testsupport::readFile(from);
    REQUIRE(bytes.size() > 4096);
    // Little-endian 16-bit read: bytes 0x00 then 0x10 give 4096.
    const auto u16 = [&](std::size_t at) {
        return unsigned(static_cast<unsigned char>(bytes[at])) |
               unsigned(static_cast<unsigned char>(bytes[at + 1])) << 8;
    };
    // The page size comes from offset 16 of the first page, so the scan steps by the file's own
    // page size instead of assuming 4096.
    const std::size_t pageSize = u16(16);
    bool zeroed = false;
    // Starts at the second page and stops at the first match, so exactly one page is zeroed; a
    // partial trailing page is never looked at.
    for (std::size_t at = pageSize; !zeroed && at + pageSize <= bytes.size(); at += pageSize) {
        // The first slot's offset, stored at page offset 24, counts from the start of the page.
        const std::size_t record = at + u16(at + 24);
        // A page matches when its first byte is 5, the relation at offset 20 is the given one, the
        // slot count at 22 is nonzero, the first slot's length at 26 is nonzero, the record header
        // fits in the page, and bit 16 of the record's flags, which the conferir test skips as a
        // blob, is clear.
        if (bytes[at] == 5 && int(u16(at + 20)) == relation && u16(at + 22) > 0 &&
            u16(at + 26) > 0 && record + 12 <= at + pageSize && (u16(record + 10) & 16) == 0) {
            // Overwrites the whole page with zeros, keeping the file's length, so every later page
            // stays at its offset.
            bytes.replace(at, pageSize, pageSize, '\0');
            zeroed = true;
        }
    }
    // Without a matching page the loss cannot be simulated, so the test stops here.
    REQUIRE(zeroed);
    REQUIRE(testsupport::writeFile(to, bytes));
}

// What the target must hold of a backup: every row of it, in the target or set aside.
struct Case {
    // The name is captured for failure messages. An empty reason, tested as *c.reason throughout,
    // means no damage, a clean exit and no set-aside file.
    const char* name;
    const char* reason;   // in every set-aside row's reason
    std::string tableHit; // the table whose rows are set aside
    std::size_t setAside; // 0: as many as the source's orphans
    bool business;        // the Firebird 3 business database, with trigger and generator
};

// A Firebird 2.5 backup of a table whose rows the declared rules refuse: the system tables
// changed after the rows went in.
std::string legacyBackup(const FirebirdTools& tools, const testsupport::Folder& folder,
                         const std::string& rules) {
    const std::string database = folder.filePath("legacy.fdb");
    // Row 2 has a NULL name and a code differing from row 1's only in case; both are accepted when
    // inserted. The rules statement runs after they are committed and edits the system tables, so
    // restoring the backup refuses one row.
    const ToolRun made = tools.isql(
        tools.createDatabase(database, 4096) +
        "CREATE TABLE CUSTOMERS (ID INTEGER NOT NULL, NAME VARCHAR(40) CHARACTER SET UTF8,"
        " CODE VARCHAR(12) CHARACTER SET UTF8 NOT NULL);\n"
        "CREATE UNIQUE INDEX CUSTOMERS_CODE ON CUSTOMERS (CODE);\n"
        "INSERT INTO CUSTOMERS VALUES (1, 'Ana', 'x');\n"
        "INSERT INTO CUSTOMERS VALUES (2, NULL, 'X');\n"
        "INSERT INTO CUSTOMERS VALUES (3, 'Bia', 'y');\n"
        "COMMIT;\n" +
        rules + "COMMIT;\n");
    REQUIRE_MESSAGE(made.ok(), made.output);
    // The 2.5 tools run from their unpacked folder with their own library path; the ISC_PASSWORD
    // prefix overrides the exported one for this command only.
    const std::string root = std::string(CORRIGEX_TEST_BIN_DIR) + "/firebird/2.5";
    const Shell backup =
        shell("FIREBIRD=" + quoted(root) + " LD_LIBRARY_PATH=" + quoted(root + "/lib") + " " +
              "ISC_PASSWORD=masterkey " + quoted(root + "/bin/gbak") + " -B -user SYSDBA " +
              quoted(database) + " " + quoted(folder.filePath("Backup.gbk")));
    REQUIRE_MESSAGE(backup.status == 0, backup.output);
    return folder.filePath("Backup.gbk");
}

// The shell's export of the unpacked tools of that version, first on the PATH, with their own
// lock folder; more variables may follow before the ";".
std::string versionsTools(const std::string& version, const std::string& lockFolder) {
    // Putting this version's bin folder first makes bare gbak, isql and gfix in the rest of the
    // line resolve to it; "$PATH" is left escaped for the shell to expand.
    const std::string root = std::string(CORRIGEX_TEST_BIN_DIR) + "/firebird/" + version;
    return "export FIREBIRD_LOCK=" + quoted(lockFolder) + " FIREBIRD=" + quoted(root) +
           " LD_LIBRARY_PATH=" + quoted(root + "/lib") + " PATH=" + quoted(root + "/bin") +
           ":\"$PATH\"";
}

// Runs the query through isql-fb from the PATH and returns the text between "@" and the next space
// or newline: output "@4242" then a newline gives "4242".
std::string isqlValue(const std::string& database, const std::string& query) {
    const Shell run = shell(
        "echo " + quoted("SET HEADING OFF; SELECT '@' || (" + query + ") FROM RDB$DATABASE;") +
        " | isql-fb -q " + quoted(database));
    const std::size_t at = run.output.find('@');
    REQUIRE_MESSAGE(at != std::string::npos, run.output);
    return run.output.substr(at + 1, run.output.find_first_of(" \n", at) - at - 1);
}

// The salvage's backup of the damaged database, ending well, restored by gbak; the restored
// file's path.
std::string backedUpAndRestored(const testsupport::TempFolder& folder, const std::string& damaged,
                                const std::string& report) {
    // The exit code is CHECKed, not REQUIREd, so a failing backup is reported yet the restore
    // still runs and the caller's checks show what came through.
    const std::string backup = folder.filePath("Backup.gbk");
    const Shell run = resgate("backup -user SYSDBA -relatorio " + quoted(report) + " " +
                              quoted(damaged) + " " + quoted(backup));
    INFO(run.output);
    CHECK(run.status == 0);
    const std::string restored = folder.filePath("restored.fdb");
    // gbak -R must restore the salvage's backup; if it cannot, nothing after this is meaningful.
    const Shell restore = shell("gbak -R " + quoted(backup) + " " + quoted(restored));
    REQUIRE_MESSAGE(restore.status == 0, restore.output);
    return restored;
}

} // namespace

TEST_CASE("restaurar makes the database of every row the rules accept, the others set aside") {
    std::string why;
    // Firebird 3.0 is required: the business cases use it to build their databases.
    const std::optional<FirebirdTools> fb3 = FirebirdTools::forVersion("3.0", &why);
    REQUIRE_MESSAGE(fb3, why);
    // 2.5 is optional; the cases needing it are skipped when it is missing, while the 3.0 cases
    // still run.
    const std::optional<FirebirdTools> fb25 = FirebirdTools::forVersion("2.5", &why);

    // The lost page's case counts its expected set-aside rows from the source, shown by 0; the two
    // legacy cases each expect exactly one refused row; the last case expects nothing set aside.
    const Case cases[] = {
        {"a lost page of ORDERS", "registro pai ausente", "ORDER_ITEMS", 0, true},
        {"a duplicate under a unique index", "chave duplicada \"CUSTOMERS_CODE\"", "CUSTOMERS", 1,
         false},
        {"a NULL in a NOT NULL column", "NULL em coluna NOT NULL", "CUSTOMERS", 1, false},
        {"no damage", "", "", 0, true},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        testsupport::TempFolder folder;
        std::string backup = folder.filePath("Backup.gbk");
        if (c.business) {
            const std::string original = folder.filePath("original.fdb");
            REQUIRE(businessDatabase(*fb3, original).empty());
            if (*c.reason) {
                // Passos 2 and 3 as the repair runs them: the lost page mended away, then a
                // backup whose items lost their orders.
                zeroFirstDataPage(original, folder.filePath("damaged.fdb"),
                                  relationId(*fb3, original, "ORDERS"));
                // The exit code is required to be 0 so that the backup after it reads a mended
                // file.
                REQUIRE(shell("gfix -mend " + quoted(folder.filePath("damaged.fdb"))).status == 0);
                REQUIRE(shell("gbak -B " + quoted(folder.filePath("damaged.fdb")) + " " +
                              quoted(backup))
                            .status == 0);
            } else {
                REQUIRE(shell("gbak -B " + quoted(original) + " " + quoted(backup)).status == 0);
            }
        } else {
            if (!fb25) {
                MESSAGE("skipped, Firebird 2.5 missing: " << why);
                continue;
            }
            // The rules statement follows the reason: a NULL case sets NAME's null flag, the
            // others change CODE's collation.
            backup = legacyBackup(*fb25, folder,
                                  std::string(c.reason).find("NULL") != std::string::npos
                                      ? "UPDATE RDB$RELATION_FIELDS SET RDB$NULL_FLAG = 1 WHERE"
                                        " RDB$FIELD_NAME = 'NAME';\n"
                                      : "UPDATE RDB$RELATION_FIELDS SET RDB$COLLATION_ID = 3"
                                        " WHERE RDB$FIELD_NAME = 'CODE';\n");
        }
        // A plain gbak -R must fail exactly when the case has damage, and succeed on the clean
        // backup, so the salvage is shown to be needed only where it is.
        const Shell plain =
            shell("gbak -R " + quoted(backup) + " " + quoted(folder.filePath("plain.fdb")));
        CHECK((plain.status == 0) == (*c.reason == 0));
        const std::string expected = folder.filePath("expected.fdb");
        // -I leaves indexes inactive and -N skips validity checks, so every row of the backup
        // lands in expected.fdb; it is the reference that target plus set-aside rows must equal.
        REQUIRE(shell("gbak -R -I -N " + quoted(backup) + " " + quoted(expected)).status == 0);

        const std::string target = folder.filePath("Banco.fdb");
        // An earlier repair's set-aside file stays; this run takes the next name.
        const bool earlier = c.business && *c.reason;
        if (earlier)
            REQUIRE(folder.write("Banco.linhas-separadas.fdb", "earlier"));
        // With an earlier file already there, this run's set-aside file takes a ".2" before the
        // extension, and the earlier one must keep its content.
        const std::string setAside = folder.filePath(earlier ? "Banco.linhas-separadas.2.fdb"
                                                             : "Banco.linhas-separadas.fdb");
        const std::string report = folder.filePath("relatorio.txt");
        const Shell run = resgate("restaurar -user SYSDBA -relatorio " + quoted(report) + " " +
                                  quoted(backup) + " " + quoted(target));
        if (earlier)
            CHECK(folder.read("Banco.linhas-separadas.fdb") == "earlier");
        INFO(run.output);
        // Exit 1 when rows were set aside, 0 when every row went into the target.
        CHECK(run.status == (*c.reason ? 1 : 0));
        if (c.business && !*c.reason)
            CHECK(run.output.find("1 carregadas numa nova passagem") != std::string::npos);
        REQUIRE(testsupport::exists(target));
        CHECK(testsupport::exists(setAside) == (*c.reason != 0));
        // No working file whose name holds "resgate" may remain in the folder once the run ends.
        for (const std::string& name : listing(folder.path()))
            CHECK(name.find("resgate") == std::string::npos);

        std::size_t asideRows = 0;
        for (const std::string& table : tables) {
            CAPTURE(table);
            std::vector<std::string> reasons;
            // Target rows plus set-aside rows, sorted, must equal the reference's rows, so no row
            // is lost or loaded twice; set-aside rows may come only from the case's table, and
            // each one's reason must hold the case's text.
            std::vector<std::string> rows = rowsOf(target, table);
            const std::vector<std::string> aside =
                *c.reason ? rowsOf(setAside, table, &reasons) : std::vector<std::string>();
            asideRows += aside.size();
            for (const std::string& reason : reasons)
                CHECK(reason.find(c.reason) != std::string::npos);
            CHECK((aside.empty() || table == c.tableHit));
            rows.insert(rows.end(), aside.begin(), aside.end());
            std::sort(rows.begin(), rows.end());
            CHECK(rows == rowsOf(expected, table)); // every row of the backup, once
        }
        // A fixed count is checked exactly; with 0 and damage, only some set-aside row is
        // required, since the orphan count depends on which page was zeroed.
        if (c.setAside)
            CHECK(asideRows == c.setAside);
        else if (*c.reason)
            CHECK(asideRows > 0);

        // No index may be left inactive in the target, and it must hold as many user indexes as
        // the reference.
        CHECK(isqlValue(target, "SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_INACTIVE = 1") ==
              "0");
        CHECK(isqlValue(target, "SELECT COUNT(*) FROM RDB$INDICES WHERE"
                                " COALESCE(RDB$SYSTEM_FLAG, 0) = 0") ==
              isqlValue(expected, "SELECT COUNT(*) FROM RDB$INDICES WHERE"
                                  " COALESCE(RDB$SYSTEM_FLAG, 0) = 0"));
        // The report is tab-separated lines: resultado reads incompleto when rows were set aside
        // and completo otherwise, and a separadas line naming the set-aside file appears only in
        // the first case.
        const std::string text = testsupport::readFile(report);
        CHECK(text.find("\nresultado\t" + std::string(*c.reason ? "incompleto" : "completo") +
                        "\n") != std::string::npos);
        CHECK((text.find("\nseparadas\t" + setAside + "\n") != std::string::npos) ==
              (*c.reason != 0));
        if (c.business) {
            // Seven: a primary key on each of the three tables, three foreign keys, one from
            // ORDERS and two from ORDER_ITEMS, and the unique code.
            CHECK(isqlValue(target, "SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS WHERE"
                                    " RDB$CONSTRAINT_TYPE IN ('FOREIGN KEY', 'UNIQUE',"
                                    " 'PRIMARY KEY') AND RDB$RELATION_NAME IN ('CUSTOMERS',"
                                    " 'ORDERS', 'ORDER_ITEMS')") == "7");
            // The trigger must be active, yet AUDIT_LOG, emptied in the source, must stay empty,
            // so loading 3000 orders did not fire it.
            CHECK(isqlValue(target, "SELECT RDB$TRIGGER_INACTIVE FROM RDB$TRIGGERS WHERE"
                                    " RDB$TRIGGER_NAME = 'ORDERS_AI'") == "0");
            CHECK(isqlValue(target, "SELECT COUNT(*) FROM AUDIT_LOG") == "0");
            // 4242 was set in the source and never advanced, so it must come through unchanged.
            CHECK(isqlValue(target, "SELECT GEN_ID(GEN_ORDERS, 0) FROM RDB$DATABASE") == "4242");
            // The CUSTOMERS line must read exactly: 300 and 300, then 0, an empty field and two
            // more zeros.
            CHECK(text.find("tabela\tCUSTOMERS\t300\t300\t0\t\t0\t0\n") != std::string::npos);
            if (*c.reason)
                CHECK(text.find("tabela\tORDER_ITEMS\t6000\t" + std::to_string(6000 - asideRows) +
                                "\t" + std::to_string(asideRows) + "\tregistro pai ausente") !=
                      std::string::npos);
        } else {
            // The legacy table has three rows: two loaded, one set aside.
            CHECK(text.find("tabela\tCUSTOMERS\t3\t2\t1\t") != std::string::npos);
        }
    }
}

TEST_CASE("restaurar refuses a target, set-aside or report file that exists, writing nothing") {
    std::string why;
    const std::optional<FirebirdTools> fb3 = FirebirdTools::forVersion("3.0", &why);
    REQUIRE_MESSAGE(fb3, why);
    testsupport::TempFolder folder;
    const std::string original = folder.filePath("original.fdb");
    REQUIRE(businessDatabase(*fb3, original).empty());
    const std::string backup = folder.filePath("Backup.gbk");
    REQUIRE(shell("gbak -B " + quoted(original) + " " + quoted(backup)).status == 0);
    const std::string options = "-separadas " + quoted(folder.filePath("separadas.fdb")) +
                                " -relatorio " + quoted(folder.filePath("relatorio.txt"));
    // Each output path is made to exist in turn; the run must exit 2, create no file and leave
    // that file's content alone, and the file is removed before the next round.
    for (const char* existing : {"Banco.fdb", "separadas.fdb", "relatorio.txt"}) {
        CAPTURE(existing);
        REQUIRE(folder.write(existing, "keep"));
        const std::set<std::string> before = listing(folder.path());
        const Shell run = resgate("restaurar -user SYSDBA " + options + " " + quoted(backup) + " " +
                                  quoted(folder.filePath("Banco.fdb")));
        CHECK(run.status == 2);
        CHECK(listing(folder.path()) == before);
        CHECK(folder.read(existing) == "keep");
        REQUIRE(std::remove(folder.filePath(existing).c_str()) == 0);
    }
    // What an unfinished gbak -R left goes aside when asked, and once the database is made,
    // away.
    REQUIRE(folder.write("Banco.fdb", "unfinished"));
    // -afasta-existente moves the existing target out of the way and, once the database is made,
    // deletes it, so no entry starting with "Banco.fdb." remains.
    const Shell aside = resgate("restaurar -user SYSDBA -afasta-existente " + quoted(backup) + " " +
                                quoted(folder.filePath("Banco.fdb")));
    INFO(aside.output);
    CHECK(aside.status == 0);
    CHECK(rowsOf(folder.filePath("Banco.fdb"), "ORDERS") == rowsOf(original, "ORDERS"));
    for (const std::string& name : listing(folder.path()))
        CHECK(name.find("Banco.fdb.") == std::string::npos);
    REQUIRE(std::remove(folder.filePath("Banco.fdb").c_str()) == 0);
    // A missing target path, then a missing -user, are each refused with exit 2.
    CHECK(resgate("restaurar -user SYSDBA " + quoted(backup)).status == 2);
    CHECK(resgate("restaurar " + quoted(backup) + " " + quoted(folder.filePath("Banco.fdb")))
              .status == 2);
    const std::set<std::string> before = listing(folder.path());
    // backup refuses an existing output file in the same way, leaving the folder as it was.
    CHECK(resgate("backup -user SYSDBA " + quoted(original) + " " + quoted(backup)).status == 2);
    CHECK(listing(folder.path()) == before);
}

TEST_CASE("restaurar with Firebird 4.0's tools keeps identity columns, ALWAYS ones too, and "
          "Firebird 4's types") {
    std::string why;
    const std::optional<FirebirdTools> fb4 = FirebirdTools::forVersion("4.0", &why);
    if (!fb4) {
        MESSAGE("skipped: " << why);
        return;
    }
    testsupport::TempFolder folder;
    // versionsTools' export comes after the one shell() makes, so its own FIREBIRD_LOCK and its
    // PATH win for these commands.
    testsupport::TempFolder lock;
    const std::string original = folder.filePath("original.fdb");
    // Covers ALWAYS and BY DEFAULT identity, BOOLEAN, INT128 at its largest value, NUMERIC(30,3),
    // time zones by offset and by region, a binary blob and DECFLOAT of both sizes; the second row
    // leaves several columns NULL.
    const ToolRun made = fb4->isql(
        fb4->createDatabase(original, 8192) +
        "CREATE TABLE P (ID INTEGER GENERATED ALWAYS AS IDENTITY PRIMARY KEY, NAME VARCHAR(20)"
        " CHARACTER SET UTF8 NOT NULL, OK BOOLEAN, BIG INT128, N30 NUMERIC(30,3),"
        " TZ TIMESTAMP WITH TIME ZONE, B BLOB SUB_TYPE BINARY, F FLOAT, DF DECFLOAT(16),"
        " DQ DECFLOAT(34));\n"
        "CREATE TABLE Q (ID INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,"
        " PID INTEGER REFERENCES P (ID));\n"
        "INSERT INTO P (NAME, OK, BIG, N30, TZ, B, F, DF, DQ) VALUES ('a''b', TRUE,"
        " 170141183460469231731687303715884105727, -123456789012345678901234567.891,"
        " TIMESTAMP '2024-02-29 23:59:59.9999 +03:00', x'00FF10', 1.5, -9.876543210987654E-100,"
        " 123456789012345678901234567890.1234);\n"
        "INSERT INTO P (NAME, OK, TZ, DF, DQ) VALUES ('ção', FALSE,"
        " TIMESTAMP '2024-01-01 00:00:00 America/Sao_Paulo', 1.250, -1E-6000);\n"
        "INSERT INTO Q (PID) VALUES (1);\nINSERT INTO Q (PID) VALUES (2);\nCOMMIT;\n");
    REQUIRE_MESSAGE(made.ok(), made.output);
    const std::string environment = versionsTools("4.0", lock.path()) + "; ";
    const std::string backup = folder.filePath("Backup.gbk");
    REQUIRE(shell(environment + "gbak -B " + quoted(original) + " " + quoted(backup)).status == 0);
    const std::string target = folder.filePath("Banco.fdb");
    const Shell run = shell(environment + quoted(CORRIGEX_RESGATE) + " restaurar -user SYSDBA " +
                            quoted(backup) + " " + quoted(target));
    INFO(run.output);
    CHECK(run.status == 0);
    for (const char* table : {"P", "Q"})
        CHECK(rowsOf(target, table) == rowsOf(original, table));
    // One more insert into each table must return ID 3 without a failed statement, so both
    // identity generators were restored past the two rows already there.
    const Shell next = shell(environment + "echo " +
                             quoted("SET HEADING OFF; INSERT INTO P (NAME) VALUES ('n') RETURNING"
                                    " '@' || ID; INSERT INTO Q (PID) VALUES (1) RETURNING"
                                    " '@' || ID;") +
                             " | isql -q " + quoted(target));
    INFO(next.output);
    CHECK(next.output.find("@3") != std::string::npos);
    CHECK(next.output.find("Statement failed") == std::string::npos);
}

TEST_CASE("backup makes a restorable backup of the rows on a database's intact pages") {
    std::string why;
    const std::optional<FirebirdTools> fb3 = FirebirdTools::forVersion("3.0", &why);
    REQUIRE_MESSAGE(fb3, why);
    testsupport::TempFolder folder;
    const std::string original = folder.filePath("original.fdb");
    REQUIRE(businessDatabase(*fb3, original).empty());
    const std::string damaged = folder.filePath("damaged.fdb");
    zeroFirstDataPage(original, damaged, relationId(*fb3, original, "ORDERS"));
    // gbak -B must fail on the damaged copy; otherwise the salvage has nothing to prove.
    REQUIRE(shell("gbak -B " + quoted(damaged) + " " + quoted(folder.filePath("x.gbk"))).status !=
            0);

    const std::string backup = folder.filePath("Backup.gbk");
    const Shell run =
        resgate("backup -user SYSDBA -relatorio " + quoted(folder.filePath("relatorio.txt")) + " " +
                quoted(damaged) + " " + quoted(backup));
    INFO(run.output);
    CHECK(run.status == 1); // the items of the lost orders are set aside
    REQUIRE(testsupport::exists(backup));
    const std::string restored = folder.filePath("restored.fdb");
    const Shell restore = shell("gbak -R " + quoted(backup) + " " + quoted(restored));
    REQUIRE_MESSAGE(restore.status == 0, restore.output);
    // The set-aside file takes its name from the backup's, with ".linhas-separadas" before the
    // extension.
    const std::string setAside = folder.filePath("Backup.linhas-separadas.fdb");
    // Each table's restored rows plus set-aside rows must equal what the reader finds on the
    // damaged file's readable pages.
    for (const std::string& table : tables) {
        CAPTURE(table);
        std::vector<std::string> rows = rowsOf(restored, table);
        const std::vector<std::string> aside = rowsOf(setAside, table);
        CHECK((aside.empty() || table == "ORDER_ITEMS"));
        rows.insert(rows.end(), aside.begin(), aside.end());
        std::sort(rows.begin(), rows.end());
        CHECK(rows == rowsOf(damaged, table));
    }
    // Fewer than 3000 orders: the zeroed page's rows are gone, not rebuilt.
    CHECK(rowsOf(restored, "ORDERS").size() < 3000);
    // The generator's value and active indexes must survive the salvage's backup and a plain gbak
    // restore.
    CHECK(isqlValue(restored, "SELECT GEN_ID(GEN_ORDERS, 0) FROM RDB$DATABASE") == "4242");
    CHECK(isqlValue(restored, "SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_INACTIVE = 1") ==
          "0");
}

TEST_CASE("backup fails honestly when the system tables are lost, leaving nothing behind") {
    std::string why;
    const std::optional<FirebirdTools> fb3 = FirebirdTools::forVersion("3.0", &why);
    REQUIRE_MESSAGE(fb3, why);
    testsupport::TempFolder folder;
    const std::string original = folder.filePath("original.fdb");
    REQUIRE(businessDatabase(*fb3, original).empty());
    const std::string damaged = folder.filePath("damaged.fdb");
    std::string error;
    // Without its pointer page, nothing says where RDB$RELATIONS' records are.
    REQUIRE_MESSAGE(!damageCopy(original, damaged, Damage::ZeroedPointerPages, 6, &error).empty(),
                    error);
    const std::set<std::string> before = listing(folder.path());
    const std::string report = folder.filePath("relatorio.txt");
    const Shell run = resgate("backup -user SYSDBA -relatorio " + quoted(report) + " " +
                              quoted(damaged) + " " + quoted(folder.filePath("Backup.gbk")));
    INFO(run.output);
    // Exit 3 marks a failed run. Only the report may be new in the folder, and it holds just the
    // failed result line.
    CHECK(run.status == 3);
    std::set<std::string> after = listing(folder.path());
    after.erase("relatorio.txt");
    CHECK(after == before);
    CHECK(testsupport::readFile(report) == "resultado\tfalhou\n");
}

TEST_CASE(
    "backup reads the metadata from a mended copy where the engine cannot open the database") {
    std::string why;
    const std::optional<FirebirdTools> fb3 = FirebirdTools::forVersion("3.0", &why);
    REQUIRE_MESSAGE(fb3, why);
    testsupport::TempFolder folder;
    const std::string original = folder.filePath("original.fdb");
    REQUIRE(businessDatabase(*fb3, original).empty());
    // gfix -mend, as Passo 2 runs it, takes a lost page out of its pointer page.
    const struct {
        Damage damage;
        bool mendedByGfix;
    } cases[] = {{Damage::ZeroedHeader, false},
                 {Damage::ScrambledOldest, false},
                 {Damage::ZeroedTip, false},
                 {Damage::ZeroedRdbIndicesRoot, false},
                 {Damage::ZeroedRdbTriggersPage, false},
                 {Damage::ZeroedRdbPages, false},
                 {Damage::ZeroedRdbRelations, false},
                 {Damage::ZeroedRdbRelations, true},
                 {Damage::ZeroedRdbRelationsTails, false},
                 // gbak reads the metadata then, but it names tables that are gone.
                 {Damage::ZeroedRdbRelationsSecond, true}};
    // Each case damages a fresh copy in its own folder, so one case's leftovers cannot affect the
    // next.
    for (const auto& [damage, mendedByGfix] : cases) {
        CAPTURE(damageName(damage));
        CAPTURE(mendedByGfix);
        testsupport::TempFolder work;
        const std::string damaged = work.filePath("damaged.fdb");
        std::string error;
        REQUIRE_MESSAGE(!damageCopy(original, damaged, damage, 0, &error).empty(), error);
        // gfix's exit code is ignored; the copy only needs to be in whatever state gfix leaves.
        if (mendedByGfix)
            shell("gfix -mend -I " + quoted(damaged));
        // gbak cannot read the metadata, or what it reads does not restore.
        {
            // A scratch folder keeps gbak's files out of the work folder, whose listing must later
            // show only the new backup.
            testsupport::TempFolder scratch;
            const std::string metadata = scratch.filePath("x.gbk");
            // The case is only worth testing when gbak alone cannot back up the metadata, or backs
            // it up in a form that will not restore.
            REQUIRE((shell("gbak -B -M " + quoted(damaged) + " " + quoted(metadata)).status != 0 ||
                     shell("gbak -R " + quoted(metadata) + " " + quoted(scratch.filePath("x.fdb")))
                             .status != 0));
        }
        const std::set<std::string> before = listing(work.path());

        const std::string backup = work.filePath("Backup.gbk");
        const Shell run = resgate("backup -user SYSDBA " + quoted(damaged) + " " + quoted(backup));
        INFO(run.output);
        CHECK(run.status == 0);
        // The output must say the database was mended in a copy, and the folder gains only
        // Backup.gbk, so that copy is not left behind.
        CHECK(run.output.find("consertado na cópia") != std::string::npos);
        std::set<std::string> after = listing(work.path());
        CHECK(after.erase("Backup.gbk") == 1);
        CHECK(after == before);

        const std::string restored = work.filePath("restored.fdb");
        const Shell restore = shell("gbak -R " + quoted(backup) + " " + quoted(restored));
        REQUIRE_MESSAGE(restore.status == 0, restore.output);
        for (const std::string& table : tables) {
            CAPTURE(table);
            // Every row of every table must come through as in the original.
            CHECK(rowsOf(restored, table) == rowsOf(original, table));
        }
        // Active user indexes, user triggers and the generator's value must match the original, so
        // the restored metadata is whole.
        for (const char* query : {"SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$SYSTEM_FLAG = 0 AND"
                                  " COALESCE(RDB$INDEX_INACTIVE, 0) = 0",
                                  "SELECT COUNT(*) FROM RDB$TRIGGERS WHERE RDB$SYSTEM_FLAG = 0",
                                  "SELECT GEN_ID(GEN_ORDERS, 0) FROM RDB$DATABASE"})
            CHECK(isqlValue(restored, query) == isqlValue(original, query));
    }
}

TEST_CASE("rows the inventory says never committed are kept aside, never in the tables") {
    std::string why;
    const std::optional<FirebirdTools> fb3 = FirebirdTools::forVersion("3.0", &why);
    REQUIRE_MESSAGE(fb3, why);
    testsupport::TempFolder originals;
    const std::string original = originals.filePath("original.fdb");
    REQUIRE(businessDatabase(*fb3, original).empty());
    // In limbo, as one flipped bit leaves a committed transaction: Passo 1's validation frees
    // its records' pages, pointer pages too, though RDB$PAGES still names those.
    for (const Damage damage : {Damage::LoadMarkedDead, Damage::LoadMarkedLimbo}) {
        CAPTURE(damageName(damage));
        testsupport::TempFolder folder;
        const std::string damaged = folder.filePath("damaged.fdb");
        std::string error;
        // The CUSTOMERS relation id tells damageCopy which table's loading transaction to mark.
        REQUIRE_MESSAGE(
            !damageCopy(original, damaged, damage, relationId(*fb3, original, "CUSTOMERS"), &error)
                 .empty(),
            error);
        // The validation's exit code is ignored: its effect on the pages is what the rest of the
        // case needs.
        shell("gfix -V -full " + quoted(damaged));
        if (damage == Damage::LoadMarkedDead) {
            // gbak, like the engine, leaves them out and calls its backup complete; -G, as
            // Passo 3 runs it, or its garbage collection would take them off the pages.
            const std::string log = folder.filePath("ARQUIVO.LOG");
            REQUIRE(shell("gbak -G -V -Y " + quoted(log) + " -B " + quoted(damaged) + " " +
                          quoted(folder.filePath("gbak.gbk")))
                        .status == 0);
            // conferir compares gbak's verbose log with what the pages hold and exits 1 when rows
            // are missing from the backup.
            const Shell check = resgate("conferir " + quoted(damaged) + " " + quoted(log));
            CHECK_MESSAGE(check.status == 1, check.output);
        }

        const std::string report = folder.filePath("relatorio.txt");
        const std::string restored = backedUpAndRestored(folder, damaged, report);
        const std::string setAside = folder.filePath("Backup.linhas-separadas.fdb");
        // All three tables must restore empty, their rows all in the set-aside file with the
        // inventory's reason.
        for (const std::string table : {"CUSTOMERS", "ORDERS", "ORDER_ITEMS"}) {
            CAPTURE(table);
            CHECK(rowsOf(restored, table).empty());
            std::vector<std::string> reasons;
            const std::vector<std::string> aside = rowsOf(setAside, table, &reasons);
            // The set-aside table has no computed column.
            if (table == "ORDERS")
                CHECK(aside.size() == rowsOf(original, table).size());
            else
                CHECK(aside == rowsOf(original, table));
            // REQUIRE, because reasons.front() below needs at least one reason.
            REQUIRE(!reasons.empty());
            CHECK(reasons.front().find("não confirmada, pelo inventário de transações") !=
                  std::string::npos);
        }
        // The CUSTOMERS line must read exactly: zeros and an empty field, then 300, the source's
        // customer count, in the last field.
        CHECK(testsupport::readFile(report).find("tabela\tCUSTOMERS\t0\t0\t0\t\t0\t300\n") !=
              std::string::npos);
    }
}

TEST_CASE("backup sets a generator whose page was lost to the largest value of its columns") {
    std::string why;
    const std::optional<FirebirdTools> fb3 = FirebirdTools::forVersion("3.0", &why);
    REQUIRE_MESSAGE(fb3, why);
    testsupport::TempFolder folder;
    const std::string original = folder.filePath("original.fdb");
    // SEQ_NUMBER feeds NUMBER through the trigger and K has its own identity generator; 500
    // inserts bring each to 500. SEQ_ALONE feeds no column and is set to 77.
    const ToolRun made = fb3->isql(
        fb3->createDatabase(original, 4096) +
        "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NUMBER INTEGER,"
        " K INTEGER GENERATED BY DEFAULT AS IDENTITY);\n"
        "CREATE SEQUENCE SEQ_NUMBER; CREATE SEQUENCE SEQ_ALONE;\n"
        "SET TERM ^;\nCREATE TRIGGER T_BI FOR T BEFORE INSERT AS BEGIN IF (NEW.NUMBER IS NULL)"
        " THEN NEW.NUMBER = NEXT VALUE FOR SEQ_NUMBER; END^\n"
        "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 500) DO BEGIN"
        " INSERT INTO T (ID) VALUES (:I); I = I + 1; END END^\nSET TERM ;^\n"
        "SET GENERATOR SEQ_ALONE TO 77;\nCOMMIT;\n");
    REQUIRE_MESSAGE(made.ok(), made.output);
    const std::string damaged = folder.filePath("damaged.fdb");
    std::string error;
    REQUIRE_MESSAGE(!damageCopy(original, damaged, Damage::ZeroedGeneratorPages, 0, &error).empty(),
                    error);

    const std::string report = folder.filePath("relatorio.txt");
    const std::string restored = backedUpAndRestored(folder, damaged, report);
    // With the generator pages lost, each generator feeding a column must come back as that
    // column's largest value, 500.
    CHECK(isqlValue(restored, "SELECT GEN_ID(SEQ_NUMBER, 0) FROM RDB$DATABASE") == "500");
    // The identity's generator has a system-made name, so it is read from RDB$RELATION_FIELDS
    // rather than written into the test.
    const std::string identity =
        isqlValue(restored, "SELECT TRIM(RDB$GENERATOR_NAME) FROM RDB$RELATION_FIELDS WHERE"
                            " RDB$FIELD_NAME = 'K'");
    CHECK(isqlValue(restored, "SELECT GEN_ID(" + identity + ", 0) FROM RDB$DATABASE") == "500");
    const std::string lines = testsupport::readFile(report);
    // Report line: gerador, the generator's name, the value it was set to, and the table and
    // column that gave it.
    CHECK(lines.find("gerador\tSEQ_NUMBER\t500\tT.NUMBER\n") != std::string::npos);
    CHECK(lines.find("gerador\t" + identity + "\t500\tT.K\n") != std::string::npos);
    // Nothing says what the one no column uses held: it is named, not guessed.
    CHECK(lines.find("gerador\tSEQ_ALONE\t") != std::string::npos);
}

TEST_CASE("backup mends the copy of a Firebird 2.5, 4.0 or 5.0 database with those versions' "
          "tools") {
    for (const char* version : {"2.5", "4.0", "5.0"}) {
        CAPTURE(version);
        std::string why;
        const std::optional<FirebirdTools> fb = FirebirdTools::forVersion(version, &why);
        if (!fb) {
            MESSAGE("skipped: " << why);
            continue;
        }
        testsupport::TempFolder folder;
        testsupport::TempFolder lock;
        const std::string original = folder.filePath("original.fdb");
        const ToolRun made = fb->isql(
            fb->createDatabase(original, 4096) +
            "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(30));\n"
            "CREATE INDEX T_NAME ON T (NAME);\n"
            "SET TERM ^;\nEXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 2000) DO"
            " BEGIN INSERT INTO T VALUES (:I, 'nome ' || :I); I = I + 1; END END^\n"
            "SET TERM ;^\nCOMMIT;\n");
        REQUIRE_MESSAGE(made.ok(), made.output);
        // These versions' tools log in with masterkey; the password is added to the export that
        // versionsTools builds.
        const std::string environment = versionsTools(version, lock.path()) +
                                        " ISC_PASSWORD=masterkey ToolPassword=masterkey; ";
        for (const Damage damage : {Damage::ZeroedHeader, Damage::ZeroedTip}) {
            CAPTURE(damageName(damage));
            const std::string damaged = folder.filePath("damaged.fdb");
            const std::string backup = folder.filePath("Backup.gbk");
            const std::string restored = folder.filePath("restored.fdb");
            // Both damages reuse the same paths, so files of the previous round are removed first;
            // a remove that finds no file is ignored.
            for (const std::string& file : {damaged, backup, restored})
                std::remove(file.c_str());
            std::string error;
            REQUIRE_MESSAGE(!damageCopy(original, damaged, damage, 0, &error).empty(), error);
            const Shell run =
                shell(environment + quoted(CORRIGEX_RESGATE) + " backup -user SYSDBA " +
                      quoted(damaged) + " " + quoted(backup));
            INFO(run.output);
            CHECK(run.status == 0);
            CHECK(run.output.find("consertado na cópia") != std::string::npos);
            const Shell restore = shell(environment + "gbak -R -user SYSDBA " + quoted(backup) +
                                        " " + quoted(restored));
            REQUIRE_MESSAGE(restore.status == 0, restore.output);
            CHECK(rowsOf(restored, "T") == rowsOf(original, "T"));
            // All 2000 rows, not just equal readings, since an empty reading of both files would
            // compare equal too.
            CHECK(rowsOf(restored, "T").size() == 2000);
        }
    }
}

TEST_CASE("conferir finds the rows a backup gbak calls complete left out") {
    std::string why;
    const std::optional<FirebirdTools> fb3 = FirebirdTools::forVersion("3.0", &why);
    REQUIRE_MESSAGE(fb3, why);
    testsupport::TempFolder folder;
    const std::string original = folder.filePath("original.fdb");
    REQUIRE(businessDatabase(*fb3, original).empty());
    // gfix -mend marks records damaged so; gbak skips them and ends with 0.
    const std::string marked = folder.filePath("marked.fdb");
    std::string bytes = testsupport::readFile(original);
    // Fixed at 4096, the size businessDatabase creates, instead of reading it from the header.
    const std::size_t pageSize = 4096;
    const int orders = relationId(*fb3, original, "ORDERS");
    std::size_t markedRecords = 0;
    // Stops after the first page on which at least one ORDERS row was marked, so only that page's
    // rows are hit.
    for (std::size_t at = pageSize; !markedRecords && at + pageSize <= bytes.size();
         at += pageSize) {
        const auto u16 = [&](std::size_t i) {
            return unsigned(static_cast<unsigned char>(bytes[i])) |
                   unsigned(static_cast<unsigned char>(bytes[i + 1])) << 8;
        };
        if (bytes[at] != 5 || int(u16(at + 20)) != orders)
            continue;
        // The slot count is at page offset 22 and the slots start at 24, four bytes each; a slot's
        // first two bytes give its record's offset from the page start.
        for (unsigned slot = 0; slot < u16(at + 22); ++slot) {
            const unsigned offset = u16(at + 24 + 4 * slot);
            if (offset == 0 || (u16(at + offset + 10) & 16) != 0)
                continue; // empty, or a blob
            // Sets bit 128 of the record's flags, the mark the comment above says gbak skips.
            bytes[at + offset + 10] =
                char(static_cast<unsigned char>(bytes[at + offset + 10]) | 128);
            ++markedRecords;
        }
    }
    REQUIRE(markedRecords > 0);
    REQUIRE(testsupport::writeFile(marked, bytes));

    // The original must check out with exit 0 and no shortfall line; the marked copy with exit 1
    // and a line giving 3000 minus the marked records as the backup's count.
    for (const std::string& database : {original, marked}) {
        CAPTURE(database);
        const std::string log = folder.filePath("ARQUIVO.LOG");
        const std::string backup = folder.filePath("Backup.gbk");
        std::remove(log.c_str());
        std::remove(backup.c_str());
        const Shell gbak = shell("gbak -G -V -Y " + quoted(log) + " -B " + quoted(database) + " " +
                                 quoted(backup));
        // On failure the message is gbak's log, where its verbose output went.
        REQUIRE_MESSAGE(gbak.status == 0, testsupport::readFile(log));
        const Shell check = resgate("conferir " + quoted(database) + " " + quoted(log));
        INFO(check.output);
        CHECK(check.status == (database == marked ? 1 : 0));
        CHECK((check.output.find("ORDERS: " + std::to_string(3000 - markedRecords) +
                                 " linhas no backup, 3000 nas páginas") != std::string::npos) ==
              (database == marked));
    }
    // A log that does not exist gives exit 2.
    CHECK(resgate("conferir " + quoted(original) + " " + quoted(folder.filePath("nenhum.log")))
              .status == 2);
}

TEST_CASE("backup keeps a row whose blob lost a page out of the tables, set aside with why") {
    std::string why;
    const std::optional<FirebirdTools> fb3 = FirebirdTools::forVersion("3.0", &why);
    REQUIRE_MESSAGE(fb3, why);
    testsupport::TempFolder folder;
    const std::string original = folder.filePath("original.fdb");
    const ToolRun made =
        fb3->isql(fb3->createDatabase(original, 4096) +
                  "CREATE TABLE DOCS (ID INTEGER NOT NULL PRIMARY KEY, BODY BLOB SUB_TYPE TEXT);\n"
                  "INSERT INTO DOCS VALUES (1, 'curto');\n"
                  "INSERT INTO DOCS VALUES (2, LPAD('', 30000, 'abc'));\n"
                  "INSERT INTO DOCS VALUES (3, 'outro');\nCOMMIT;\n");
    REQUIRE_MESSAGE(made.ok(), made.output);
    std::string bytes = testsupport::readFile(original);
    std::size_t last = 0; // a page of the long blob, the last one written
    for (std::size_t at = 4096; at + 4096 <= bytes.size(); at += 4096)
        if (bytes[at] == 8)
            last = at;
    REQUIRE(last > 0);
    // Zeroes that page, so only row 2, the one holding the long blob, should lose part of its
    // value.
    bytes.replace(last, 4096, 4096, '\0');
    const std::string damaged = folder.filePath("damaged.fdb");
    REQUIRE(testsupport::writeFile(damaged, bytes));

    const std::string backup = folder.filePath("Backup.gbk");
    const Shell run = resgate("backup -user SYSDBA " + quoted(damaged) + " " + quoted(backup));
    INFO(run.output);
    // Exit 1: a row was set aside rather than loaded with a wrong blob.
    CHECK(run.status == 1);
    const std::string restored = folder.filePath("restored.fdb");
    const Shell restore = shell("gbak -R " + quoted(backup) + " " + quoted(restored));
    REQUIRE_MESSAGE(restore.status == 0, restore.output);
    const std::vector<std::string> all = rowsOf(original, "DOCS");
    std::vector<std::string> whole = rowsOf(restored, "DOCS");
    std::sort(whole.begin(), whole.end());
    std::vector<std::string> expected;
    // The expected restore is the original without row 2.
    for (const std::string& row : all)
        if (row.find("ID=2|") == std::string::npos)
            expected.push_back(row);
    std::sort(expected.begin(), expected.end());
    CHECK(whole == expected);
    std::vector<std::string> reasons;
    const std::vector<std::string> aside =
        rowsOf(folder.filePath("Backup.linhas-separadas.fdb"), "DOCS", &reasons);
    REQUIRE(aside.size() == 1);
    // The set-aside row keeps its blob column: BODY is the first field by name, so its text starts
    // with it.
    CHECK(aside[0].rfind("BODY=", 0) == 0);
    CHECK(aside[0].find("ID=2|") != std::string::npos);
    REQUIRE(reasons.size() == 1);
    // The reason names the blob column and says it lost pages.
    CHECK(reasons[0].find("valor não exato (BODY: blob com páginas perdidas") != std::string::npos);
}
