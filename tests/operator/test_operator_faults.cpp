/*
 * Runs the real program through its windows to check faults and awkward settings. The cases are:
 * closing the main window while a backup console runs, clicking a step while a console is open, a
 * whole step done by keyboard, tool user names that must be refused, and passwords with shell
 * characters that must reach the tool unchanged. Each test uses a fresh working folder holding a
 * copied or written database and small scripts named after the tools, and drives an
 * OperatorSession step by step. The test process becomes a child subreaper first, so a console
 * whose program has exited can still be waited for here.
 */
#include "ConsoleDriver.h"
#include "Files.h"
#include "FirebirdFixture.h"
#include "OperatorSession.h"
#include "QtTestPrinting.h"

#include <QtTest>

#include <sys/prctl.h>
#include <sys/wait.h>

namespace fb = firebird_fixture;
using testsupport::boxTitle;
using testsupport::mainTitle;
using testsupport::OperatorSession;
using testsupport::questionTitle;

namespace {

// The exit status of a console whose parent has gone; it is ours to reap, being subreaper.
int reapedStatus(qint64 pid) {
    int status = 0;
    // Blocks until that child ends. Returns -1 when waitpid fails or reports another pid, or when
    // the console ended by a signal rather than by exiting.
    if (::waitpid(static_cast<pid_t>(pid), &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// A copy of this process's environment with one variable added or replaced.
QProcessEnvironment environmentWith(const QString& name, const QString& value) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(name, value);
    return environment;
}

} // namespace

// Faults of the operator's windows, and settings the program must not trip over, on the real
// program through the X server.
class TestOperatorFaults : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // Without subreaper status, an orphaned console would be reparented elsewhere and
        // reapedStatus could not wait for it. The pristine database is made once here, then copied
        // by each test that needs a real one.
        QCOMPARE(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        QVERIFY(fb::createDatabase(pristine(), 20000));
    }

    void mainWindowClosedWhileAConsoleRuns() {
        testsupport::WorkingFolder folder;
        const QString database = qt(folder.filePath("EMPRESA.GDB"));
        QVERIFY(QFile::copy(pristine(), database));
        // Starts late, so that the backup runs only once the main window is gone.
        folder.writeProgram("gbak.exe", "sleep 2\nexec gbak \"$@\"");
        OperatorSession session(qt(folder.path()));
        QVERIFY(session.start());
        QVERIFY(session.typePath(database));
        // Steps 1 and 2 run fully; only step 1 asks a question first and shows its analysis in a
        // box afterwards.
        for (int step = 1; step <= 2; ++step) {
            QVERIFY(session.clickStep(step));
            if (step == 1)
                QVERIFY(session.answer(questionTitle));
            QVERIFY(session.waitForConsole());
            QVERIFY(session.finishConsole());
            if (step == 1)
                QVERIFY(session.answer(boxTitle)); // what the analysis found
        }
        QVERIFY(session.clickStep(3));
        const qint64 console = session.waitForConsole();
        QVERIFY(console);

        // The window is closed while step 3's console lives but, with gbak.exe sleeping 2 s,
        // before the backup has begun.
        QVERIFY(session.closeMainWindow());
        // The program exits with 0 while its console keeps running, and that console is then the
        // only one visible.
        QCOMPARE(session.waitForExit(), 0);
        QVERIFY(!testsupport::hasEnded(console));
        QCOMPARE(OperatorSession::consoleWindows(), QList<quint64>{session.consoleWindow()});
        QVERIFY(session.finishConsole());
        // The console's parent has exited, so this process reaps it and reads its exit status.
        QCOMPARE(reapedStatus(console), 0);
        QVERIFY2(session.consoleText().contains(qt(console_contract::successLine)),
                 qPrintable(session.consoleText()));

        // The backup is whole: every row comes back from it.
        QProcess gbak;
        gbak.setProcessChannelMode(QProcess::ForwardedChannels);
        // gbak -C restores the backup into a new file, so its row total can be compared with the
        // database's.
        gbak.start(QStringLiteral("gbak"),
                   {QStringLiteral("-C"), QStringLiteral("-user"), fb::toolUser,
                    QStringLiteral("-password"), fb::toolPassword,
                    qt(folder.filePath("Backup.gbk")), qt(folder.filePath("restored.fdb"))});
        QVERIFY(gbak.waitForFinished(60000));
        QCOMPARE(gbak.exitCode(), 0);
        QCOMPARE(fb::totalRows(qt(folder.filePath("restored.fdb"))), fb::totalRows(database));
        QVERIFY(!folder.exists("Temp.gdb"));
    }

    // gfix.exe exits at once, so step 1's console soon waits at its pause.
    void stepButtonsWaitForTheOpenConsole() {
        testsupport::WorkingFolder folder;
        folder.write("EMPRESA.GDB", "db");
        folder.writeProgram("gfix.exe", "exit 0");
        OperatorSession session(qt(folder.path()));
        QVERIFY(session.start());
        QVERIFY(session.typePath(qt(folder.filePath("EMPRESA.GDB"))));
        QVERIFY(session.clickStep(1));
        QVERIFY(session.answer(questionTitle));
        QVERIFY(session.waitForConsole());
        QVERIFY(session.waitForConsoleText(testsupport::pausePrompt));
        // Kept to show that a step 2 click while the console waits leaves the script untouched.
        const std::string script = folder.read(console_contract::scriptName);

        // Step 2 clicked while step 1's console waits should bring a box, no second console and an
        // unchanged script.
        QVERIFY(session.clickStep(2));
        QVERIFY(session.answer(boxTitle)); // wait for the console to end first
        QCOMPARE(OperatorSession::consoleWindows().size(), 1);
        QCOMPARE(folder.read(console_contract::scriptName), script);

        // Step 2 opens its own console only after step 1's console ends and the analysis box is
        // answered. At the end, only the main window is visible.
        QVERIFY(session.finishConsole());
        QVERIFY(session.answer(boxTitle)); // what the analysis found
        QVERIFY(session.clickStep(2));
        QVERIFY(session.waitForConsole());
        QVERIFY(session.finishConsole());
        QVERIFY(session.consoleText().contains(QLatin1String("Executanto \"PASSO 2\"")));
        QCOMPARE(session.windowTitles(), QStringList{mainTitle});
    }

    // Everything an operator does with the keyboard only: the path typed, Tab to Passo 1, Enter
    // on it and on the question's default (Sim), a key in the console, Alt+S.
    void passo1WithTheKeyboardAlone() {
        testsupport::WorkingFolder folder;
        folder.write("EMPRESA.GDB", "db");
        folder.writeProgram("gfix.exe", "exit 0");
        OperatorSession session(qt(folder.path()));
        QVERIFY(session.start());
        // typeText clicks nothing, so the path lands where the window puts the focus when it
        // opens.
        QVERIFY(session.typeText(qt(folder.filePath("EMPRESA.GDB"))));
        QVERIFY(session.pressKeys(
            {QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Return")}));
        QVERIFY(session.answer(questionTitle, QStringLiteral("Return")));
        QVERIFY(session.waitForConsole());
        QVERIFY(session.finishConsole());
        QVERIFY(session.answer(boxTitle, QStringLiteral("Return"))); // what the analysis found
        QVERIFY(session.consoleText().contains(QLatin1String("Executanto \"PASSO 1\"")));
        // Alt+S ends the program with status 0, with no question asked after Passo 1.
        QVERIFY(session.pressKeys({QStringLiteral("alt+s")}));
        QCOMPARE(session.waitForExit(), 0);
    }

    // Each name holds a character with meaning on a command line: a space, quotes or an ampersand.
    void toolUserIsRefused_data() {
        QTest::addColumn<QString>("user");
        QTest::newRow("space") << "root admin";
        QTest::newRow("quotes") << "\"root\"";
        QTest::newRow("ampersand") << "root&echo";
    }
    // Only launched, not started: a box shows instead of the main window, so start would fail
    // waiting for it.
    void toolUserIsRefused() {
        QFETCH(QString, user);
        testsupport::WorkingFolder folder;
        OperatorSession session(qt(folder.path()));
        QVERIFY(session.launch(environmentWith(QStringLiteral("ToolUser"), user)));
        const quint64 box = session.waitForWindow(boxTitle);
        QVERIFY(box);
        QCOMPARE(session.windowTitles(), QStringList{boxTitle});
        QVERIFY(testsupport::pressKey(box, QStringLiteral("Return")));
        // Exit status 2 once the box is answered, and the working folder holds no file at all, not
        // even a lock.
        QCOMPARE(session.waitForExit(), 2);
        QCOMPARE(QDir(qt(folder.path())).entryList(QDir::Files), QStringList());
    }

    // Doubled spaces, quotes, percent signs and shell operators that would create e.txt, p.txt or
    // r.txt if a shell interpreted them.
    void passwordReachesTheToolWhole_data() {
        QTest::addColumn<QString>("password");
        QTest::newRow("spaces") << "minha  senha secreta";
        QTest::newRow("quotes") << "a\"b'c\"";
        QTest::newRow("percent") << "%PATH%50%";
        QTest::newRow("ampersand") << "x & echo injetado > e.txt";
        QTest::newRow("pipe") << "x | echo injetado > p.txt";
        QTest::newRow("redirection") << "x > r.txt";
    }
    void passwordReachesTheToolWhole() {
        QFETCH(QString, password);
        testsupport::WorkingFolder folder;
        const QString database = qt(folder.filePath("EMPRESA.GDB"));
        folder.write("EMPRESA.GDB", "db");
        // The gfix.exe script appends each argument followed by a NUL byte and ends each call with
        // a newline, so every call's arguments can be compared byte for byte.
        folder.writeProgram("gfix.exe", R"(printf '%s\0' "$@" >> gfix.args; echo >> gfix.args)");
        OperatorSession session(qt(folder.path()));
        QVERIFY(session.start(environmentWith(qt(console_contract::passwordVariable), password)));
        QVERIFY(session.typePath(database));
        QVERIFY(session.clickStep(1));
        QVERIFY(session.answer(questionTitle));
        QVERIFY(session.waitForConsole());
        QVERIFY(session.finishConsole());
        QVERIFY(session.answer(boxTitle)); // what the analysis found
        QVERIFY(session.clickSair());
        QCOMPARE(session.waitForExit(), 0);

        // The lengths count the embedded NULs: "-user" plus NUL is 6 bytes, "root" plus NUL 5,
        // "-password" plus NUL 10, 21 in all; likewise "-commit\0all\0" is 12 and "-V\0-full\0" is
        // 9.
        const QByteArray login = QByteArray("-user\0root\0-password\0", 21) + password.toUtf8() +
                                 '\0' + database.toUtf8() + '\0' + '\n';
        // The login asked first, with the password in ISC_PASSWORD, not on its command line.
        const QByteArray expected =
            QByteArray("-L\0", 3) + database.toUtf8() + '\0' + '\n' + QByteArray("-L\0", 3) +
            login + QByteArray("-commit\0all\0", 12) + login + QByteArray("-V\0-full\0", 9) + login;
        // Four gfix calls are expected: -L with the database alone, then -L, -commit all and -V
        // -full, each followed by the login.
        QCOMPARE(QByteArray::fromStdString(folder.read("gfix.args")), expected);
        QStringList files = QDir(qt(folder.path())).entryList(QDir::Files);
        files.sort();
        // Exactly these files remain, so no password's redirection created a file.
        QCOMPARE(files,
                 QStringList({"ANALISE.LOG", "CorrigexBase.lock", "EMPRESA.GDB", "INVENTARIO.TXT",
                              "LIMBO.LOG", qt(console_contract::scriptName), "comand.ok",
                              "gfix.args", "gfix.exe"}));
        // Neither the written script nor what the console showed contains the password.
        QVERIFY(!QByteArray::fromStdString(folder.read(console_contract::scriptName))
                     .contains(password.toUtf8()));
        QVERIFY(!session.consoleText().contains(password));
        QVERIFY(session.consoleText().contains(qt(console_contract::successLine)));
    }

private:
    QString pristine() const { return store_.filePath(QStringLiteral("pristine.gdb")); }

    QTemporaryDir store_;
};

QTEST_GUILESS_MAIN(TestOperatorFaults)
#include "test_operator_faults.moc"
