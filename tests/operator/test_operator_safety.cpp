#include "FirebirdFixture.h"
#include "OperatorSession.h"
#include "QtTestPrinting.h"
#include "SmallFileSystem.h"
#include "StandInTools.h"

#include "ConsoleDriver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QtTest>

#include <csignal>

namespace fb = firebird_fixture;
using testsupport::boxTitle;
using testsupport::mainTitle;
using testsupport::OperatorSession;
using testsupport::questionTitle;

namespace {

// Presses key in the box of that title and waits for that box to go: boxes of one title follow
// one another.
bool answerAndWait(OperatorSession& session, const QString& title, const QString& key) {
    const quint64 box = session.waitForWindow(title);
    if (box == 0 || !testsupport::pressKey(box, key))
        return false;
    QElapsedTimer timer;
    timer.start();
    while (testsupport::windowTitle(box) == title && timer.elapsed() < 10000)
        QTest::qWait(50);
    return timer.elapsed() < 10000;
}

QStringList filesIn(const std::string& folder) {
    QStringList files = QDir(qt(folder)).entryList(QDir::Files);
    files.sort();
    return files;
}

} // namespace

// What keeps the original safe where only the real windows can show it.
class TestOperatorSafety : public QObject {
    Q_OBJECT

    // Passo 1 to Passo `last` through the window, each console finished.
    static bool runSteps(OperatorSession& session, int last) {
        for (int step = 1; step <= last; ++step) {
            if (!session.clickStep(step))
                return false;
            if (step == 1 && !session.answer(questionTitle))
                return false;
            if (!session.waitForConsole() || !session.finishConsole())
                return false;
            if (step == 1 && !session.answer(boxTitle)) // what the analysis found
                return false;
        }
        return true;
    }

private slots:
    void initTestCase() { QVERIFY(fb::createDatabase(pristine(), 2000)); }

    void aSecondProgramInTheFolderRefusesToStart() {
        testsupport::WorkingFolder folder;
        folder.write("EMPRESA.GDB", "db");
        OperatorSession first(qt(folder.path()));
        QVERIFY(first.start());
        const QStringList files = filesIn(folder.path());
        const std::string lock = folder.read("CorrigexBase.lock");

        OperatorSession second(qt(folder.path()));
        QVERIFY(second.launch());
        QVERIFY(second.waitForWindow(boxTitle));
        QCOMPARE(second.windowTitles(), QStringList{boxTitle});
        QVERIFY(second.answer(boxTitle));
        QCOMPARE(second.waitForExit(), 1);
        QCOMPARE(filesIn(folder.path()), files);
        QCOMPARE(folder.read("CorrigexBase.lock"), lock);

        // The claim goes with the program, however it ends.
        QCOMPARE(::kill(static_cast<pid_t>(first.pid()), SIGKILL), 0);
        QCOMPARE(first.waitForExit(), -1);
        OperatorSession third(qt(folder.path()));
        QVERIFY(third.start());
        QCOMPARE(third.windowTitles(), QStringList{mainTitle});
    }

    // The program is killed while it makes the exact copy: the copy's name never holds part of
    // a copy, the next start tells what was left, and Passo 1 makes a whole copy under that name.
    void aKillDuringTheExactCopyLeavesNoPartUnderTheCopysName() {
        testsupport::WorkingFolder folder;
        const std::string database = folder.filePath("EMPRESA.GDB");
        constexpr qint64 size = qint64(256) << 20;
        {
            QFile file(qt(database));
            QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(size));
        }
        const std::string copy = database + ".antes-do-reparo";
        const std::string partial = copy + ".incompleta";
        {
            OperatorSession session(qt(folder.path()));
            QVERIFY(session.start());
            QVERIFY(session.typePath(qt(database)));
            QVERIFY(session.clickStep(1));
            QVERIFY(answerAndWait(session, questionTitle, QStringLiteral("alt+n")));
            QVERIFY(answerAndWait(session, questionTitle, QStringLiteral("alt+n")));
            QVERIFY(session.answer(questionTitle, QStringLiteral("Return")));
            QElapsedTimer timer;
            timer.start();
            while (!testsupport::exists(partial) && !testsupport::exists(copy) &&
                   timer.elapsed() < 30000)
                QThread::usleep(500);
            QCOMPARE(::kill(static_cast<pid_t>(session.pid()), SIGKILL), 0);
        }
        QVERIFY(!testsupport::exists(copy));
        QVERIFY2(testsupport::exists(partial), "the copy never began");
        QVERIFY(folder.exists("COPIA.TXT"));

        OperatorSession again(qt(folder.path()));
        QVERIFY(again.start());
        QVERIFY(answerAndWait(again, boxTitle, QStringLiteral("Return"))); // what was left
        QVERIFY(!folder.exists("COPIA.TXT"));
        QVERIFY(again.typePath(qt(database)));
        QVERIFY(again.clickStep(1));
        QVERIFY(answerAndWait(again, questionTitle, QStringLiteral("alt+n")));
        QVERIFY(answerAndWait(again, questionTitle, QStringLiteral("alt+n")));
        QVERIFY(answerAndWait(again, questionTitle, QStringLiteral("Return")));
        QVERIFY(answerAndWait(again, boxTitle, QStringLiteral("Return"))); // the half copy found
        QVERIFY(again.waitForWindow(boxTitle, 60000));                     // the copy kept
        QCOMPARE(QFileInfo(qt(copy)).size(), size);
        QVERIFY(testsupport::exists(partial));
        QVERIFY(!testsupport::exists(copy + ".2"));
    }

    void sairAsksWhileTheOriginalIsAside() {
        testsupport::WorkingFolder folder;
        folder.write("EMPRESA.GDB", "the original");
        folder.writeProgram("gfix.exe", "exit 0");
        folder.writeProgram("gbak.exe", testsupport::standInGbak);
        folder.write("restore.mode", "partial");
        OperatorSession session(qt(folder.path()));
        QVERIFY(session.start());
        QVERIFY(session.typePath(qt(folder.filePath("EMPRESA.GDB"))));
        QVERIFY(runSteps(session, 4));
        QCOMPARE(folder.read("Temp.gdb"), std::string("the original"));

        QVERIFY(session.clickSair());
        QVERIFY(session.answer(questionTitle, QStringLiteral("alt+n")));
        QTest::qWait(300);
        QCOMPARE(session.windowTitles(), QStringList{mainTitle});
        QVERIFY(session.closeMainWindow()); // the close box asks the same
        QVERIFY(session.answer(questionTitle, QStringLiteral("alt+n")));
        QTest::qWait(300);
        QCOMPARE(session.windowTitles(), QStringList{mainTitle});

        QVERIFY(session.clickSair());
        QVERIFY(session.answer(questionTitle, QStringLiteral("Return")));
        QCOMPARE(session.waitForExit(), 0);
        QCOMPARE(folder.read("Temp.gdb"), std::string("the original"));
    }

    // The window learns that the backup's console ended when it ends, so rows an application
    // commits afterwards, before Passo 4 is pressed, are seen.
    void rowsCommittedAfterTheBackupStopPasso4() {
        testsupport::WorkingFolder folder;
        const QString database = qt(folder.filePath("EMPRESA.GDB"));
        QVERIFY(QFile::copy(pristine(), database));
        OperatorSession session(qt(folder.path()));
        QVERIFY(session.start());
        QVERIFY(session.typePath(database));
        QVERIFY(runSteps(session, 3));
        QTest::qWait(500); // the window has seen the console end
        QVERIFY(fb::execute(database, "INSERT INTO PRODUCTS VALUES (1000, 'Novo', 1);\nCOMMIT;\n"));

        QVERIFY(session.clickStep(4));
        QVERIFY(session.answer(boxTitle));
        QCOMPARE(session.waitForConsole(2000), 0);
        QCOMPARE(fb::countRows(database, "PRODUCTS"), std::optional<qint64>(101));
        QVERIFY(!folder.exists("Temp.gdb"));
    }

    // gbak is done once the success mark appears: the window watches the working folder for it,
    // and rows committed while the console waits at its pause stop Passo 4. The database is on
    // another file system than the mark, so only the watch can tell.
    void rowsCommittedAtTheBackupConsolesPauseStopPasso4() {
        const qint64 size = QFileInfo(pristine()).size();
        testsupport::SmallFileSystem disk(size * 4 + (16 << 20));
        if (!disk.isMounted())
            QSKIP("no file system of our own can be mounted here (not root?)");
        testsupport::WorkingFolder folder;
        const QString database = qt(disk.folder().filePath("EMPRESA.GDB"));
        QVERIFY(QFile::copy(pristine(), database));
        OperatorSession session(qt(folder.path()));
        QVERIFY(session.start());
        QVERIFY(session.typePath(database));
        QVERIFY(runSteps(session, 2));
        QVERIFY(session.clickStep(3));
        QVERIFY(session.waitForConsole());
        QVERIFY(session.waitForConsoleText(testsupport::pausePrompt));
        QVERIFY(fb::execute(database, "INSERT INTO PRODUCTS VALUES (1000, 'Novo', 1);\nCOMMIT;\n"));
        QVERIFY(session.finishConsole());

        QVERIFY(session.clickStep(4));
        QVERIFY(session.answer(boxTitle));
        QCOMPARE(session.waitForConsole(2000), 0);
        QCOMPARE(fb::countRows(database, "PRODUCTS"), std::optional<qint64>(101));
        QVERIFY(!disk.folder().exists("Temp.gdb"));
    }

private:
    QString pristine() const { return store_.filePath(QStringLiteral("pristine.gdb")); }

    QTemporaryDir store_;
};

QTEST_GUILESS_MAIN(TestOperatorSafety)
#include "test_operator_safety.moc"
