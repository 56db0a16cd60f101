/*
 * Drives the program under test as an operator would, through the X server alone. It starts the
 * process with standard output, standard error and the consoles' shared transcript sent to files
 * in a scratch folder, then finds the main window by title and records its screen position. Clicks
 * go to fixed client offsets added to that position; typing and key presses first focus the
 * window. Consoles are found by window name and owner pid, and each new one is remembered; its
 * text is the part of the transcript written after the last step's click or key press. start must
 * succeed before any click, since clicks use the main window's id and position.
 */
#include "OperatorSession.h"

#include "ConsoleDriver.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPoint>
#include <QRect>
#include <QThread>

#include <csignal>
#include <functional>
#include <utility>

namespace testsupport {

namespace {

// Where the window's design places the controls, in client pixels.
const QRect pathBox(40, 10, 257, 21);
const QRect sairButton(232, 260, 75, 25);
// Step buttons stack 32 pixels apart from y=86. Step 3, for example, gives QRect(40, 150, 113,
// 25), whose centre is (96, 162).
QRect stepButton(int step) {
    return QRect(40, 86 + 32 * (step - 1), 113, 25);
}

// Keeps one window id per output line of the search. Blank or non-numeric lines convert to 0 and
// are dropped, so no match yields an empty list.
QList<quint64> windowsFound(const QStringList& criteria) {
    QList<quint64> windows;
    const QByteArray found = xdotool(QStringList{QStringLiteral("search")} + criteria);
    for (const QByteArray& line : found.split('\n')) {
        const quint64 window = line.trimmed().toULongLong();
        if (window != 0)
            windows << window;
    }
    return windows;
}

// Only visible windows count, so a box that has closed drops out of the list while its process
// lives on.
QList<quint64> visibleWindowsOf(qint64 pid) {
    return windowsFound(
        {QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(pid)});
}

// Polls every 50 ms. The condition is checked before the clock, so a timeout of 0 still returns
// true when the condition already holds. The result tells whether the condition held before
// timeoutMs ran out.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() >= timeoutMs)
            return false;
        QThread::msleep(50);
    }
    return true;
}

} // namespace

OperatorSession::OperatorSession(QString workingFolder) : folder_(std::move(workingFolder)) {}

// Consoles are killed first, by pid with SIGKILL, skipping those already ended, since they may
// outlive the program. The program is then killed and waited for, so QProcess is not destroyed
// while it runs.
OperatorSession::~OperatorSession() {
    for (const qint64 console : std::as_const(consoles_)) {
        if (!hasEnded(console))
            ::kill(static_cast<pid_t>(console), SIGKILL);
    }
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished();
    }
}

bool OperatorSession::launch(const QProcessEnvironment& environment) {
    // The transcript path reaches the program only through its environment, which is how every
    // console it opens finds the file to append to.
    process_.setProcessEnvironment(testsupport::shownWithTranscript(
        environment, scratch_.filePath(QStringLiteral("transcript.txt"))));
    process_.setWorkingDirectory(folder_);
    // Files, not pipes: the consoles inherit these and may outlive this object.
    process_.setStandardOutputFile(scratch_.filePath(QStringLiteral("stdout.txt")));
    process_.setStandardErrorFile(scratch_.filePath(QStringLiteral("stderr.txt")));
    process_.start(QStringLiteral(CORRIGEX_BIN_DIR "/CorrigexBase"), {});
    // True once the process is running; no window is waited for here.
    return process_.waitForStarted();
}

bool OperatorSession::start(const QProcessEnvironment& environment) {
    if (!launch(environment))
        return false;
    // Zero when no window with the main title shows within the default 30 s.
    main_ = waitForWindow(mainTitle);
    if (main_ == 0)
        return false;
    bool ok = false;
    // --shell prints lines such as X=120 and Y=45. Those become the offsets added to every client
    // point, so the step 3 button centre (96, 162) is clicked on screen at (216, 207).
    const QList<QByteArray> geometry = xdotool({QStringLiteral("getwindowgeometry"),
                                                QStringLiteral("--shell"), QString::number(main_)},
                                               &ok)
                                           .split('\n');
    for (const QByteArray& line : geometry) {
        if (line.startsWith("X="))
            mainX_ = line.mid(2).toInt();
        if (line.startsWith("Y="))
            mainY_ = line.mid(2).toInt();
    }
    // Success rests on the geometry call alone; a missing X= or Y= line leaves that offset at 0.
    return ok;
}

bool OperatorSession::click(int x, int y) {
    // A console may cover the control; with no window manager, nothing raises on a click.
    bool ok = false;
    xdotool({QStringLiteral("windowraise"), QString::number(main_)}, &ok);
    if (!ok)
        return false;
    // No --sync: it waits for a motion that never comes when the pointer is already there.
    xdotool({QStringLiteral("mousemove"), QString::number(mainX_ + x), QString::number(mainY_ + y),
             QStringLiteral("click"), QStringLiteral("1")},
            &ok);
    return ok;
}

// Focuses the main window, clicks in the path box, selects all and erases it, then types with 5 ms
// between keys. Focus or click failing returns false at once. Typing is still attempted when
// clearing failed, but the result then reports false.
bool OperatorSession::typePath(const QString& text) {
    bool focused = false;
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(main_)},
            &focused);
    if (!focused || !click(pathBox.center().x(), pathBox.center().y()))
        return false;
    bool cleared = false;
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("BackSpace")},
            &cleared);
    bool typed = false;
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("5"), text}, &typed);
    return cleared && typed;
}

// Unlike typePath, nothing is clicked: focus and typing go in one xdotool call, and the text lands
// wherever the window's focus already is.
bool OperatorSession::typeText(const QString& text) {
    bool ok = false;
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(main_),
             QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("5"), text},
            &ok);
    return ok;
}

bool OperatorSession::pressKeys(const QStringList& keys) {
    // The transcript length is recorded before the keys go out, so a console these keys open shows
    // only text written from here on. Keys are spaced 100 ms apart.
    clickOffset_ = transcriptBytes().size();
    bool ok = false;
    xdotool(QStringList{QStringLiteral("windowfocus"), QStringLiteral("--sync"),
                        QString::number(main_), QStringLiteral("key"), QStringLiteral("--delay"),
                        QStringLiteral("100")} +
                keys,
            &ok);
    return ok;
}

bool OperatorSession::clickStep(int step, bool once) {
    // Recorded before any waiting, so the next console's text starts at this point of the
    // transcript.
    clickOffset_ = transcriptBytes().size();
    // A console whose program just ended may still cover the button for a moment on a loaded
    // machine; a test that clicks with a console open only waits a little longer.
    waitUntil([this] { return consoleWindows().isEmpty(); }, 3000);
    // On a loaded machine a click can land before X has the main window back on top; a click
    // that brought neither a box nor a console is tried once more.
    const QList<quint64> windowsBefore = visibleWindowsOf(pid());
    const QList<quint64> consolesBefore = consoleWindows();
    // A change means any difference in the program's visible windows or in the visible consoles,
    // compared as ordered lists of ids.
    const auto answered = [&] {
        return visibleWindowsOf(pid()) != windowsBefore || consoleWindows() != consolesBefore;
    };
    const QPoint button = stepButton(step).center();
    if (!click(button.x(), button.y()))
        return false;
    // With once, or when something changed within 8 s, the first click stands. Otherwise the same
    // point is clicked again and that click's result is returned without further waiting.
    if (once || waitUntil(answered, 8000))
        return true;
    return click(button.x(), button.y());
}

bool OperatorSession::clickSair() {
    return click(sairButton.center().x(), sairButton.center().y());
}

bool OperatorSession::closeMainWindow() {
    return testsupport::closeWindow(main_);
}

QStringList OperatorSession::windowTitles() const {
    QStringList titles;
    for (const quint64 window : visibleWindowsOf(pid()))
        titles << windowTitle(window);
    return titles;
}

// Every visible window of the process is scanned on each poll; when several share the title, the
// last one listed is returned.
quint64 OperatorSession::waitForWindow(const QString& title, int timeoutMs) const {
    quint64 found = 0;
    waitUntil(
        [&] {
            for (const quint64 window : visibleWindowsOf(pid())) {
                if (windowTitle(window) == title)
                    found = window;
            }
            return found != 0;
        },
        timeoutMs);
    return found;
}

bool OperatorSession::answer(const QString& title, const QString& key) {
    const quint64 window = waitForWindow(title);
    // False when the window does not show within 30 s or the key press fails.
    return window != 0 && pressKey(window, key);
}

// Searched by name across the whole display rather than by the program's pid. The anchored pattern
// matches the exact name only.
QList<quint64> OperatorSession::consoleWindows() {
    return windowsFound({QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                         QStringLiteral("^comand\\.bat$")});
}

// A console counts as new only when its owner pid is not yet in consoles_; among several new ones,
// the last listed is taken. The pid is recorded so that a later wait skips it and the destructor
// can kill it.
qint64 OperatorSession::waitForConsole(int timeoutMs) {
    qint64 pid = 0;
    quint64 window = 0;
    waitUntil(
        [&] {
            for (const quint64 candidate : consoleWindows()) {
                const qint64 owner =
                    xdotool({QStringLiteral("getwindowpid"), QString::number(candidate)})
                        .trimmed()
                        .toLongLong();
                if (owner > 0 && !consoles_.contains(owner)) {
                    pid = owner;
                    window = candidate;
                }
            }
            return pid != 0;
        },
        timeoutMs);
    if (pid != 0) {
        consoles_ << pid;
        console_ = pid;
        // The console's text begins where the transcript ended at the last click or key press, not
        // where it ends now, so output written before the window appeared is kept.
        consoleOffset_ = clickOffset_;
        consoleWindow_ = window;
    }
    return pid;
}

QByteArray OperatorSession::transcriptBytes() const {
    return QByteArray::fromStdString(
        testsupport::readFile(scratch_.filePath(QStringLiteral("transcript.txt")).toStdString()));
}

// The whole transcript is re-read from disk on each call. Before any console has been found the
// offset is 0, so the whole transcript is returned.
QString OperatorSession::consoleText() const {
    return QString::fromUtf8(transcriptBytes().mid(consoleOffset_));
}

bool OperatorSession::waitForConsoleText(const QString& text, int timeoutMs) const {
    return waitUntil([&] { return consoleText().contains(text); }, timeoutMs);
}

// False at once when no console has been found. Otherwise the stages must succeed in order: the
// pause prompt shown, space pressed in that console's window, then the console process gone within
// 10 s.
bool OperatorSession::finishConsole(int timeoutMs) {
    return console_ != 0 && waitForConsoleText(pausePrompt, timeoutMs) &&
           pressKey(consoleWindow_, QStringLiteral("space")) &&
           waitUntil([this] { return hasEnded(console_); }, 10000);
}

// waitForFinished is skipped when the process has already ended, since it returns false then. A
// crash or kill yields -1, just as a timeout does.
int OperatorSession::waitForExit(int timeoutMs) {
    if (process_.state() != QProcess::NotRunning && !process_.waitForFinished(timeoutMs))
        return -1;
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
}

// These sit in the scratch folder, not the working folder, so a test scanning the folder adds them
// itself.
QStringList OperatorSession::filesOutsideTheWorkingFolder() const {
    return {scratch_.filePath(QStringLiteral("stdout.txt")),
            scratch_.filePath(QStringLiteral("stderr.txt")),
            scratch_.filePath(QStringLiteral("transcript.txt"))};
}

} // namespace testsupport
