#include "FirebirdFixture.h"
#include "Messages.h"
#include "RepairRig.h"

#include <QtTest>

namespace fb = firebird_fixture;

// What the operator may type as the database path, through all five steps with Firebird's tools.
class TestPathInput : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QElapsedTimer T; T.start(); QVERIFY(fb::createDatabase(pristine(), 2000)); qDebug() << "create" << T.elapsed(); }

    void wholeRepair_data() {
        QTest::addColumn<QString>("path"); // {work} is the working folder
        QTest::addColumn<QString>("made"); // what is at the path: database, folder or nothing
        QTest::addColumn<QStringList>("told");
        using namespace messages;
        const QStringList repaired{stepsDone};
        const QStringList notFound{fileNotFound};
        const QStringList unquotable{invalidPathCharacters};
        QTest::newRow("spaces") << "{work}/meus dados/EMPRESA 2024.GDB" << "database" << repaired;
        QTest::newRow("accents") << "{work}/Ação Contábil/São João.gdb" << "database" << repaired;
        QTest::newRow("percent") << "{work}/50%/a%ToolPassword%b%.gdb" << "database" << repaired;
        QTest::newRow("ampersand") << "{work}/P&D/a & b.gdb" << "database" << repaired;
        QTest::newRow("double quote") << "{work}/a\"b.gdb" << "database" << unquotable;
        QTest::newRow("newline") << "{work}/a\nb.gdb" << "database" << unquotable;
        QTest::newRow("folder") << "{work}/pasta" << "folder" << notFound;
        QTest::newRow("empty") << "" << "nothing" << notFound;
        QTest::newRow("relative name") << "EMPRESA.GDB" << "database" << repaired;
        // Longer than a file name may be: the file cannot exist.
        QTest::newRow("4,000-byte name") << "{work}/{4000}" << "nothing" << notFound;
        // The file system takes it, but gbak writes a backup it cannot read back.
        QTest::newRow("4,000 bytes in folders")
            << "{work}/{4000 in folders}" << "database" << QStringList{lastOperationFailed, stepsDone};
    }
    void wholeRepair() {
        QFETCH(QString, path);
        QFETCH(QString, made);
        QFETCH(QStringList, told);
        RepairRig rig;
        path.replace("{work}", rig.folder.path());
        if (path.endsWith("{4000}")) {
            path.chop(6);
            path += QString(4000 - path.size(), u'E');
        }
        if (path.endsWith("{4000 in folders}")) {
            path.chop(17);
            while (4000 - path.size() > 250)
                path += QString(200, u'd') + u'/';
            path += QString(4000 - path.size() - 4, u'E') + ".GDB";
        }
        QVERIFY(path.size() < 4000 || path.toUtf8().size() == 4000);
        if (made == "database") {
            QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
            QVERIFY(QFile::copy(pristine(), path));
        }
        if (made == "folder")
            QVERIFY(QDir().mkpath(path));

        rig.window.path = path;
        rig.window.setEnabledSteps("1");
        rig.window.answers = {true};
        QByteArray beforePasso4 = rig.folder.read(path);
        for (int step = 1; step <= 5; ++step) {
            if (!rig.window.stepEnabled(step))
                continue;
            if (step == 4)
                beforePasso4 = rig.folder.read(path);
            QElapsedTimer T; T.start();
            rig.runStepToEnd(step);
            qDebug() << "step" << step << T.elapsed() << rig.repair.state().lastConsole->exitStatus().value_or(-1);
        }

        QCOMPARE(rig.window.told, told);
        const QString temp = QFileInfo(path).absolutePath() + "/Temp.gdb";
        if (told == QStringList{messages::stepsDone}) {
            QVERIFY(fb::opens(path));
            QCOMPARE(fb::totalRows(path), fb::totalRows(pristine()));
            QVERIFY(!QFileInfo::exists(temp));
        } else if (made == "database") {
            QCOMPARE(rig.folder.read(path), beforePasso4);
        }
    }

private:
    QString pristine() const { return store_.filePath(QStringLiteral("pristine.gdb")); }

    QTemporaryDir store_;
};

QTEST_GUILESS_MAIN(TestPathInput)
#include "test_path_input.moc"
