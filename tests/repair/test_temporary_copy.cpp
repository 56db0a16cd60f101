#include "Messages.h"
#include "RepairRig.h"

#include <QtTest>

namespace {

// Stands in for gbak: a backup writes Backup.gbk and ARQUIVO.LOG and exits with the code in
// "backup.exit"; a restore does what "restore.mode" says to the database path.
const QByteArray fakeGbak = R"sh(for target; do :; done
case " $* " in
*" -B "*) echo backup > Backup.gbk; echo log > ARQUIVO.LOG; exit "$(cat backup.exit 2>/dev/null || echo 0)" ;;
esac
case "$(cat restore.mode)" in
complete) printf restored > "$target"; exit 0 ;;
partial) printf part > "$target"; exit 2 ;;
*) exit 2 ;;
esac)sh";

const QByteArray original = "the original database, byte for byte";

} // namespace

class TestTemporaryCopy : public QObject {
    Q_OBJECT

    // A rig whose repair has run Passo 3 on EMPRESA.GDB, its backup ending with `backupExit`.
    static void backedUp(RepairRig& rig, int backupExit = 0) {
        rig.folder.writeProgram("gbak.exe", fakeGbak);
        rig.folder.write("backup.exit", QByteArray::number(backupExit));
        rig.folder.write("EMPRESA.GDB", original);
        rig.window.path = rig.folder.filePath("EMPRESA.GDB");
        rig.window.setEnabledSteps("3");
        rig.runStepToEnd(3);
        QCOMPARE(rig.repair.state().backupConsole->exitStatus().value_or(-1), backupExit ? 1 : 0);
    }

private slots:
    void passo3CleansUpEvenWhenItsScriptFails() {
        RepairRig rig;
        rig.folder.write("ARQUIVO.LOG", "old log");
        rig.folder.write("Backup.gbk", "old backup");
        QVERIFY(QFile::link("/dev/full", rig.folder.filePath("comand.bat")));
        rig.window.path = "/dados/EMPRESA.GDB";
        rig.window.setEnabledSteps("3");
        QVERIFY_THROWS_EXCEPTION(ScriptWriteError, rig.repair.runStep(3));
        QVERIFY(!rig.folder.exists("ARQUIVO.LOG"));
        QVERIFY(!rig.folder.exists("Backup.gbk"));
        QCOMPARE(rig.repair.state().TempDbPath, QStringLiteral("/dados/Temp.gdb"));
        QCOMPARE(rig.window.enabledSteps(), QStringLiteral("3"));

        rig.window.path = "/outra/EMPRESA.GDB"; // TempDbPath follows only a new Passo 3
        QCOMPARE(rig.repair.state().TempDbPath, QStringLiteral("/dados/Temp.gdb"));
    }

    void passo4Refuses_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("told");
        QTest::newRow("path changed after Passo 3")
            << "path" << messages::databaseChangedAfterBackup;
        QTest::newRow("backup failed") << "backup" << messages::backupNotCompleted;
        QTest::newRow("Temp.gdb left over") << "temp" << QString();
    }
    void passo4Refuses() {
        QFETCH(QString, fault);
        QFETCH(QString, told);
        RepairRig rig;
        backedUp(rig, fault == "backup" ? 2 : 0);
        if (fault == "path")
            rig.window.path = rig.folder.filePath("./EMPRESA.GDB");
        if (fault == "temp")
            rig.folder.write("Temp.gdb", "an earlier repair's copy");
        if (told.isEmpty())
            told = messages::cannotMoveAside(rig.folder.filePath("Temp.gdb"));
        const auto consoleBefore = rig.repair.state().lastConsole;

        rig.repair.runStep(4);

        QCOMPARE(rig.window.told, QStringList{told});
        QCOMPARE(rig.folder.read("EMPRESA.GDB"), original);
        QCOMPARE(rig.repair.state().lastConsole, consoleBefore);
        QCOMPARE(rig.window.enabledSteps(), QStringLiteral("4"));
        if (fault == "temp")
            QCOMPARE(rig.folder.read("Temp.gdb"), QByteArray("an earlier repair's copy"));
    }

    void databaseNamedTempIsNeverMovedOrDeleted() {
        RepairRig rig;
        rig.folder.writeProgram("gbak.exe", fakeGbak);
        rig.folder.write("restore.mode", "complete");
        rig.folder.write("Temp.gdb", original);
        rig.window.path = rig.folder.filePath("Temp.gdb");
        rig.runStepToEnd(3);
        rig.repair.runStep(4);
        QCOMPARE(rig.window.told,
                 QStringList{messages::cannotMoveAside(rig.folder.filePath("Temp.gdb"))});
        rig.repair.runStep(5);
        QCOMPARE(rig.folder.read("Temp.gdb"), original);
    }

    // Passo 4 then Passo 5, for each way the restore can end.
    void restoreOutcome_data() {
        QTest::addColumn<QString>("restore");
        QTest::addColumn<QByteArray>("atPathAfter");
        QTest::addColumn<QByteArray>("atTempAfter");
        QTest::addColumn<QStringList>("told");
        using namespace messages;
        QTest::newRow("restored") << "complete" << QByteArray("restored") << QByteArray()
                                  << QStringList{stepsDone};
        QTest::newRow("failed, nothing written")
            << "none" << original << QByteArray() << QStringList{lastOperationFailed, stepsDone};
        QTest::newRow("failed, partial file in the way")
            << "partial" << QByteArray("part") << original
            << QStringList{lastOperationFailed, "{preserved}", stepsDone};
    }
    void restoreOutcome() {
        QFETCH(QString, restore);
        QFETCH(QByteArray, atPathAfter);
        QFETCH(QByteArray, atTempAfter);
        QFETCH(QStringList, told);
        RepairRig rig;
        backedUp(rig);
        rig.folder.write("restore.mode", restore.toUtf8());

        rig.runStepToEnd(4);
        QCOMPARE(rig.window.enabledSteps(), QStringLiteral("5"));
        QCOMPARE(rig.folder.read("Temp.gdb"), original);
        rig.repair.runStep(5);

        const QString temp = rig.folder.filePath("Temp.gdb");
        told.replaceInStrings("{preserved}", messages::originalPreservedAt(temp));
        QCOMPARE(rig.window.told, told);
        QCOMPARE(rig.folder.read("EMPRESA.GDB"), atPathAfter);
        QCOMPARE(rig.folder.exists("Temp.gdb"), !atTempAfter.isEmpty());
        QCOMPARE(rig.folder.read("Temp.gdb"), atTempAfter);
        QCOMPARE(rig.window.enabledSteps(), QString());
    }

    void passo4WithNoDatabaseStillRestores() {
        RepairRig rig;
        backedUp(rig);
        rig.folder.write("restore.mode", "complete");
        QFile::remove(rig.folder.filePath("EMPRESA.GDB"));
        rig.runStepToEnd(4);
        QVERIFY(!rig.folder.exists("Temp.gdb"));
        QCOMPARE(rig.folder.read("EMPRESA.GDB"), QByteArray("restored"));
        rig.repair.runStep(5);
        QCOMPARE(rig.window.told, QStringList{messages::stepsDone});
    }

    void passo5RefusesAnotherPath() {
        RepairRig rig;
        backedUp(rig);
        rig.folder.write("restore.mode", "complete");
        rig.runStepToEnd(4);
        rig.window.path = rig.folder.filePath("OUTRA.GDB");
        rig.repair.runStep(5);
        QCOMPARE(rig.window.told, QStringList{messages::databaseChangedAfterBackup});
        QCOMPARE(rig.folder.read("Temp.gdb"), original);
        QCOMPARE(rig.window.enabledSteps(), QStringLiteral("5"));
    }
};

QTEST_GUILESS_MAIN(TestTemporaryCopy)
#include "test_temporary_copy.moc"
