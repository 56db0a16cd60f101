#include "Messages.h"
#include "RepairRig.h"

#include <QtTest>

class TestPasso1Safeguards : public QObject {
    Q_OBJECT
private slots:
    void answers_data() {
        QTest::addColumn<QList<bool>>("answers");
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<bool>("scriptRuns");
        QTest::addColumn<bool>("backupProgramRuns");
        QTest::addColumn<QString>("enabledAfter");
        using namespace messages;
        QTest::newRow("Yes") << QList<bool>{true} << QStringList{backupTaken} << true << false
                             << "2";
        QTest::newRow("No, Yes") << QList<bool>{false, true} << QStringList{backupTaken, backupNow}
                                 << false << true << "1";
        QTest::newRow("No, No, No")
            << QList<bool>{false, false, false}
            << QStringList{backupTaken, backupNow, continueWithoutBackup} << false << false << "1";
        QTest::newRow("No, No, Yes")
            << QList<bool>{false, false, true}
            << QStringList{backupTaken, backupNow, continueWithoutBackup} << true << false << "2";
    }
    void answers() {
        QFETCH(QList<bool>, answers);
        QFETCH(QStringList, asked);
        QFETCH(bool, scriptRuns);
        QFETCH(bool, backupProgramRuns);
        QFETCH(QString, enabledAfter);

        RepairRig rig;
        rig.folder.writeProgram("gfix.exe", "exit 0");
        rig.folder.writeProgram(rig.folder.parentPath() + "/Salvix.exe", "pwd > salvix-ran");
        rig.folder.write("EMPRESA.GDB", "db");
        rig.window.path = rig.folder.filePath("EMPRESA.GDB");
        rig.window.setEnabledSteps("1");
        rig.window.answers = answers;

        rig.runStepToEnd(1);

        QCOMPARE(rig.window.asked, asked);
        QCOMPARE(rig.window.told, QStringList());
        QCOMPARE(rig.folder.exists("comand.bat"), scriptRuns);
        QCOMPARE(rig.repair.state().lastConsole != nullptr, scriptRuns);
        QCOMPARE(rig.window.enabledSteps(), enabledAfter);
        QCOMPARE(QDir::currentPath(), rig.folder.path());
        const QString ran = rig.folder.parentPath() + "/salvix-ran";
        if (backupProgramRuns)
            QTRY_COMPARE(rig.folder.read(ran).trimmed(), rig.folder.parentPath().toUtf8());
        else
            QVERIFY(!QFileInfo::exists(ran));
    }

    void missingBackupProgramIsNotReported() {
        RepairRig rig;
        rig.folder.write("EMPRESA.GDB", "db");
        rig.window.path = rig.folder.filePath("EMPRESA.GDB");
        rig.window.setEnabledSteps("1");
        rig.window.answers = {false, true};
        rig.runStepToEnd(1);
        QCOMPARE(rig.window.told, QStringList());
        QVERIFY(!rig.folder.exists("comand.bat"));
        QCOMPARE(rig.window.enabledSteps(), QStringLiteral("1"));
        QCOMPARE(QDir::currentPath(), rig.folder.path());
    }

    void databaseCheck_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("isFile");
        QTest::newRow("file") << "EMPRESA.GDB" << true;
        QTest::newRow("spaces and accents") << "Ação Contábil 2.gdb" << true;
        QTest::newRow("folder") << "pasta" << false;
        QTest::newRow("missing") << "FALTA.GDB" << false;
        QTest::newRow("empty") << "" << false;
    }
    void databaseCheck() {
        QFETCH(QString, name);
        QFETCH(bool, isFile);
        RepairRig rig;
        rig.folder.writeProgram("gfix.exe", "exit 0");
        rig.folder.writeProgram("gbak.exe", "exit 0");
        rig.folder.write("EMPRESA.GDB", "db");
        rig.folder.write("Ação Contábil 2.gdb", "db");
        QDir(rig.folder.path()).mkdir("pasta");

        // A repair that got as far as Passo 3 on another path; Passo 1 forgets it.
        rig.window.path = rig.folder.filePath("EMPRESA.GDB");
        rig.runStepToEnd(3);
        QVERIFY(!rig.repair.state().TempDbPath.isEmpty());

        rig.window.path = name.isEmpty() ? QString() : rig.folder.filePath(name);
        rig.window.setEnabledSteps("14");
        rig.window.answers = {true};
        rig.runStepToEnd(1);

        QCOMPARE(rig.repair.state().TempDbPath, QString());
        QCOMPARE(rig.repair.state().BackupDbPath, QString());
        QCOMPARE(rig.window.told, isFile ? QStringList() : QStringList{messages::fileNotFound});
        QCOMPARE(rig.window.asked.size(), isFile ? 1 : 0);
        QCOMPARE(rig.window.enabledSteps(), isFile ? QStringLiteral("24") : QStringLiteral("14"));
    }
};

QTEST_GUILESS_MAIN(TestPasso1Safeguards)
#include "test_passo1_safeguards.moc"
