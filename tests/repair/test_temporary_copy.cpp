#include "ConsoleContract.h"
#include "Messages.h"
#include "QtTestPrinting.h"
#include "RepairRig.h"
#include "StandInTools.h"
#include "WithoutCapability.h"

#include <QtTest>

#include <filesystem>

using Texts = std::vector<std::string>;

namespace {

const std::string original = testsupport::standInOriginalDatabase;

} // namespace

class TestTemporaryCopy : public QObject {
    Q_OBJECT

    // A rig whose repair has run Passo 3 on EMPRESA.GDB, its backup ending with `backupExit`.
    static void backedUp(RepairRig& rig, int backupExit = 0) {
        rig.useStandInTools();
        rig.folder.write("backup.exit", std::to_string(backupExit));
        rig.folder.write("EMPRESA.GDB", original);
        rig.window.path = rig.folder.filePath("EMPRESA.GDB");
        rig.window.setEnabledSteps("3");
        rig.runStepToEnd(3);
        QCOMPARE(rig.repair.state().backupConsole->exitStatus().value_or(-1), backupExit ? 1 : 0);
    }

private slots:
    // Even when comand.bat cannot be written, Passo 3 has already removed the old log and backup
    // and recorded TempDbPath from the path, and step 3 stays enabled.
    void passo3CleansUpEvenWhenItsScriptFails() {
        RepairRig rig;
        rig.folder.write("ARQUIVO.LOG", "old log");
        rig.folder.write("Backup.gbk", "old backup");
        rig.folder.write(console_contract::scriptName, "old");
        // The old script is left readable only by its owner, so rewriting it fails.
        std::filesystem::permissions(rig.folder.filePath(console_contract::scriptName),
                                     std::filesystem::perms::owner_read);
        rig.window.path = "/dados/EMPRESA.GDB";
        rig.window.setEnabledSteps("3");
        {
            WithoutFileAccessOverride asAnyUser;
            QVERIFY_THROWS_EXCEPTION(ScriptWriteError, rig.repair.runStep(3));
        }
        QVERIFY(!rig.folder.exists("ARQUIVO.LOG"));
        QVERIFY(!rig.folder.exists("Backup.gbk"));
        // "/dados/EMPRESA.GDB" gives "/dados/Temp.gdb", as TempDbPathFor does.
        QCOMPARE(rig.repair.state().TempDbPath, std::string("/dados/Temp.gdb"));
        QCOMPARE(rig.window.enabledSteps(), std::string("3"));

        // TempDbPath follows only a new Passo 3, not an edit of the path.
        rig.window.path = "/outra/EMPRESA.GDB";
        rig.repair.pathChanged();
        QCOMPARE(rig.repair.state().TempDbPath, std::string("/dados/Temp.gdb"));
    }

    // Each refusal offers the step it names.
    void passo4Refuses_data() {
        QTest::addColumn<std::string>("fault");
        QTest::addColumn<std::string>("told");
        QTest::addColumn<std::string>("enabledAfter");
        // "{backed up}" and an empty told are placeholders, filled in once the rig's folder is
        // known.
        QTest::newRow("path changed after Passo 3")
            << std::string("path") << std::string("{backed up}") << std::string("14");
        QTest::newRow("backup failed")
            << std::string("backup") << messages::backupNotCompleted << std::string("34");
        QTest::newRow("Temp.gdb left over")
            << std::string("temp") << std::string() << std::string("4");
    }
    void passo4Refuses() {
        QFETCH(std::string, fault);
        QFETCH(std::string, told);
        QFETCH(std::string, enabledAfter);
        RepairRig rig;
        backedUp(rig, fault == "backup" ? 2 : 0);
        if (told == "{backed up}")
            told = messages::backupWasOfAnotherPath(rig.window.path);
        if (fault == "path")
            rig.window.path = rig.folder.filePath("./EMPRESA.GDB");
        if (fault == "temp")
            rig.folder.write("Temp.gdb", "an earlier repair's copy");
        if (told.empty())
            told = messages::cannotMoveAside(rig.folder.filePath("Temp.gdb"));
        // Kept so the test can show that Passo 4 starts no new console when it refuses.
        const auto consoleBefore = rig.repair.state().lastConsole;

        rig.repair.runStep(4);

        QCOMPARE(rig.window.told, Texts{told});
        QCOMPARE(rig.folder.read("EMPRESA.GDB"), original);
        QCOMPARE(rig.repair.state().lastConsole, consoleBefore);
        QCOMPARE(rig.window.enabledSteps(), enabledAfter);
        if (fault == "temp")
            QCOMPARE(rig.folder.read("Temp.gdb"), std::string("an earlier repair's copy"));
    }

    // Any reason but a file in the way is named as it is.
    void passo4NamesWhyTheMoveFailed() {
        RepairRig rig;
        rig.useStandInTools();
        rig.folder.write("dados/EMPRESA.GDB", original);
        rig.window.path = rig.folder.filePath("dados/EMPRESA.GDB");
        rig.runStepToEnd(3);
        // The dados folder is made read-only, so renaming the database inside it fails with
        // permission denied, and only step 4 stays on.
        std::filesystem::permissions(rig.folder.filePath("dados"),
                                     std::filesystem::perms::owner_read |
                                         std::filesystem::perms::owner_exec);
        {
            WithoutFileAccessOverride asAnyUser;
            rig.repair.runStep(4);
        }
        QCOMPARE(rig.window.told,
                 Texts{messages::cannotMoveAsideBecause(rig.folder.filePath("dados/Temp.gdb"),
                                                        messages::reasons::permissionDenied)});
        QCOMPARE(rig.folder.read("dados/EMPRESA.GDB"), original);
        QCOMPARE(rig.window.enabledSteps(), std::string("4"));
    }

    // A database that is itself named Temp.gdb is refused by Passo 3, gets no backup, and Passo 5
    // leaves it as it was.
    void databaseNamedTempIsNeverMovedOrDeleted() {
        RepairRig rig;
        rig.useStandInTools();
        rig.folder.write("restore.mode", "complete");
        rig.folder.write("Temp.gdb", original);
        rig.window.path = rig.folder.filePath("Temp.gdb");
        rig.window.setEnabledSteps("3");
        rig.runStepToEnd(3);
        QCOMPARE(rig.window.told, Texts{messages::databaseNamedLikeTemporaryCopy});
        QVERIFY(!rig.folder.exists("Backup.gbk"));
        rig.repair.runStep(5);
        QCOMPARE(rig.folder.read("Temp.gdb"), original);
    }

    // Passo 4 then Passo 5, for each way the restore can end.
    void restoreOutcome_data() {
        QTest::addColumn<std::string>("restore");
        QTest::addColumn<std::string>("atPathAfter");
        QTest::addColumn<std::string>("atTempAfter");
        QTest::addColumn<Texts>("told");
        using namespace messages;
        QTest::newRow("restored") << std::string("complete") << testsupport::standInRestoredDatabase
                                  << std::string() << Texts{stepsDone};
        QTest::newRow("failed, nothing written") << std::string("none") << original << std::string()
                                                 << Texts{lastOperationFailed, stepsDone};
        QTest::newRow("failed, partial file at the path")
            << std::string("partial") << original << std::string()
            << Texts{lastOperationFailed, "{put back}", stepsDone};
        // gbak may end with 0 and leave no database: the file must open and be one.
        QTest::newRow("status 0, empty file at the path")
            << std::string("empty") << original << std::string()
            << Texts{lastOperationFailed, "{put back}", stepsDone};
    }
    // Each row runs Passo 4 to the end, then checks what Passo 5 told and which file lies where.
    void restoreOutcome() {
        QFETCH(std::string, restore);
        QFETCH(std::string, atPathAfter);
        QFETCH(std::string, atTempAfter);
        QFETCH(Texts, told);
        RepairRig rig;
        backedUp(rig);
        rig.folder.write("restore.mode", restore);

        rig.runStepToEnd(4);
        QCOMPARE(rig.window.enabledSteps(), std::string("5"));
        QCOMPARE(rig.folder.read("Temp.gdb"), original);
        // The failure is told once the original is back, as its message says.
        std::string atPathWhenTold;
        // Reads the database at the moment lastOperationFailed is told, to prove the original is
        // already back by then.
        rig.window.onTell = [&](const std::string& text) {
            if (text == messages::lastOperationFailed)
                atPathWhenTold = rig.folder.read("EMPRESA.GDB");
        };
        rig.repair.runStep(5);
        if (restore != "complete")
            QCOMPARE(atPathWhenTold, original);

        const std::string database = rig.folder.filePath("EMPRESA.GDB");
        // "{put back}" is replaced here because its message needs the rig's folder path.
        for (std::string& text : told)
            if (text == "{put back}")
                text = messages::originalPutBack(database, database + ".restauracao-falhou");
        QCOMPARE(rig.window.told, told);
        // The partial row leaves "part" in the moved-aside file; only partial and empty leave that
        // file at all.
        QCOMPARE(rig.folder.read("EMPRESA.GDB.restauracao-falhou"),
                 restore == "partial" ? std::string("part") : std::string());
        QCOMPARE(rig.folder.exists("EMPRESA.GDB.restauracao-falhou"),
                 restore == "partial" || restore == "empty");
        QCOMPARE(rig.folder.read("EMPRESA.GDB"), atPathAfter);
        // In every row Temp.gdb is gone once Passo 5 ends.
        QCOMPARE(rig.folder.exists("Temp.gdb"), !atTempAfter.empty());
        QCOMPARE(rig.folder.read("Temp.gdb"), atTempAfter);
        QCOMPARE(rig.window.enabledSteps(), std::string());
    }

    // A file put under the success mark's name while gbak works is no mark: the backup is
    // taken as it stands when the script writes its own, and Passo 4 goes on.
    void aPlantedMarkIsNoMark() {
        // gbak sleeps two seconds, so comand.ok can be planted while it still works.
        RepairRig rig;
        rig.useStandInTools();
        rig.folder.writeProgram("gbak.exe", "sleep 2\n" + testsupport::standInGbak);
        rig.folder.write("restore.mode", "complete");
        rig.folder.write("EMPRESA.GDB", original);
        rig.window.path = rig.folder.filePath("EMPRESA.GDB");
        rig.window.setEnabledSteps("3");
        rig.repair.runStep(3);
        rig.folder.write("comand.ok", "");
        // Asks the repair to recheck the console, with the planted file in place.
        rig.repair.consoleChanged(); // as the window does when the folder changes
        QCOMPARE(rig.finishConsole().value_or(-1), 0);

        rig.runStepToEnd(4);

        QCOMPARE(rig.window.told, Texts{});
        QCOMPARE(rig.window.enabledSteps(), std::string("5"));
        QCOMPARE(rig.folder.read("Temp.gdb"), original);
    }

    // Whatever happens to the database or the backup after the backup ended, Passo 4 restores
    // nothing over it.
    void passo4RefusesWhatChangedAfterTheBackup_data() {
        QTest::addColumn<std::string>("change");
        QTest::newRow("database written") << std::string("database written");
        QTest::newRow("database gone") << std::string("database gone");
        QTest::newRow("backup written") << std::string("backup written");
    }
    // Each change after the backup must make Passo 4 refuse, leave the database as it was changed,
    // create no Temp.gdb and offer steps 3 and 4.
    void passo4RefusesWhatChangedAfterTheBackup() {
        QFETCH(std::string, change);
        RepairRig rig;
        backedUp(rig);
        rig.folder.write("restore.mode", "complete");
        std::string expected = original;
        if (change == "database written") {
            expected = original + " and a row committed after the backup";
            rig.folder.write("EMPRESA.GDB", expected);
        }
        if (change == "database gone") {
            expected.clear();
            std::filesystem::remove(rig.folder.filePath("EMPRESA.GDB"));
        }
        if (change == "backup written")
            rig.folder.write("Backup.gbk", "another backup");

        rig.repair.runStep(4);

        QCOMPARE(rig.window.told, Texts{messages::databaseOrBackupChangedAfterBackup});
        QCOMPARE(rig.folder.read("EMPRESA.GDB"), expected);
        QVERIFY(!rig.folder.exists("Temp.gdb"));
        QCOMPARE(rig.window.enabledSteps(), std::string("34"));
    }

    // Passo 5 with another path in the window names the repair under way, keeps Temp.gdb, and
    // leaves step 5 enabled.
    void passo5RefusesAnotherPath() {
        RepairRig rig;
        backedUp(rig);
        rig.folder.write("restore.mode", "complete");
        rig.runStepToEnd(4);
        rig.window.path = rig.folder.filePath("OUTRA.GDB");
        rig.repair.runStep(5);
        QCOMPARE(rig.window.told,
                 Texts{messages::repairUnderWayIsOf(rig.folder.filePath("EMPRESA.GDB"),
                                                    rig.folder.filePath("Temp.gdb"))});
        QCOMPARE(rig.folder.read("Temp.gdb"), original);
        QCOMPARE(rig.window.enabledSteps(), std::string("5"));
    }
};

QTEST_GUILESS_MAIN(TestTemporaryCopy)
#include "test_temporary_copy.moc"
