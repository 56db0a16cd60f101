/*
 * Runs repairs that cannot finish against a real Firebird database built once by the fixture, and
 * checks that the database's SHA-256 after the repair equals the one taken just before Passo 4.
 * One test closes a console window while a stalling gbak is mid-backup or mid-restore; the other
 * hides gfix and gbak from the consoles. initTestCase points the console transcript at a file in
 * store_, and init deletes it before each test so each one reads only its own output.
 */
#include "ConsoleDriver.h"
#include "FirebirdFixture.h"
#include "Messages.h"
#include "QtTestPrinting.h"
#include "RepairRig.h"

#include <QCryptographicHash>
#include <QtTest>

namespace fb = firebird_fixture;
using Texts = std::vector<std::string>;

namespace {

// Stands in for gbak.exe: the real gbak, except that in the direction the file "stall" names
// the backup's bytes stop halfway until the tool is ended, so a console can be closed mid-run.
const std::string stallingGbak = R"sh(case " $* " in *" -B "*) way=backup ;; *) way=restore ;; esac
[ "$way" = "$(cat stall)" ] || exec gbak "$@"
n=$#
for a; do
    [ "$a" = Backup.gbk ] && { [ $way = backup ] && a=stdout || a=stdin; }
    set -- "$@" "$a"
done
shift $n
if [ $way = backup ]; then
    gbak "$@" | { head -c 200000 > Backup.gbk; echo "gbak retido" >&2; sleep 60; cat >> Backup.gbk; }
else
    half=$(($(wc -c < Backup.gbk) / 2))
    { head -c $half Backup.gbk; echo "gbak retido" >&2; sleep 60; tail -c +$((half + 1)) Backup.gbk; } | gbak "$@"
fi)sh";

// Returns an empty array when the file cannot be opened or read, which the caller rejects before
// comparing digests.
QByteArray digest(const std::string& path) {
    QFile file(qt(path));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    return file.open(QIODevice::ReadOnly) && hash.addData(&file) ? hash.result() : QByteArray();
}

// The text the console prints when it cannot find a program, with the program's name in quotes.
QString notRecognized(const QString& program) {
    return QLatin1Char('\'') + program +
           QStringLiteral("' não é reconhecido como um comando interno ou externo, um programa "
                          "operável ou um arquivo em lotes.");
}

} // namespace

// Repairs that cannot finish: the original must come out of them as it went into Passo 4.
class TestUnfinishedRepair : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // Builds the pristine database once; each test copies it fresh into its own rig.
        QVERIFY(fb::createDatabase(pristine(), 20000));
        qputenv("CORRIGEX_CONSOLE_TRANSCRIPT", transcript().toLocal8Bit());
    }
    void init() { QFile::remove(transcript()); }

    void consoleClosedWhileGbakRuns_data() {
        QTest::addColumn<int>("closedStep");
        QTest::addColumn<Texts>("told");
        using namespace messages;
        // Passo 1 on the pristine database reports no damage.
        const std::string passo1 = analysisFoundNoDamage(0);
        QTest::newRow("backup, then Passo 4") << 3 << Texts{passo1, backupNotCompleted};
        QTest::newRow("restore, then Passo 5")
            << 4 << Texts{passo1, lastOperationFailed, "{put back}", stepsDone};
    }
    void consoleClosedWhileGbakRuns() {
        QFETCH(int, closedStep);
        QFETCH(Texts, told);
        RepairRig rig;
        const std::string database = rig.folder.filePath("EMPRESA.GDB");
        QVERIFY(QFile::copy(pristine(), qt(database)));
        rig.folder.writeProgram("gbak.exe", stallingGbak);
        // stall names the direction to hold: backup when Passo 3 is closed, restore when Passo 4
        // is.
        rig.folder.write("stall", closedStep == 3 ? "backup" : "restore");
        rig.window.path = database;
        rig.window.setEnabledSteps("1");
        rig.window.answers = {true};

        QByteArray beforePasso4;
        // Runs the steps before closedStep to the end, starts closedStep and closes its console
        // mid-gbak, then only starts the next step; for closedStep 3 that is 1 and 2 whole, 3
        // closed, and 4 started.
        for (int step = 1; step <= closedStep + 1; ++step) {
            // Taken just before Passo 4 starts, for both rows.
            if (step == 4)
                beforePasso4 = digest(database);
            if (step < closedStep) {
                rig.runStepToEnd(step);
                continue;
            }
            rig.repair.runStep(step);
            if (step > closedStep)
                break;
            const std::shared_ptr<ConsoleRun> console = rig.repair.state().lastConsole;
            // The stalling gbak prints "gbak retido" once it is holding, and only then is the
            // window closed.
            QTRY_VERIFY_WITH_TIMEOUT(readTranscript().contains("gbak retido"), 20000);
            // Finds the console's window by its process id and closes it.
            QVERIFY(testsupport::closeWindow(testsupport::findWindow(console->processId())));
            QTRY_VERIFY_WITH_TIMEOUT(!console->isRunning(), 10000);
            QVERIFY(console->exitStatus().value_or(-1) != 0);
        }

        for (std::string& text : told)
            if (text == "{put back}")
                text = messages::originalPutBack(database, database + ".restauracao-falhou");
        QCOMPARE(rig.window.told, told);
        QVERIFY(!beforePasso4.isEmpty());
        QCOMPARE(digest(database), beforePasso4);
        QVERIFY(!rig.folder.exists("Temp.gdb"));
        // A moved-aside file exists only when the restore was the step interrupted.
        QCOMPARE(rig.folder.exists("EMPRESA.GDB.restauracao-falhou"), closedStep == 4);
    }

    // With PATH pointing at an empty folder and FIREBIRD unset, neither gfix nor gbak can be
    // found; the consoles for steps 1 to 3 end with status 1, and Passo 4 refuses.
    void missingToolsStopTheRepair() {
        if (QFileInfo::exists(QStringLiteral("/opt/firebird/bin")))
            QSKIP("the console would find the tools in /opt/firebird/bin");
        RepairRig rig;
        const std::string original = "the original database, byte for byte";
        rig.folder.write("EMPRESA.GDB", original);
        rig.window.path = rig.folder.filePath("EMPRESA.GDB");
        rig.window.setEnabledSteps("1");
        rig.window.answers = {true};
        QTemporaryDir emptyFolder;
        const QByteArray path = qgetenv("PATH");
        const QByteArray firebird = qgetenv("FIREBIRD");
        qunsetenv("FIREBIRD");
        for (int step = 1; step <= 4; ++step) {
            // The consoles get this PATH; xdotool, run from here, needs the real one.
            qputenv("PATH", emptyFolder.path().toLocal8Bit());
            rig.repair.runStep(step);
            qputenv("PATH", path);
            // Step 4 is refused after the failed backup, so it has no console to finish.
            if (step < 4)
                QCOMPARE(rig.finishConsole().value_or(-1), 1);
        }
        // FIREBIRD is put back only if it had a value before.
        if (!firebird.isEmpty())
            qputenv("FIREBIRD", firebird);

        const QString shown = QString::fromUtf8(readTranscript());
        QVERIFY2(shown.contains(notRecognized("gfix.exe")), qPrintable(shown));
        QVERIFY2(shown.contains(notRecognized("gbak.exe")), qPrintable(shown));
        // An analysis that did not run says so; a failed mend does not end the repair; a failed
        // backup does.
        QCOMPARE(rig.window.told,
                 (Texts{messages::analysisNotFinished(std::string(), std::string()),
                        messages::mendFailedGoOn, messages::backupNotCompleted}));
        QCOMPARE(rig.folder.read("EMPRESA.GDB"), original);
        QVERIFY(!rig.folder.exists("Temp.gdb"));
    }

private:
    QString pristine() const { return store_.filePath(QStringLiteral("pristine.gdb")); }
    QString transcript() const { return store_.filePath(QStringLiteral("transcript.txt")); }
    QByteArray readTranscript() const {
        return QByteArray::fromStdString(testsupport::readFile(std_(transcript())));
    }

    // Lives as long as the test object, and holds the pristine database and the transcript.
    QTemporaryDir store_;
};

QTEST_GUILESS_MAIN(TestUnfinishedRepair)
#include "test_unfinished_repair.moc"
