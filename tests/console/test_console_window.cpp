/*
 * Drives the real console program under X through ConsoleDriver, each test in a fresh temporary
 * folder holding a comand.bat written with CR LF line ends. Tests start the console on a script,
 * wait for text in its transcript, and press keys or close the window. They then check the exit
 * status, the transcript and the window title. Some also check whether a tool the script started
 * has ended, or the console's peak memory.
 */
#include "ConsoleContract.h"
#include "ConsoleDriver.h"
#include "TestPrograms.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using testprograms::crlf;
using testprograms::writeFile;
using testsupport::ConsoleDriver;

namespace {

// Tests wait for this pause text in the transcript to know the script has reached a pause.
const QString prompt = QString::fromStdString(console_contract::pausePrompt);

// The peak resident memory of a running process, in bytes; -1 when it cannot be read.
qint64 peakMemory(qint64 pid) {
    // Reads the VmHWM line of Linux's /proc status file. For example, "VmHWM:\t  5120 kB" is
    // trimmed to "5120 kB" and split on the space to give 5120, and times 1024 that is 5242880
    // bytes.
    const QByteArray status = testprograms::readFile(QStringLiteral("/proc/%1/status").arg(pid));
    const qsizetype at = status.indexOf("VmHWM:");
    if (at < 0)
        return -1;
    return status.mid(at + 6, status.indexOf('\n', at) - at - 6)
               .trimmed()
               .split(' ')[0]
               .toLongLong() *
           1024;
}

} // namespace

// The real console under X, driven as an operator would.
class TestConsoleWindow : public QObject {
    Q_OBJECT
private slots:
    void init();

    void runsToItsStatus_data();
    void runsToItsStatus();
    void titleAndModifierKeysAtAPause();
    void closingAtPauseKeepsTheErrorLevel_data();
    void closingAtPauseKeepsTheErrorLevel();
    void closingEndsTheRunningTool();
    void fastToolIsHeldBack();
    void unreadableScript();

private:
    QString script(const QByteArray& lines);

    std::unique_ptr<QTemporaryDir> dir_;
};

void TestConsoleWindow::init() {
    // init runs before every test function and data row, so each one starts with an empty folder.
    dir_ = std::make_unique<QTemporaryDir>();
}

QString TestConsoleWindow::script(const QByteArray& lines) {
    const QString path = dir_->filePath(QStringLiteral("comand.bat"));
    writeFile(path, crlf(lines));
    return path;
}

void TestConsoleWindow::runsToItsStatus_data() {
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("shown");
    // The tool's stdout and stderr both reach the transcript, in the order written, before the
    // pause prompt and its line end.
    QTest::newRow("exit /b 0") << QByteArray(
                                      "@Echo off\nsh -c \"echo da ferramenta; echo erro >&2\"\n"
                                      "pause\nexit /b 0\n")
                               << 0 << "da ferramenta\nerro\n" + prompt + "\n";
    QTest::newRow("exit /b 3") << QByteArray("@Echo off\nEcho antes\npause\nexit /b 3\n") << 3
                               << "antes\n" + prompt + "\n";
    // With no exit line, the status is the last tool's errorlevel, and nothing is shown.
    QTest::newRow("last errorlevel")
        << QByteArray("@echo off\nsh -c \"exit 4\"\n") << 4 << QString();
}

void TestConsoleWindow::runsToItsStatus() {
    QFETCH(QByteArray, lines);
    QFETCH(int, status);
    QFETCH(QString, shown);
    ConsoleDriver console;
    QVERIFY(console.start(script(lines), dir_->path()));
    QVERIFY(console.pressKeysUntilExit());
    QCOMPARE(console.exitStatus(), status);
    QCOMPARE(console.transcript(), shown);
}

void TestConsoleWindow::titleAndModifierKeysAtAPause() {
    ConsoleDriver console;
    QVERIFY(console.start(script("@echo off\npause\nexit /b 5\n"), dir_->path()));
    QVERIFY(console.waitForTranscript(prompt));
    QCOMPARE(testsupport::windowTitle(console.window()), QStringLiteral("comand.bat"));
    // Modifier and lock keys alone must not end the pause: the console is still running 500 ms
    // later, and only the letter key lets it go on to exit /b 5.
    for (const char* key : {"shift", "ctrl", "alt", "Caps_Lock"})
        QVERIFY(console.pressKey(QString::fromLatin1(key)));
    QVERIFY(!console.waitForExit(500));
    QVERIFY(console.pressKey(QStringLiteral("a")));
    QVERIFY(console.waitForExit(5000));
    QCOMPARE(console.exitStatus(), 5);
}

void TestConsoleWindow::closingAtPauseKeepsTheErrorLevel_data() {
    QTest::addColumn<int>("errorLevel");
    QTest::newRow("after a success") << 0;
    QTest::newRow("after a failure") << 2;
}

void TestConsoleWindow::closingAtPauseKeepsTheErrorLevel() {
    QFETCH(int, errorLevel);
    ConsoleDriver console;
    const QByteArray tool = "sh -c \"exit " + QByteArray::number(errorLevel) + "\"\n";
    QVERIFY(console.start(script("@echo off\n" + tool + "pause\nEcho depois\nexit /b 9\n"),
                          dir_->path()));
    QVERIFY(console.waitForTranscript(prompt));
    // Closing at the pause ends the console with the errorlevel the tool left, not 9, and the
    // lines after the pause never run.
    QVERIFY(console.closeWindow());
    QVERIFY(console.waitForExit(5000));
    QCOMPARE(console.exitStatus(), errorLevel);
    QVERIFY(!console.transcript().contains(QLatin1String("depois")));
}

void TestConsoleWindow::closingEndsTheRunningTool() {
    const QString pidFile = dir_->filePath(QStringLiteral("tool.pid"));
    ConsoleDriver console;
    QVERIFY(console.start(
        script("@echo off\nsh -c \"echo $$ > tool.pid; echo rodando; exec sleep 30\"\n"
               "exit /b 0\n"),
        dir_->path()));
    QVERIFY(console.waitForTranscript(QStringLiteral("rodando")));
    const qint64 tool = testprograms::readFile(pidFile).trimmed().toLongLong();
    QVERIFY(tool > 0);
    QVERIFY(!testsupport::hasEnded(tool));

    QVERIFY(console.closeWindow());
    QVERIFY(console.waitForExit(5000));
    QVERIFY(console.exitStatus() > 0);
    QVERIFY(testsupport::hasEnded(tool));
}

// A tool printing faster than the window shows waits for it: the console's memory stays small
// whatever the tool prints.
void TestConsoleWindow::fastToolIsHeldBack() {
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("AddressSanitizer's shadow memory is no measure of the console's");
#endif
    ConsoleDriver console;
    QVERIFY(console.start(script("@echo off\n"
                                 "sh -c \"yes " +
                                 QByteArray(99, 'x') +
                                 " | head -c 80000000\"\n"
                                 "pause\n"),
                          dir_->path()));
    // The pause is reached only after all 80000000 bytes have gone through the window; the peak
    // resident memory must then be under 100 MiB.
    QVERIFY(console.waitForTranscript(prompt, 120000));
    const qint64 peak = peakMemory(console.pid());
    QVERIFY(peak > 0);
    QVERIFY2(peak < 100 * 1024 * 1024, qPrintable(QString::number(peak)));
    QVERIFY(console.pressKeysUntilExit());
    QCOMPARE(console.exitStatus(), 0);
}

void TestConsoleWindow::unreadableScript() {
    QProcess process;
    process.start(testsupport::consoleProgram(), {dir_->filePath(QStringLiteral("none.bat"))});
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitCode(), 1);
    QVERIFY(process.readAllStandardError().contains("none.bat"));
}

QTEST_GUILESS_MAIN(TestConsoleWindow)
#include "test_console_window.moc"
