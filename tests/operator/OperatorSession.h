#pragma once

#include "ConsoleContract.h"
#include "Files.h"

#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace testsupport {

// The real CorrigexBase run as an operator runs it, through the X server only: clicks at the
// controls of its main window, text typed into the path box, keys in its message boxes and in
// the consoles it opens. Every console appends what it shows to one transcript, set through
// the program's environment.
class OperatorSession {
public:
    explicit OperatorSession(QString workingFolder);
    ~OperatorSession(); // the program and the consoles it left running are killed

    // Starts CorrigexBase in the working folder.
    bool launch(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
    // Launches it and waits for its main window.
    bool start(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
    qint64 pid() const { return process_.processId(); }

    bool typePath(const QString& text);
    // The keyboard alone, in the main window: text typed where the focus is, keys pressed there.
    bool typeText(const QString& text);
    bool pressKeys(const QStringList& keys);
    // Clicks the step's button; tries once more when neither a box nor a console came of it,
    // unless `once`.
    bool clickStep(int step, bool once = false);
    bool clickSair();
    bool closeMainWindow(); // as a window manager's close box does

    // Titles of the program's visible windows.
    QStringList windowTitles() const;
    // A visible window of the program with that title, once one shows; 0 after timeoutMs.
    quint64 waitForWindow(const QString& title, int timeoutMs = 30000) const;
    // Presses key in the window of that title once it shows.
    bool answer(const QString& title, const QString& key = QStringLiteral("Return"));

    // The pid of a console that was not there before, once its window shows; 0 after timeoutMs.
    qint64 waitForConsole(int timeoutMs = 10000);
    quint64 consoleWindow() const { return consoleWindow_; }
    static QList<quint64> consoleWindows(); // every visible "comand.bat"
    // What the last console has shown so far.
    QString consoleText() const;
    bool waitForConsoleText(const QString& text, int timeoutMs = 30000) const;
    // Waits for the console's pause prompt, presses one key there and waits for its end.
    bool finishConsole(int timeoutMs = 30000);

    // The exit status, or -1 when it did not exit normally within timeoutMs.
    int waitForExit(int timeoutMs = 10000);
    // Its standard output and error, and the consoles' transcript.
    QStringList filesOutsideTheWorkingFolder() const;

private:
    QByteArray transcriptBytes() const;
    bool click(int x, int y);

    QString folder_;
    QTemporaryDir scratch_;
    QProcess process_;
    quint64 main_ = 0;
    int mainX_ = 0;
    int mainY_ = 0;
    QList<qint64> consoles_;
    qint64 console_ = 0;
    quint64 consoleWindow_ = 0;
    qsizetype clickOffset_ = 0; // where the transcript ended at the last step's click
    qsizetype consoleOffset_ = 0;
};

inline const QString pausePrompt = QString::fromStdString(console_contract::pausePrompt);
// The titles of the program's windows: the main one, its boxes, its questions.
inline const QString mainTitle = QStringLiteral("Corrigex base de dados");
inline const QString boxTitle = QStringLiteral("Corrigexbase");
inline const QString questionTitle = QStringLiteral("ATENÇÃO");

} // namespace testsupport
