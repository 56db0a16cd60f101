#include "Digest.h"
#include "FirebirdTools.h"
#include "Messages.h"
#include "PageDamage.h"
#include "QtTestPrinting.h"
#include "RepairRig.h"

#include <QtTest>

#include <filesystem>
#include <set>

using recovery_test::FirebirdTools;
using testsupport::digest;

namespace {

// Parents and their children loaded by two transactions of their own, after a transaction
// rolled back without undo holds the oldest interesting transaction below them: a flip of
// their two bits in the inventory is read as it is, not passed over as history.
std::string schema(const std::string& path) {
    return "SET SQL DIALECT 3;\n"
           "CREATE DATABASE '" +
           path +
           "' USER 'ROOT' PASSWORD '584736' PAGE_SIZE 4096;\n"
           "CREATE TABLE PARENT (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40));\n"
           "CREATE TABLE CHILD (ID INTEGER NOT NULL PRIMARY KEY, PARENT_ID INTEGER NOT NULL "
           "REFERENCES PARENT (ID), NOTE VARCHAR(60));\n"
           "CREATE TABLE UNDONE (ID INTEGER);\n"
           "COMMIT;\n"
           "SET TRANSACTION NO AUTO UNDO;\n"
           "INSERT INTO UNDONE VALUES (1);\n"
           "ROLLBACK;\n"
           "SET TERM ^;\n"
           "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 200) DO BEGIN "
           "INSERT INTO PARENT VALUES (:I, 'pai ' || :I); I = I + 1; END END^\n"
           "SET TERM ;^\n"
           "COMMIT;\n"
           "SET TERM ^;\n"
           "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 3000) DO BEGIN "
           "INSERT INTO CHILD VALUES (:I, MOD(:I, 200), 'filho ' || :I); I = I + 1; END END^\n"
           "SET TERM ;^\n"
           "COMMIT;\n";
}

const std::map<std::string, int> rowsLoaded = {{"PARENT", 200}, {"CHILD", 3000}};

// The IDs of a table as the version's isql selects them; none when it cannot.
std::optional<std::set<int>> idsOf(const FirebirdTools& tools, const std::string& database,
                                   const std::string& table) {
    const recovery_test::ToolRun run =
        tools.isql("SET HEADING OFF;\nSELECT '@' || ID FROM " + table + ";\n", database);
    if (!run.ok())
        return std::nullopt;
    std::set<int> ids;
    for (std::size_t at = run.output.find('@'); at != std::string::npos;
         at = run.output.find('@', at + 1))
        ids.insert(std::atoi(run.output.c_str() + at + 1));
    return ids;
}

// The version's tools first for the consoles the test starts, and put back after.
class ToolsInEnvironment {
public:
    ToolsInEnvironment(const FirebirdTools& tools, const std::string& lockFolder) {
        for (const char* name : {"PATH", "FIREBIRD", "LD_LIBRARY_PATH", "FIREBIRD_LOCK"})
            saved_.emplace_back(name, qgetenv(name));
        qputenv("FIREBIRD_LOCK", QByteArray::fromStdString(lockFolder));
        if (tools.root().empty())
            return;
        qputenv("PATH", QByteArray::fromStdString(tools.root() + "/bin:") + qgetenv("PATH"));
        qputenv("FIREBIRD", QByteArray::fromStdString(tools.root()));
        qputenv("LD_LIBRARY_PATH", QByteArray::fromStdString(tools.root() + "/lib"));
    }
    ~ToolsInEnvironment() {
        for (const auto& [name, value] : saved_)
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
    }

private:
    std::vector<std::pair<const char*, QByteArray>> saved_;
};

} // namespace

// The repair of each Firebird version's own files, with that version's tools.
class TestEachVersion : public QObject {
    Q_OBJECT
private slots:
    // The inventory lies: the transactions that loaded every row are marked dead, and the
    // engine, gbak and gfix see empty tables. Whatever the repair then does, no row may end up
    // in no file: each is in the restored database or among the rows kept aside, or the
    // original is kept.
    void noRowIsLostToADeadMarkedLoad_data() {
        QTest::addColumn<QString>("version");
        for (const char* version : {"2.5", "3.0", "4.0", "5.0"})
            QTest::newRow(version) << QString::fromLatin1(version);
    }
    void noRowIsLostToADeadMarkedLoad() {
        QFETCH(QString, version);
        std::string why;
        const std::optional<FirebirdTools> tools =
            FirebirdTools::forVersion(version.toStdString(), &why);
        if (!tools)
            QSKIP(why.c_str());
        RepairRig rig;
        rig.useHelperPrograms();
        testsupport::TempFolder made;
        const std::string sound = made.filePath("sound.gdb");
        const recovery_test::ToolRun create = tools->isql(schema(sound));
        QVERIFY2(create.ok(), create.output.c_str());
        const std::string database = rig.folder.filePath("EMPRESA.GDB");
        const std::string halfway = made.filePath("halfway.gdb");
        std::string error;
        QVERIFY2(!recovery_test::damageCopy(sound, halfway, recovery_test::Damage::LoadMarkedDead,
                                            128, &error)
                      .empty(),
                 error.c_str());
        QVERIFY2(!recovery_test::damageCopy(halfway, database,
                                            recovery_test::Damage::LoadMarkedDead, 129, &error)
                      .empty(),
                 error.c_str());
        // The engine backs out, as it reads them, the versions of a transaction the inventory
        // calls dead: only a copy may be read to see that the rows are hidden.
        const std::string seen = made.filePath("seen.gdb");
        QVERIFY(std::filesystem::copy_file(database, seen));
        QCOMPARE(idsOf(*tools, seen, "CHILD"), std::optional<std::set<int>>(std::set<int>{}));
        const std::string named = digest(database);

        {
            testsupport::TempFolder locks;
            const ToolsInEnvironment inEnvironment(*tools, locks.path());
            rig.window.path = database;
            rig.window.setEnabledSteps("1");
            rig.window.answers = {true};
            for (int step = 1; step <= 4; ++step)
                rig.runStepToEnd(step);
            // Kept if asked: the question names what is missing.
            rig.window.answers = {true};
            rig.repair.runStep(5);
        }
        const std::string told = [&] {
            std::string all;
            for (const std::string& text : rig.window.told)
                all += text + "\n---\n";
            return all;
        }();
        QVERIFY2(told.find(messages::analysisFoundNoDamage(0).substr(0, 40)) == std::string::npos,
                 told.c_str());

        // Where the rows are now: the database at its path and every file of rows kept aside.
        std::vector<std::string> places{database};
        for (const auto& entry : std::filesystem::directory_iterator(rig.folder.path()))
            if (entry.path().string().find("linhas-separadas") != std::string::npos)
                places.push_back(entry.path().string());
        bool originalKept = false;
        for (const auto& entry : std::filesystem::directory_iterator(rig.folder.path()))
            originalKept =
                originalKept || (entry.is_regular_file() && digest(entry.path().string()) == named);
        for (const auto& [table, count] : rowsLoaded) {
            std::set<int> found;
            for (const std::string& place : places)
                if (const std::optional<std::set<int>> ids = idsOf(*tools, place, table))
                    found.insert(ids->begin(), ids->end());
            found.erase(-1);
            const bool whole = int(found.size()) == count;
            QVERIFY2(whole || originalKept,
                     (table + ": " + std::to_string(found.size()) + " of " + std::to_string(count) +
                      " in any file, the original gone\n" + told)
                         .c_str());
            if (!whole)
                QVERIFY2(told.find("Nenhuma das linhas") == std::string::npos, told.c_str());
        }
    }

    // Debian's 3.0 tools found first, a 2.5 file: Passo 1 says which Firebird the file needs
    // and which tools it found, asks nothing and runs nothing.
    void toolsThatCannotOpenTheFileStopPasso1() {
        std::string why;
        const std::optional<FirebirdTools> tools = FirebirdTools::forVersion("2.5", &why);
        if (!tools)
            QSKIP(why.c_str());
        RepairRig rig;
        const std::string database = rig.folder.filePath("EMPRESA.GDB");
        const recovery_test::ToolRun create = tools->isql(schema(database));
        QVERIFY2(create.ok(), create.output.c_str());
        const std::string before = digest(database);
        rig.window.path = database;
        rig.window.setEnabledSteps("1");
        rig.repair.runStep(1);
        QCOMPARE(rig.window.told.size(), std::size_t(1));
        const std::string& told = rig.window.told.front();
        QVERIFY2(told.find("Firebird 2.5 (estrutura 11.2)") != std::string::npos &&
                     told.find("do Firebird 3.0") != std::string::npos,
                 told.c_str());
        QVERIFY(rig.window.asked.empty());
        QVERIFY(!rig.repair.state().lastConsole);
        QCOMPARE(digest(database), before);
        QCOMPARE(rig.window.enabledSteps(), std::string("1"));
    }
};

QTEST_GUILESS_MAIN(TestEachVersion)
#include "test_each_version.moc"
