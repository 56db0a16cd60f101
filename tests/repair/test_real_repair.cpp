#include "FirebirdFixture.h"
#include "Messages.h"
#include "QtTestPrinting.h"
#include "RepairRig.h"

#include <QtTest>

namespace fb = firebird_fixture;

// The five steps with Firebird's own gfix and gbak on a database with zeroed data pages.
class TestRealRepair : public QObject {
    Q_OBJECT
private slots:
    void repairsADamagedDatabase() {
        RepairRig rig;
        const QString database = qt(rig.folder.filePath("EMPRESA.GDB"));
        QVERIFY(fb::createDatabase(database, 20000));
        QCOMPARE(fb::damageDataPages(database, 3).size(), 3);
        QVERIFY(!fb::countRows(database, fb::mainTable()));

        // What the same tool lines recover when run directly on a copy.
        QTemporaryDir reference;
        QVERIFY(QFile::copy(database, reference.filePath("EMPRESA.GDB")));
        const fb::RepairRun direct =
            fb::runRepairLinesDirectly(reference.filePath("EMPRESA.GDB"), reference.path());
        QVERIFY(direct.totalRows);

        rig.window.path = std_(database);
        rig.window.setEnabledSteps("1");
        rig.window.answers = {true};
        for (int step = 1; step <= 4; ++step) {
            rig.runStepToEnd(step);
            QCOMPARE(rig.repair.state().lastConsole->exitStatus().value_or(-1), 0);
        }
        rig.repair.runStep(5);

        // gfix's English summary, told in Portuguese once Passo 1's console ended.
        QCOMPARE(rig.window.told,
                 std::vector<std::string>(
                     {messages::analysisFoundDamage("3 páginas de dados"), messages::stepsDone}));
        QVERIFY(fb::opens(database));
        QCOMPARE(fb::totalRows(database), direct.totalRows);
        QVERIFY(!rig.folder.exists("Temp.gdb"));
        QVERIFY(rig.folder.exists("Backup.gbk"));
        QVERIFY(rig.folder.exists("ARQUIVO.LOG"));
    }
};

QTEST_GUILESS_MAIN(TestRealRepair)
#include "test_real_repair.moc"
