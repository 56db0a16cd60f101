#include "CommandScript.h"
#include "Messages.h"
#include "RepairRig.h"
#include "WithoutFileAccessOverride.h"

#include <QtTest>

// How a step writes and starts its script, and the gates in front of it.
class TestStepScript : public QObject {
    Q_OBJECT
private slots:
    void toolGetsEachArgumentWhole() {
        RepairRig rig;
        rig.folder.writeProgram(
            "gfix.exe", R"(for a in "$@"; do printf '%s\n' "$a"; done > args; env > environment)");
        qputenv("BackupPassword", "QORTEL");
        rig.folder.write("comand.bat", QByteArray(5000, 'x'));
        rig.window.path = rig.folder.filePath("meus dados/50% & Ação.gdb");
        rig.window.setEnabledSteps("13");

        rig.runStepToEnd(2);

        QCOMPARE(rig.repair.state().lastConsole->exitStatus().value_or(-1), 0);
        QCOMPARE(rig.folder.read("comand.bat"),
                 commandScriptLines(2, "root", rig.window.path).join());
        QVERIFY(!rig.folder.read("comand.bat").contains("584736"));
        QCOMPARE(rig.folder.read("args"),
                 "-mend\n-I\n-user\nroot\n-password\n584736\n" + rig.window.path.toUtf8() + "\n");
        QCOMPARE(rig.window.enabledSteps(), QStringLiteral("13"));
        qunsetenv("BackupPassword");
        QVERIFY(!rig.folder.read("environment").contains("QORTEL"));
    }

    void stepWaitsForTheOpenConsole() {
        RepairRig rig;
        rig.folder.writeProgram("gfix.exe", "exit 0");
        rig.window.path = rig.folder.filePath("EMPRESA.GDB");
        rig.window.setEnabledSteps("13");
        rig.repair.runStep(2); // its console now waits at its last pause
        QVERIFY(rig.repair.state().lastConsole->isRunning());
        const QByteArray script = rig.folder.read("comand.bat");

        for (int step = 1; step <= 5; ++step)
            rig.repair.runStep(step);

        QCOMPARE(rig.window.told, QStringList(5, messages::consoleStillOpen));
        QCOMPARE(rig.window.enabledSteps(), QStringLiteral("13"));
        QCOMPARE(rig.folder.read("comand.bat"), script);
        QCOMPARE(rig.finishConsole().value_or(-1), 0);
    }

    void unquotablePathIsRefused_data() {
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("path");
        QTest::newRow("Passo 1, quote") << 1 << "/d/a\"b.gdb";
        QTest::newRow("Passo 2, newline") << 2 << "/d/a\nb.gdb";
        QTest::newRow("Passo 3, carriage return") << 3 << "/d/a\rb.gdb";
        QTest::newRow("Passo 4, quote") << 4 << "\"";
    }
    void unquotablePathIsRefused() {
        QFETCH(int, step);
        QFETCH(QString, path);
        RepairRig rig;
        rig.window.path = path;
        rig.window.setEnabledSteps("12345");
        rig.repair.runStep(step);
        QCOMPARE(rig.window.told, QStringList{messages::invalidPathCharacters});
        QVERIFY(rig.window.asked.isEmpty());
        QVERIFY(!rig.folder.exists("comand.bat"));
        QCOMPARE(rig.window.enabledSteps(), QStringLiteral("12345"));
    }

    void unwritableScriptIsReportedAndRetried_data() {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<int>("error");
        QTest::newRow("full disk") << "full" << ENOSPC;
        QTest::newRow("read-only folder") << "folder" << EACCES;
        QTest::newRow("read-only script") << "script" << EACCES;
    }
    void unwritableScriptIsReportedAndRetried() {
        QFETCH(QString, cause);
        QFETCH(int, error);
        RepairRig rig;
        rig.folder.writeProgram("gfix.exe", "exit 0");
        rig.window.path = rig.folder.filePath("EMPRESA.GDB");
        rig.window.setEnabledSteps("13");
        const QString script = rig.folder.filePath("comand.bat");
        const QFileDevice::Permissions folderMode = QFile::permissions(rig.folder.path());
        if (cause == "full")
            QVERIFY(QFile::link("/dev/full", script));
        if (cause == "script") {
            rig.folder.write("comand.bat", "old");
            QFile::setPermissions(script, QFileDevice::ReadOwner);
        }
        if (cause == "folder")
            QFile::setPermissions(rig.folder.path(),
                                  QFileDevice::ReadOwner | QFileDevice::ExeOwner);

        {
            WithoutFileAccessOverride asAnyUser;
            try {
                rig.repair.runStep(2);
                QFAIL("the step went on without its script");
            } catch (const ScriptWriteError& failure) {
                QCOMPARE(failure.message(), QStringLiteral("Não foi possível gravar comand.bat: ") +
                                                QString::fromLocal8Bit(strerror(error)));
            }
        }
        QCOMPARE(rig.window.enabledSteps(), QStringLiteral("13"));
        QVERIFY(!rig.repair.state().lastConsole);

        QFile::setPermissions(rig.folder.path(), folderMode);
        QFile::remove(script);
        rig.runStepToEnd(2);
        QCOMPARE(rig.repair.state().lastConsole->exitStatus().value_or(-1), 0);
        QCOMPARE(rig.window.enabledSteps(), QStringLiteral("13"));
        QCOMPARE(rig.folder.read("comand.bat"),
                 commandScriptLines(2, "root", rig.window.path).join());
    }

    void passo5EndsTheRepair() {
        RepairRig rig;
        rig.window.setEnabledSteps("5");
        rig.repair.runStep(5);
        QCOMPARE(rig.window.told.last(), messages::stepsDone);
        QCOMPARE(rig.window.enabledSteps(), QString());
        QVERIFY(!rig.folder.exists("comand.bat"));
    }
};

QTEST_GUILESS_MAIN(TestStepScript)
#include "test_step_script.moc"
