/*
 * Tests Passo 1's safeguards through a RepairRig whose window answers the backup questions from a
 * queue and records what it asked and told. Each test sets up files in the rig's folder, runs step
 * 1, and then checks four things: the questions asked, the messages told, the steps left enabled,
 * and what was written or left untouched on disk. The cases cover each path through the three
 * backup questions, a console script that cannot be written, a half copy left from an earlier run,
 * a missing backup program, and database paths that are not regular files.
 */
#include "ConsoleContract.h"
#include "Digest.h"
#include "FirebirdFixture.h"
#include "Messages.h"
#include "QtTestPrinting.h"
#include "RepairRig.h"
#include "SmallFileSystem.h"
#include "WithoutCapability.h"

#include <QtTest>

#include <deque>
#include <filesystem>

using Texts = std::vector<std::string>;

class TestPasso1Safeguards : public QObject {
    Q_OBJECT
private slots:
    // Each row gives the queued answers, the questions expected in order, whether the console
    // script runs, whether the backup program runs, and the steps enabled afterwards.
    void answers_data() {
        QTest::addColumn<std::deque<bool>>("answers");
        QTest::addColumn<Texts>("asked");
        QTest::addColumn<bool>("scriptRuns");
        QTest::addColumn<bool>("backupProgramRuns");
        QTest::addColumn<std::string>("enabledAfter");
        using namespace messages;
        // Confirming a backup was taken asks nothing more, runs the script and moves the enabled
        // step to 2.
        QTest::newRow("Yes") << std::deque<bool>{true} << Texts{backupTaken} << true << false
                             << std::string("2");
        // Declining, then accepting a backup now, launches the backup program instead of the
        // script, so only step 1 stays enabled.
        QTest::newRow("No, Yes") << std::deque<bool>{false, true} << Texts{backupTaken, backupNow}
                                 << false << true << std::string("1");
        // Refusing all three questions runs neither program and leaves step 1 as the only one
        // enabled.
        QTest::newRow("No, No, No") << std::deque<bool>{false, false, false}
                                    << Texts{backupTaken, backupNow, continueWithoutBackup} << false
                                    << false << std::string("1");
        // Continuing without a backup runs the script as if a backup existed, ending with step 2
        // enabled.
        QTest::newRow("No, No, Yes") << std::deque<bool>{false, false, true}
                                     << Texts{backupTaken, backupNow, continueWithoutBackup} << true
                                     << false << std::string("2");
    }
    void answers() {
        QFETCH(std::deque<bool>, answers);
        QFETCH(Texts, asked);
        QFETCH(bool, scriptRuns);
        QFETCH(bool, backupProgramRuns);
        QFETCH(std::string, enabledAfter);

        RepairRig rig;
        // gfix.exe exits 0 with no output, so the analysis reports no damage. Salvix.exe sits in
        // the parent folder and writes its working directory into salvix-ran, so the test can tell
        // both that it ran and where it ran.
        rig.folder.writeProgram("gfix.exe", "exit 0");
        rig.folder.writeProgram(rig.folder.parentPath() + "/Salvix.exe", "pwd > salvix-ran");
        rig.folder.write("EMPRESA.GDB", "db");
        rig.window.path = rig.folder.filePath("EMPRESA.GDB");
        rig.window.setEnabledSteps("1");
        rig.window.answers = answers;

        rig.runStepToEnd(1);

        QCOMPARE(rig.window.asked, asked);
        // Without a backup, the bytes named are kept before the tools write into them.
        const bool copied = answers == std::deque<bool>{false, false, true};
        // The kept copy is named after the database path with ".antes-do-reparo" appended.
        const std::string copy = rig.window.path + ".antes-do-reparo";
        Texts told;
        if (copied)
            told.push_back(messages::copyKeptAt(copy));
        if (scriptRuns)
            told.push_back(messages::analysisFoundNoDamage(0));
        QCOMPARE(rig.window.told, told);
        // When no copy is expected, readFile must give an empty string, so a leftover copy from
        // any answer path would fail here.
        QCOMPARE(testsupport::readFile(copy), copied ? std::string("db") : std::string());
        QCOMPARE(rig.folder.exists(console_contract::scriptName), scriptRuns);
        QCOMPARE(rig.repair.state().lastConsole != nullptr, scriptRuns);
        QCOMPARE(rig.window.enabledSteps(), enabledAfter);
        // Step 1 must leave the process's current folder at the rig's folder, whichever program it
        // launched.
        QCOMPARE(std::filesystem::current_path().string(), rig.folder.path());
        const std::string ran = rig.folder.parentPath() + "/salvix-ran";
        // The check retries until the file appears, so the backup program need not have finished
        // when runStepToEnd returns. pwd's output shows it ran in its own parent folder.
        if (backupProgramRuns)
            QTRY_COMPARE(testsupport::readFile(ran), rig.folder.parentPath() + "\n");
        else
            QVERIFY(!testsupport::exists(ran));
    }

    // The login check attaches the database with the real gfix, which writes into its header:
    // whatever stops Passo 1 stops it before that, and the copy kept without a backup is made
    // before it too.
    void nothingAttachesTheDatabaseBeforePasso1CanGoOn_data() {
        // Each row names a fault that stops the console script from being written, together with
        // the exact refusal message expected.
        QTest::addColumn<std::string>("fault");
        QTest::addColumn<std::string>("refusal");
        QTest::newRow("read-only working folder")
            << std::string("folder")
            << messages::cannotWriteScript(console_contract::scriptName,
                                           messages::reasons::permissionDenied);
        QTest::newRow("working folder's disk full")
            << std::string("full")
            << messages::cannotWriteScript(console_contract::scriptName,
                                           messages::reasons::noSpace);
    }
    // Uses a real Firebird database and compares its digest after the refusal with the one taken
    // before. The queued answers continue without a backup, so the kept copy is made as well.
    void nothingAttachesTheDatabaseBeforePasso1CanGoOn() {
        QFETCH(std::string, fault);
        QFETCH(std::string, refusal);
        QTemporaryDir store;
        const QString database = store.filePath(QStringLiteral("EMPRESA.GDB"));
        QVERIFY(firebird_fixture::createDatabase(database, 200));
        const std::string named = testsupport::digest(std_(database));
        // A 64 KiB file system of the test's own, used as the working folder only for the
        // disk-full row.
        testsupport::SmallFileSystem disk(64 * 1024);
        if (fault == "full" && !disk.isMounted())
            QSKIP("no file system of our own can be mounted here (not root?)");
        RepairRig rig(fault == "full" ? disk.folder().path() : std::string());
        rig.window.path = std_(database);
        rig.window.setEnabledSteps("1");
        rig.window.answers = {false, false, true};
        // The folder's permissions are saved so they can be restored before the checks, letting
        // the rig remove its folder afterwards.
        const std::filesystem::perms mode =
            std::filesystem::status(rig.folder.path()).permissions();
        if (fault == "full")
            QVERIFY(disk.fill("filler"));
        if (fault == "folder")
            std::filesystem::permissions(rig.folder.path(), std::filesystem::perms::owner_read |
                                                                std::filesystem::perms::owner_exec);
        {
            WithoutFileAccessOverride asAnyUser;
            try {
                // runStep must throw ScriptWriteError; returning normally fails the test.
                rig.repair.runStep(1);
                QFAIL("Passo 1 went on");
            } catch (const ScriptWriteError& error) {
                QCOMPARE(error.message(), refusal);
            }
        }
        std::filesystem::permissions(rig.folder.path(), mode);
        QCOMPARE(testsupport::digest(std_(database)), named);
        // All three backup questions were asked before the refusal.
        QCOMPARE(rig.window.asked.size(), std::size_t(3));
        // Kept before the refusal, of the bytes named, for the next Passo 1.
        QCOMPARE(testsupport::digest(std_(database) + ".antes-do-reparo"), named);
        QVERIFY(!rig.repair.state().lastConsole);
        QCOMPARE(rig.window.enabledSteps(), std::string("1"));
    }

    // A copy an earlier run was stopped in the middle of is told, kept, and never taken for
    // the copy: a whole one is made under the copy's name.
    void aHalfCopyIsToldAndAWholeOneMade() {
        // The half copy holds different bytes from the database, so a whole copy is recognisable
        // by its content.
        RepairRig rig;
        rig.folder.writeProgram("gfix.exe", "exit 0");
        rig.folder.write("EMPRESA.GDB", "the database");
        rig.folder.write("EMPRESA.GDB.antes-do-reparo.incompleta", "the data");
        rig.window.path = rig.folder.filePath("EMPRESA.GDB");
        rig.window.setEnabledSteps("1");
        rig.window.answers = {false, false, true};
        rig.runStepToEnd(1);

        const std::string copy = rig.window.path + ".antes-do-reparo";
        QCOMPARE(rig.window.told,
                 Texts({messages::halfCopyFound(copy + ".incompleta"), messages::copyKeptAt(copy),
                        messages::analysisFoundNoDamage(0)}));
        QCOMPARE(testsupport::readFile(copy), std::string("the database"));
        // The half copy is left as it was, not deleted or overwritten.
        QCOMPARE(rig.folder.read("EMPRESA.GDB.antes-do-reparo.incompleta"),
                 std::string("the data"));
        QVERIFY(!rig.folder.exists("COPIA.TXT"));
    }

    // No Salvix.exe exists and the answers ask for a backup now, so nothing is told, no script is
    // written, step 1 stays enabled and the current folder is unchanged.
    void missingBackupProgramIsNotReported() {
        RepairRig rig;
        rig.folder.write("EMPRESA.GDB", "db");
        rig.window.path = rig.folder.filePath("EMPRESA.GDB");
        rig.window.setEnabledSteps("1");
        rig.window.answers = {false, true};
        rig.runStepToEnd(1);
        QCOMPARE(rig.window.told, Texts());
        QVERIFY(!rig.folder.exists(console_contract::scriptName));
        QCOMPARE(rig.window.enabledSteps(), std::string("1"));
        QCOMPARE(std::filesystem::current_path().string(), rig.folder.path());
    }

    // Only the two existing regular files count as a database; a folder, a missing name and an
    // empty path are refused.
    void databaseCheck_data() {
        QTest::addColumn<std::string>("name");
        QTest::addColumn<bool>("isFile");
        QTest::newRow("file") << std::string("EMPRESA.GDB") << true;
        QTest::newRow("spaces and accents") << std::string("Ação Contábil 2.gdb") << true;
        QTest::newRow("folder") << std::string("pasta") << false;
        QTest::newRow("missing") << std::string("FALTA.GDB") << false;
        QTest::newRow("empty") << std::string() << false;
    }
    // Fake gfix and gbak let the first run reach Passo 3 and record a temporary database path,
    // which Passo 1 on a new path must clear.
    void databaseCheck() {
        QFETCH(std::string, name);
        QFETCH(bool, isFile);
        RepairRig rig;
        rig.folder.writeProgram("gfix.exe", "exit 0");
        rig.folder.writeProgram("gbak.exe", "exit 0");
        rig.folder.write("EMPRESA.GDB", "db");
        rig.folder.write("Ação Contábil 2.gdb", "db");
        std::filesystem::create_directory(rig.folder.filePath("pasta"));

        // A repair that got as far as Passo 3 on another path; Passo 1 forgets it.
        rig.window.path = rig.folder.filePath("EMPRESA.GDB");
        rig.runStepToEnd(3);
        QVERIFY(!rig.repair.state().TempDbPath.empty());

        // An empty name stays empty instead of becoming the folder's own path.
        rig.window.path = name.empty() ? std::string() : rig.folder.filePath(name);
        rig.window.setEnabledSteps("14");
        rig.window.answers = {true};
        rig.runStepToEnd(1);

        QCOMPARE(rig.repair.state().TempDbPath, std::string());
        QCOMPARE(rig.repair.state().BackupDbPath, std::string());
        QCOMPARE(rig.window.told, isFile ? Texts{messages::analysisFoundNoDamage(0)}
                                         : Texts{messages::fileNotFound});
        QCOMPARE(rig.window.asked.size(), isFile ? size_t(1) : size_t(0));
        // With steps "14" enabled, a valid file swaps step 1 for 2, giving "24". A refused path
        // leaves "14" untouched.
        QCOMPARE(rig.window.enabledSteps(), std::string(isFile ? "24" : "14"));
    }
};

QTEST_GUILESS_MAIN(TestPasso1Safeguards)
#include "test_passo1_safeguards.moc"
