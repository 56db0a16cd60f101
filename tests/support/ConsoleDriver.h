#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <functional>

// Drives the real CorrigexConsole under X (DISPLAY set, as with-xvfb does) the way an operator
// would: keys go in by XTEST through xdotool, closing is WM_DELETE_WINDOW as a window manager's
// close button sends it. What the console showed is read from its transcript: started with
// CORRIGEX_CONSOLE_TRANSCRIPT=<file>, the console appends to that file everything its window
// shows, as UTF-8.
namespace testsupport {

QString consoleProgram(); // CorrigexConsole in the build's bin folder

// The environment for a program shown on the test's X server (whatever platform the test itself
// uses), whose consoles append what they show to transcriptFile.
QProcessEnvironment shownWithTranscript(QProcessEnvironment environment,
                                        const QString& transcriptFile);

// Runs xdotool with a time limit; its standard output, and in *ok whether it succeeded.
QByteArray xdotool(const QStringList& arguments, bool* ok = nullptr, int timeoutMs = 10000);

// The console's visible top-level window, found by its pid; 0 when none shows within timeoutMs.
quint64 findWindow(qint64 pid, int timeoutMs = 10000);
QString windowTitle(quint64 window);
// Focuses the window (there is no window manager to do it) and presses key there.
bool pressKey(quint64 window, const QString& key = QStringLiteral("space"));
bool closeWindow(quint64 window);
// Presses a key in the window of pid again and again until exited() says it has ended.
bool pressKeysUntilExit(qint64 pid, const std::function<bool(int waitMs)>& exited,
                        int timeoutMs = 20000);

class ConsoleDriver {
public:
    ConsoleDriver();
    ~ConsoleDriver(); // a console still running is killed

    // Runs the console on scriptPath with folder as its working folder.
    bool start(const QString& scriptPath, const QString& folder,
               const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
    qint64 pid() const { return process_.processId(); }
    quint64 window(int timeoutMs = 10000);

    bool pressKey(const QString& key = QStringLiteral("space"));
    bool pressKeysUntilExit(int timeoutMs = 20000);
    bool closeWindow();
    bool waitForExit(int timeoutMs = 20000);
    bool waitForTranscript(const QString& text, int timeoutMs = 10000) const;

    QString transcript() const;
    QByteArray standardError();
    // Its exit status once it ended normally; -1 while running or after a crash.
    int exitStatus() const;

private:
    QTemporaryDir scratch_;
    QProcess process_;
    quint64 window_ = 0;
};

struct ConsoleRun {
    int exitStatus = -1;
    QString transcript;
};

// Starts the console on a script and presses a key at each pause until it exits.
ConsoleRun
runConsole(const QString& scriptPath, const QString& folder,
           const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
           int timeoutMs = 20000);

} // namespace testsupport
