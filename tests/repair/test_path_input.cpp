/*
 * Runs the whole repair, each step in turn as the previous one enables it, against Firebird's real
 * tools, for each kind of path an operator might type. A pristine database is made once and copied
 * to the expanded path of each row. Rows that succeed must give back the pristine row total.
 * Refused rows must leave the file as it was just before Passo 4.
 */
#include "FirebirdFixture.h"
#include "Messages.h"
#include "QtTestPrinting.h"
#include "RepairRig.h"

#include <QtTest>

namespace fb = firebird_fixture;
using Texts = std::vector<std::string>;

namespace {

// What the test puts at the path before the repair.
constexpr int database = 0;
// The path is created as a directory.
constexpr int folder = 1;
// Nothing is created at the path.
constexpr int nothing = 2;

} // namespace

// What the operator may type as the database path, through all five steps with Firebird's tools.
class TestPathInput : public QObject {
    Q_OBJECT
private slots:
    // Made once for every row; its row total must be known for later comparisons.
    void initTestCase() {
        QVERIFY(fb::createDatabase(pristine(), 2000));
        pristineRows_ = fb::totalRows(pristine());
        QVERIFY(pristineRows_);
    }

    void wholeRepair_data() {
        QTest::addColumn<QString>("path"); // {work} is the working folder
        QTest::addColumn<int>("made");
        QTest::addColumn<Texts>("told");
        using namespace messages;
        const Texts repaired{analysisFoundNoDamage(0), stepsDone};
        const Texts notFound{fileNotFound};
        const Texts unquotable{invalidPathCharacters};
        QTest::newRow("spaces") << "{work}/meus dados/EMPRESA 2024.GDB" << database << repaired;
        QTest::newRow("accents") << "{work}/Ação Contábil/São João.gdb" << database << repaired;
        QTest::newRow("percent") << "{work}/50%/a%ToolPassword%b%.gdb" << database << repaired;
        QTest::newRow("ampersand") << "{work}/P&D/a & b.gdb" << database << repaired;
        QTest::newRow("double quote") << "{work}/a\"b.gdb" << database << unquotable;
        QTest::newRow("newline") << "{work}/a\nb.gdb" << database << unquotable;
        QTest::newRow("folder") << "{work}/pasta" << folder << notFound;
        QTest::newRow("empty") << "" << nothing << notFound;
        // With no folder, the name stands relative to the process's current folder.
        QTest::newRow("relative name") << "EMPRESA.GDB" << database << repaired;
        // Firebird 3's gbak cuts a longer path and still reports a backup that succeeded.
        QTest::newRow("256 bytes") << "{work}/{256}" << database << Texts{pathTooLong(256)};
        QTest::newRow("4,000 bytes in folders")
            << "{work}/{4000 in folders}" << database << Texts{pathTooLong(4000)};
    }
    void wholeRepair() {
        QFETCH(QString, path);
        QFETCH(int, made);
        QFETCH(Texts, told);
        RepairRig rig;
        path.replace("{work}", qt(rig.folder.path()));
        // Drops the five-character marker and pads with 'E' so that, counting ".GDB", the path is
        // exactly 256 characters. A 40-character prefix gets 212 E's: 40 + 212 + 4 = 256.
        if (path.endsWith("{256}")) {
            path.chop(5);
            path += QString(256 - path.size() - 4, u'E') + ".GDB";
        }
        // Adds 201-character folder names until at most 250 characters remain, keeping each name
        // short. From 40 characters, 19 folders reach 3859; then 137 E's and ".GDB" make 4000.
        if (path.endsWith("{4000 in folders}")) {
            path.chop(17);
            while (4000 - path.size() > 250)
                path += QString(200, u'd') + u'/';
            path += QString(4000 - path.size() - 4, u'E') + ".GDB";
        }
        if (made == database) {
            QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
            QVERIFY(QFile::copy(pristine(), path));
        }
        if (made == folder)
            QVERIFY(QDir().mkpath(path));

        rig.window.path = std_(path);
        rig.window.setEnabledSteps("1");
        rig.window.answers = {true};
        // Read before any step, so a path refused at Passo 1 is compared with its starting
        // content.
        std::string beforePasso4 = rig.folder.read(std_(path));
        for (int step = 1; step <= 5; ++step) {
            if (!rig.window.stepEnabled(step))
                continue;
            if (step == 4)
                beforePasso4 = rig.folder.read(std_(path));
            rig.runStepToEnd(step);
        }

        QCOMPARE(rig.window.told, told);
        QVERIFY(!QFileInfo::exists(QFileInfo(path).absolutePath() + "/Temp.gdb"));
        if (told.back() == messages::stepsDone)
            QCOMPARE(fb::totalRows(path), pristineRows_);
        else if (made == database)
            QCOMPARE(rig.folder.read(std_(path)), beforePasso4);
    }

private:
    // Lives in store_, which exists for the whole test run.
    QString pristine() const { return store_.filePath(QStringLiteral("pristine.gdb")); }

    QTemporaryDir store_;
    std::optional<qint64> pristineRows_;
};

QTEST_GUILESS_MAIN(TestPathInput)
#include "test_path_input.moc"
