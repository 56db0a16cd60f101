#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>

namespace console {

// Runs a command script the way cmd.exe runs the few statements our scripts use: @, Echo (also
// into a file with > or >>), programs (also with "> file 2>&1"), pause, type, del, set (also
// set /p from a file with <; the variable holds for the script's own lines, the programs it runs
// get this process's environment), if [not] errorlevel, if [not] exist, if [not] "text"=="text",
// goto, labels and exit /b. Sequential and GUI-free; the window runs it in a thread of its own.
class ScriptInterpreter {
public:
    // Receives everything the script shows, in order, as it comes.
    using Output = std::function<void(const QString& text)>;
    // Called at each pause once its prompt is shown; true to go on, false when the console is
    // closing, which ends the script with the errorlevel it has.
    using Pause = std::function<bool()>;

    ScriptInterpreter(Output output, Pause pause);

    // Runs the whole script and returns its status: that of exit /b, else the last errorlevel.
    int run(const QByteArray& script);

    // From any thread: ends the running tool and stops the script with a non-zero status.
    void requestStop() { stopRequested_ = true; }

    static QString pausePrompt();

private:
    enum class Flow { Next, Jump, End };

    Flow execute(const QByteArray& statement);
    Flow echo(const QByteArray& statement);
    Flow echoIntoFile(const QByteArray& text, const QByteArray& target);
    Flow ifStatement(const QByteArray& statement);
    Flow setVariable(const QByteArray& assignment);
    Flow jumpTo(const QByteArray& label);
    Flow exitScript(const QList<QByteArray>& words);
    Flow pause();
    Flow typeFile(const QByteArray& name);
    Flow deleteFile(const QByteArray& name);
    Flow runProgram(const QList<QByteArray>& words, const QByteArray& outputFile);
    int stoppedStatus() const { return errorLevel_ != 0 ? errorLevel_ : 1; }
    QByteArray variable(const QByteArray& name) const;
    QByteArray expand(const QByteArray& word) const;
    void print(const QString& text) { output_(text); }
    void printLine(const QString& text) { output_(text + QLatin1Char('\n')); }

    Output output_;
    Pause pause_;
    std::atomic<bool> stopRequested_{false};

    QList<QByteArray> lines_;
    qsizetype current_ = 0;
    qsizetype jumpTarget_ = 0;
    QHash<QByteArray, QByteArray> variables_; // by the name in upper case, as set by the script
    int errorLevel_ = 0;
    int status_ = 0;
    bool echoOn_ = true;
};

} // namespace console
