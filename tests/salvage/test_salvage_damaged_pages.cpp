// corrigex-resgate backup on databases whose pages hold what no sound database has: a blob
// whose pointer pages repeat themselves, a data page zeroed. Each ends, its report telling
// what was lost.
#include "DatabaseBytes.h"
#include "Files.h"
#include "FirebirdTools.h"
#include "ImpossiblePages.h"

#include <doctest/doctest.h>

#include <functional>

using namespace recovery_test;

namespace {

// Every command runs with one FIREBIRD_LOCK folder, which is static and so made on the first call
// and shared by all later runs in the process. Every command also gets the SYSDBA user and a
// password in its environment.
ToolRun shell(const std::string& command) {
    static testsupport::TempFolder lock;
    return runShell("export FIREBIRD_LOCK=" + quoted(lock.path()) +
                    " ISC_USER=SYSDBA ISC_PASSWORD=x ToolPassword=x; " + command);
}

// Prefixes the count with '@' so it can be found among isql's other output, then takes the text up
// to the next space or newline. For output "\n@1500\n", at is 1, the end is 6, and substr(2, 4)
// gives "1500". With no '@' (a failed query) the whole output comes back, so a failed CHECK shows
// isql's message.
std::string count(const std::string& database, const std::string& table) {
    const ToolRun run =
        shell("echo " + quoted("SET HEADING OFF; SELECT '@' || COUNT(*) FROM " + table + ";") +
              " | isql-fb -q " + quoted(database));
    const std::size_t at = run.output.find('@');
    return at == std::string::npos
               ? run.output
               : run.output.substr(at + 1, run.output.find_first_of(" \n", at) - at - 1);
}

// P gets 1500 rows from the EXECUTE BLOCK, which spreads them over several data pages. zeroedPage
// needs more than two of them. SET TERM switches the terminator so the semicolons inside the block
// do not end the statement.
const char* const schema =
    "CREATE TABLE DOCS (ID INTEGER NOT NULL PRIMARY KEY, BODY BLOB SUB_TYPE BINARY);\n"
    "INSERT INTO DOCS VALUES (1, CAST(LPAD('', 6000, 'a') AS BLOB SUB_TYPE BINARY));\n"
    "INSERT INTO DOCS VALUES (2, CAST(LPAD('', 60000, 'd') AS BLOB SUB_TYPE BINARY));\n"
    "INSERT INTO DOCS VALUES (3, CAST('c' AS BLOB SUB_TYPE BINARY));\n"
    "CREATE TABLE P (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40));\n"
    "SET TERM ^;\nEXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 1500) DO BEGIN"
    " INSERT INTO P VALUES (:I, 'pessoa ' || :I); I = I + 1; END END^\nSET TERM ;^\n"
    "COMMIT;\n";

// A data page of P zeroed, its rows lost with it; its pointer page still lists it.
void zeroedPage(DatabaseBytes& file, int people) {
    // Requiring more than two pages makes pages[1] a page that is neither the first nor the last
    // of P. The replace overwrites exactly pageSize bytes with zeros, so the file keeps its
    // length.
    const std::vector<std::uint32_t> pages = file.dataPages(people);
    REQUIRE(pages.size() > 2);
    file.bytes().replace(file.pageOffset(pages[1]), file.pageSize(), file.pageSize(), '\0');
}

} // namespace

TEST_CASE("backup of a database whose pages a damage made impossible ends, and says what it "
          "lost") {
    std::string why;
    // Needs the Firebird 3.0 tools; why holds the reason when they cannot be found.
    const std::optional<FirebirdTools> fb3 = FirebirdTools::forVersion("3.0", &why);
    REQUIRE_MESSAGE(fb3, why);
    testsupport::TempFolder originals;
    const std::string original = originals.filePath("original.fdb");
    // The database is built once with 8192-byte pages, and each case damages its own copy of it.
    const ToolRun made = fb3->isql(fb3->createDatabase(original, 8192) + schema);
    REQUIRE_MESSAGE(made.ok(), made.output);
    // The relation ids come from the sound original, because the damage functions find their pages
    // by relation id.
    const int docs = relationIdOf(*fb3, original, "DOCS");
    const int people = relationIdOf(*fb3, original, "P");

    const struct {
        std::string name;
        std::function<void(DatabaseBytes&)> damage;
        std::string docsRows; // in the restored database; P's, unless empty
        std::string peopleRows;
        std::string told; // in the report's line of the table hit
    } cases[] = {
        // Row 2's blob, whose pages the damage took, is lost with it.
        {"a blob whose pointer pages repeat themselves",
         [&](DatabaseBytes& file) { REQUIRE(repeatBlobPages(file, docs, 6000, 'd')); }, "1", "1500",
         "tabela\tDOCS\t3\t1\t2\tvalor não exato (BODY: blob com páginas perdidas"},
        {"a zeroed data page", [&](DatabaseBytes& file) { zeroedPage(file, people); }, "3", "",
         "\tpáginas de dados ilegíveis: 1\t"},
    };
    // Each case loads fresh bytes from the original into its own folder, so one case's damage
    // never reaches the next.
    for (const auto& c : cases) {
        CAPTURE(c.name);
        testsupport::TempFolder folder;
        DatabaseBytes file = DatabaseBytes::load(original);
        c.damage(file);
        const std::string damaged = folder.filePath("damaged.fdb");
        REQUIRE(file.save(damaged));
        const std::string backup = folder.filePath("Backup.gbk");
        const std::string report = folder.filePath("relatorio.txt");
        const ToolRun run = shell(quoted(CORRIGEX_RESGATE) + " backup -user SYSDBA -relatorio " +
                                  quoted(report) + " " + quoted(damaged) + " " + quoted(backup));
        INFO(run.output);
        // The test expects exit code 1 together with "resultado incompleto" in the report.
        CHECK(run.exitCode == 1);
        const std::string restored = folder.filePath("restored.fdb");
        // The restore must succeed, which shows the backup is loadable even though rows were lost.
        const ToolRun restore = shell("gbak -R " + quoted(backup) + " " + quoted(restored));
        REQUIRE_MESSAGE(restore.ok(), restore.output);
        CHECK(count(restored, "DOCS") == c.docsRows);
        // An empty peopleRows leaves P's count unchecked. The zeroed-page case checks instead that
        // the report counts one unreadable data page.
        if (!c.peopleRows.empty())
            CHECK(count(restored, "P") == c.peopleRows);
        const std::string lines = testsupport::readFile(report);
        CAPTURE(lines);
        CHECK(lines.find("resultado\tincompleto\n") != std::string::npos);
        CHECK(lines.find(c.told) != std::string::npos);
        // The tool's own output must not claim that every row was loaded.
        CHECK(run.output.find("Todas as linhas foram carregadas") == std::string::npos);
    }
}
