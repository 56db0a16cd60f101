/*
 * Runs the console program as a child process on the X display, finds its window by pid through
 * xdotool, presses keys in it or closes it, and reads what it showed from a transcript file. The
 * free functions each perform one X action. ConsoleDriver holds the process, a temporary folder
 * for the transcript and the cached window id, and its methods wrap those functions. start must
 * come first, because pid and window depend on the running process. runConsole is the one-shot
 * path: start, press keys until the process ends, then collect the exit status and the transcript.
 */
#include "ConsoleDriver.h"

#include "Files.h"
#include "XcbWindows.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

namespace testsupport {

// The environment is taken by value, so the caller's copy is left unchanged.
QProcessEnvironment shownWithTranscript(QProcessEnvironment environment,
                                        const QString& transcriptFile) {
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.insert(QStringLiteral("CORRIGEX_CONSOLE_TRANSCRIPT"), transcriptFile);
    return environment;
}

// The limit applies to starting and to finishing separately, so a call can take up to twice
// timeoutMs. On failure the process is killed and awaited so it is not destroyed while still
// running. Success needs a normal exit with code 0, but output is returned either way.
QByteArray xdotool(const QStringList& arguments, bool* ok, int timeoutMs) {
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    bool done = process.waitForStarted(timeoutMs) && process.waitForFinished(timeoutMs);
    if (!done) {
        process.kill();
        process.waitForFinished();
    }
    done = done && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (ok)
        *ok = done;
    return process.readAllStandardOutput();
}

QString consoleProgram() {
    return QStringLiteral(CORRIGEX_BIN_DIR "/CorrigexConsole");
}

// Polls every 50 ms and takes the first id found. An empty or non-numeric reply converts to 0,
// meaning not found. The body runs at least once even with a zero timeout.
quint64 findWindow(qint64 pid, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    do {
        const QByteArray found = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                          QStringLiteral("--pid"), QString::number(pid)});
        const quint64 window = found.split('\n').value(0).trimmed().toULongLong();
        if (window != 0)
            return window;
        QThread::msleep(50);
    } while (timer.elapsed() < timeoutMs);
    return 0;
}

QString windowTitle(quint64 window) {
    return QString::fromUtf8(
        xdotool({QStringLiteral("getwindowname"), QString::number(window)}).trimmed());
}

bool pressKey(quint64 window, const QString& key) {
    bool ok = false;
    // --sync waits until focus has arrived before the key is sent.
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window),
             QStringLiteral("key"), key},
            &ok);
    return ok;
}

bool closeWindow(quint64 window) {
    // A connection object is returned even on error, so it is disconnected on that path too.
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    const bool ok = sendDeleteWindow(connection, static_cast<xcb_window_t>(window));
    xcb_disconnect(connection);
    return ok;
}

// Each round first checks for exit without waiting, then searches for the window with a 500 ms
// budget, presses a key and waits up to 150 ms. The window is found once and reused afterwards.
// The final check counts a process that ended during the last round. Rounds can run past timeoutMs
// because the xdotool calls have limits of their own.
bool pressKeysUntilExit(qint64 pid, const std::function<bool(int waitMs)>& exited, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    quint64 window = 0;
    while (timer.elapsed() < timeoutMs) {
        if (exited(0))
            return true;
        if (window == 0)
            window = findWindow(pid, 500);
        if (window != 0)
            pressKey(window);
        if (exited(150))
            return true;
    }
    return exited(0);
}

ConsoleDriver::ConsoleDriver() = default;

ConsoleDriver::~ConsoleDriver() {
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished();
    }
}

bool ConsoleDriver::start(const QString& scriptPath, const QString& folder,
                          const QProcessEnvironment& environment) {
    // The transcript lives in this driver's own temporary folder, so drivers never share one.
    process_.setProcessEnvironment(
        shownWithTranscript(environment, scratch_.filePath(QStringLiteral("transcript.txt"))));
    process_.setWorkingDirectory(folder);
    process_.start(consoleProgram(), {scriptPath});
    return process_.waitForStarted();
}

// Only a found window is cached; a 0 result leaves later calls free to search again.
quint64 ConsoleDriver::window(int timeoutMs) {
    if (window_ == 0)
        window_ = findWindow(pid(), timeoutMs);
    return window_;
}

bool ConsoleDriver::pressKey(const QString& key) {
    return window() != 0 && testsupport::pressKey(window_, key);
}

bool ConsoleDriver::pressKeysUntilExit(int timeoutMs) {
    return testsupport::pressKeysUntilExit(
        pid(),
        [this](int waitMs) {
            // The NotRunning check comes first because waitForFinished returns false for a process
            // that has already finished.
            return process_.state() == QProcess::NotRunning || process_.waitForFinished(waitMs);
        },
        timeoutMs);
}

bool ConsoleDriver::closeWindow() {
    return window() != 0 && testsupport::closeWindow(window_);
}

bool ConsoleDriver::waitForExit(int timeoutMs) {
    return process_.state() == QProcess::NotRunning || process_.waitForFinished(timeoutMs);
}

bool ConsoleDriver::waitForTranscript(const QString& text, int timeoutMs) const {
    QElapsedTimer timer;
    timer.start();
    // The whole transcript is read again on each 50 ms poll. The text is checked before the
    // timeout, so it is found even with a zero limit.
    while (!transcript().contains(text)) {
        if (timer.elapsed() >= timeoutMs)
            return false;
        QThread::msleep(50);
    }
    return true;
}

QString ConsoleDriver::transcript() const {
    return QString::fromStdString(
        readFile(scratch_.filePath(QStringLiteral("transcript.txt")).toStdString()));
}

QByteArray ConsoleDriver::standardError() {
    return process_.readAllStandardError();
}

int ConsoleDriver::exitStatus() const {
    // -1 also covers a process that failed to start.
    if (process_.state() != QProcess::NotRunning || process_.error() == QProcess::FailedToStart ||
        process_.exitStatus() != QProcess::NormalExit)
        return -1;
    return process_.exitCode();
}

ConsoleRun runConsole(const QString& scriptPath, const QString& folder,
                      const QProcessEnvironment& environment, int timeoutMs) {
    ConsoleDriver driver;
    ConsoleRun run;
    // exitStatus stays -1 when the start fails or the keys run out of time. The transcript is read
    // in every case, and the driver's destructor kills a console that is still running.
    if (driver.start(scriptPath, folder, environment) && driver.pressKeysUntilExit(timeoutMs))
        run.exitStatus = driver.exitStatus();
    run.transcript = driver.transcript();
    return run;
}

} // namespace testsupport
