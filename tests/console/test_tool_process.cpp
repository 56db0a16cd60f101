/*
 * Tests platform::ToolProcess by writing small shell programs into a temporary folder and running
 * them. Each test starts a program, drains its merged output with readAvailable until atEnd, then
 * checks the status that wait returns. That status is the exit code, 128 plus the signal number,
 * or the errno that start reports when the program cannot run. Two tests cover the tool's process
 * group: the tool's end is seen even while a backgrounded child still holds the output, and
 * terminate reaches that child too.
 */
#include "TestPrograms.h"
#include "ToolProcess.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <csignal>

using platform::ToolProcess;
using testprograms::writeFile;
using testprograms::writeProgram;

namespace {

// Reads in 100 ms slices until the tool reports its end or timeoutMs passes. A hung tool therefore
// fails the comparison instead of hanging the test, and whatever was read so far is returned
// either way.
QByteArray readAll(ToolProcess& tool, int timeoutMs = 10000) {
    QByteArray output;
    QElapsedTimer timer;
    timer.start();
    while (!tool.atEnd() && timer.elapsed() < timeoutMs)
        output += tool.readAvailable(100);
    return output;
}

// An empty read means /proc has no entry for the pid. The state field follows the closing
// parenthesis of the command name, so ") Z " marks a zombie.
bool processGone(qint64 pid) {
    // An orphan nobody reaps stays a zombie: that is gone too.
    const QByteArray stat = testprograms::readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    return stat.isEmpty() || stat.contains(") Z ");
}

} // namespace

class TestToolProcess : public QObject {
    Q_OBJECT
private slots:
    void runsToItsEnd_data();
    void runsToItsEnd();
    void reportsWhyItCouldNotStart_data();
    void reportsWhyItCouldNotStart();
    void endsWithTheToolEvenIfItsChildKeepsTheOutput();
    void terminateEndsTheWholeGroup();

private:
    // Holds every generated program. Rows of reportsWhyItCouldNotStart get distinct files, while
    // runsToItsEnd rewrites "tool" for each row.
    QTemporaryDir dir_;
};

void TestToolProcess::runsToItsEnd_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<int>("code");
    // Standard error must arrive in the same stream and in write order, and exit code 3 must pass
    // through unchanged.
    QTest::newRow("output and errors in one stream")
        << QByteArray("echo out; echo err >&2; echo more; exit 3") << QByteArray("out\nerr\nmore\n")
        << 3;
    // cat has to see end of input at once; if the tool's standard input stayed open, the row would
    // hang until readAll timed out.
    QTest::newRow("no input") << QByteArray("cat; echo read-nothing")
                              << QByteArray("read-nothing\n") << 0;
    // A shell killed by SIGKILL is reported the way shells report it, 128 plus the signal number.
    QTest::newRow("signalled") << QByteArray("echo x; kill -KILL $$") << QByteArray("x\n")
                               << 128 + SIGKILL;
    // The three arguments from runsToItsEnd must reach the program byte for byte. The space stays
    // inside one argument, the high byte and shell metacharacters are not interpreted, and the
    // empty argument still counts, printing "[]".
    QTest::newRow("raw arguments")
        << QByteArray("printf '[%s]' \"$@\"") << QByteArray("[a b][\xff\"%&|>][]") << 0;
}

void TestToolProcess::runsToItsEnd() {
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, output);
    QFETCH(int, code);
    const QString program = dir_.filePath(QStringLiteral("tool"));
    QVERIFY(writeProgram(program, body));
    ToolProcess tool;
    // start returns 0 when the program runs, otherwise an errno value.
    QCOMPARE(tool.start(program, {"a b", "\xff\"%&|>", ""}), 0);
    QCOMPARE(readAll(tool), output);
    // readAll may also stop on its timeout, so this checks that the end was actually reached.
    QVERIFY(tool.atEnd());
    QCOMPARE(tool.wait(), code);
}

void TestToolProcess::reportsWhyItCouldNotStart_data() {
    QTest::addColumn<QByteArray>("contents"); // empty: no file at all
    QTest::addColumn<bool>("executable");
    QTest::addColumn<int>("error");
    // No file is written at all, so start reports ENOENT.
    QTest::newRow("missing") << QByteArray() << false << ENOENT;
    // The file exists, but setPermissions is never called on it, so start reports EACCES.
    QTest::newRow("not executable") << QByteArray("#!/bin/sh\n") << false << EACCES;
    // The file itself is executable, yet the interpreter named on its first line does not exist,
    // which also yields ENOENT.
    QTest::newRow("interpreter missing") << QByteArray("#!/nonexistent/sh\n") << true << ENOENT;
    // An executable file whose contents match no format the system can run yields ENOEXEC.
    QTest::newRow("no known format") << QByteArray("\x7f\x45\x4c\x46garbage") << true << ENOEXEC;
}

void TestToolProcess::reportsWhyItCouldNotStart() {
    QFETCH(QByteArray, contents);
    QFETCH(bool, executable);
    QFETCH(int, error);
    // Naming the file after the row's data tag keeps rows from seeing one another's files.
    const QString program = dir_.filePath(QString::fromLatin1(QTest::currentDataTag()));
    if (!contents.isEmpty())
        QVERIFY(writeFile(program, contents));
    if (executable)
        QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner));
    ToolProcess tool;
    QCOMPARE(tool.start(program, {}), error);
    // A failed start must still leave the tool at its end, so a reader loop like readAll stops at
    // once.
    QVERIFY(tool.atEnd());
}

void TestToolProcess::endsWithTheToolEvenIfItsChildKeepsTheOutput() {
    const QString program = dir_.filePath(QStringLiteral("leaves-child"));
    // The backgrounded sleep inherits standard output, so the output pipe stays open for 20
    // seconds after the shell itself exits.
    QVERIFY(writeProgram(program, "sleep 20 & echo started"));
    ToolProcess tool;
    QCOMPARE(tool.start(program, {}), 0);
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(readAll(tool), QByteArray("started\n"));
    QCOMPARE(tool.wait(), 0);
    // 5 s is well under the child's 20 s, so passing shows that the end of output and wait both
    // followed the shell, not the pipe.
    QVERIFY2(timer.elapsed() < 5000, "waited for the child instead of the tool");
    ::kill(-tool.pid(), SIGKILL);
}

void TestToolProcess::terminateEndsTheWholeGroup() {
    const QString program = dir_.filePath(QStringLiteral("waits"));
    const QString childPid = dir_.filePath(QStringLiteral("child.pid"));
    // The shell writes its child's pid to the file named by its first argument before printing
    // ready, then waits so that it stays running.
    QVERIFY(writeProgram(program, "sleep 30 & echo $! > \"$1\"; echo ready; wait"));
    ToolProcess tool;
    QCOMPARE(tool.start(program, {childPid.toLocal8Bit()}), 0);
    QByteArray output;
    QElapsedTimer timer;
    timer.start();
    // Reads only up to "ready", not to the end, because the tool never ends on its own.
    while (!output.contains("ready") && timer.elapsed() < 10000)
        output += tool.readAvailable(100);
    QVERIFY(output.contains("ready"));
    // The pid file was written before "ready" was printed, so it is complete by now.
    const qint64 child = testprograms::readFile(childPid).trimmed().toLongLong();
    QVERIFY(child > 0);

    tool.terminate();
    // 128 + SIGTERM shows the shell itself died of the signal.
    QCOMPARE(tool.wait(), 128 + SIGTERM);
    // The child must also be gone within 5 s, which shows that terminate signalled the whole group
    // and not only the shell.
    QTRY_VERIFY_WITH_TIMEOUT(processGone(child), 5000);
}

QTEST_GUILESS_MAIN(TestToolProcess)
#include "test_tool_process.moc"
