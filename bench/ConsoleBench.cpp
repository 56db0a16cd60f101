/*
 * Measures the program's console against a plain bash run of the same tool lines. The console side
 * writes the script, launches it and waits in the transcript for the pause prompt. It then closes
 * the console's window and checks the exit status and success line, while the bash side runs only
 * the gfix and gbak lines. consoleBench takes each size in options, makes a sample database and
 * alternates console and bash runs for steps 3 and 4. At the first size it also measures the
 * console by itself and its peak memory under a fast printer.
 */
#include "Benches.h"
#include "Consoles.h"
#include "TranscriptWatch.h"
#include "XWatch.h"

#include "CommandScript.h"
#include "ConsoleContract.h"
#include "ConsoleLauncher.h"
#include "FileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <csignal>
#include <unistd.h>

namespace bench {

// Returns whether the prompt appeared within an hour. In either case the console is ended, by
// closing its window or after 20 s by SIGKILL, and the function waits until the run no longer
// reports running. promptAtMs gets the time the wait ended, prompt or not.
bool finishAtPause(XWatch& x, TranscriptWatch& transcript, ConsoleRun& console, double* promptAtMs,
                   const std::function<void()>& atPause) {
    const qint64 pid = console.processId();
    if (pid <= 0)
        return false;
    const int pidfd = openPidfd(static_cast<pid_t>(pid));
    const bool paused = transcript.waitFor(QByteArray::fromStdString(console_contract::pausePrompt),
                                           pidfd, 60 * 60 * 1000);
    *promptAtMs = nowMs();
    // atPause runs only after a prompt, while the console still waits there.
    if (paused && atPause)
        atPause();
    if (paused) {
        xcb_window_t window = 0;
        // Up to 1000 tries 5 ms apart, about five seconds, for x.windowOf to give the console's
        // window. If none is found, the exit wait below times out and the kill ends it.
        for (int i = 0; i < 1000 && window == 0; ++i) {
            window = x.windowOf(static_cast<pid_t>(pid));
            if (window == 0)
                ::usleep(5000);
        }
        if (window != 0)
            x.close(window);
    }
    // The closing time runs from the close request to the exit, and is noted only when the exit
    // comes within 20 s.
    const double closed = nowMs();
    if (waitForExit(pidfd, 20000))
        noteClosing(nowMs() - closed);
    else
        ::kill(static_cast<pid_t>(pid), SIGKILL);
    // The exit status read by the caller is only taken once the run has stopped.
    while (console.isRunning())
        ::usleep(1000);
    ::close(pidfd);
    return paused;
}

// Turns the script's tool lines into bash. Other lines are dropped, ".exe" is cut after the
// four-letter tool name, the quoted cmd password variable becomes a quoted shell variable, "%%"
// becomes "%", and each line gets onFailure. For example, gbak.exe -b "%VAR%" becomes gbak -b
// "$VAR" || exit 1.
QByteArray bashToolLines(const std::vector<std::string>& scriptLines, const QByteArray& onFailure) {
    QByteArray bash;
    for (const std::string& scriptLine : scriptLines) {
        QByteArray line = QByteArray::fromStdString(scriptLine).trimmed();
        if (!line.startsWith("gfix.exe ") && !line.startsWith("gbak.exe "))
            continue;
        line.remove(4, 4);
        const QByteArray variable = QByteArray::fromStdString(console_contract::passwordVariable);
        line.replace("\"%" + variable + "%\"", "\"$" + variable + '"');
        line.replace("%%", "%");
        bash += line + " || " + onFailure + '\n';
    }
    return bash;
}

std::optional<double> runBash(const Options& options, const QString& folder,
                              const QByteArray& script) {
    // The script is written as reference.sh in the case's folder, replacing any earlier one.
    const QString path = QDir(folder).filePath(QStringLiteral("reference.sh"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(script) < 0)
        return std::nullopt;
    file.close();
    QProcess bash;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromStdString(console_contract::passwordVariable),
                       options.toolPassword);
    bash.setProcessEnvironment(environment);
    bash.setWorkingDirectory(folder);
    bash.setProcessChannelMode(QProcess::MergedChannels);
    // A session of its own, as the console has: the scheduler then shares the processors
    // between sessions alike for both sides.
    bash.setChildProcessModifier([] { ::setsid(); });
    const double started = nowMs();
    bash.start(QStringLiteral("bash"), {path});
    // -1 waits with no time limit; a bash that failed to start also returns false here.
    if (!bash.waitForFinished(-1))
        return std::nullopt;
    const double ended = nowMs();
    // A crash or a non-zero exit voids the run and prints its merged output.
    if (bash.exitStatus() != QProcess::NormalExit || bash.exitCode() != 0) {
        progress(QStringLiteral("reference failed: ") + QString::fromLocal8Bit(bash.readAll()));
        return std::nullopt;
    }
    // Milliseconds of the bash run alone; writing the script is outside the clock.
    return ended - started;
}

namespace {

// One measured script: its lines, the files deleted before each run so every run starts alike, and
// the text expected in the transcript. The synthetic cases leave that text empty, which any
// transcript contains.
struct ConsoleCase {
    std::vector<std::string> lines;
    QStringList removeFirst;
    QByteArray success; // what the transcript shows when the script succeeded
};

ConsoleCase stepCase(int step, const QString& database, const QStringList& removeFirst) {
    // The step's script exactly as the program writes it, so the console runs the real lines.
    return {commandScriptLines(step, "root", database.toStdString()), removeFirst,
            QByteArray::fromStdString(console_contract::successLine)};
}

// What the console costs by itself: start, window, one pause.
ConsoleCase emptyCase() {
    return {{"@Echo off\r\n", "pause\r\n"}, {}, {}};
}

// A console that shows what a tool prints as fast as it can: 200 MB in lines of 100 bytes.
ConsoleCase fastToolCase() {
    // yes prints 99 x's and a newline, 100 bytes a line. head cuts it at 200,000,000 bytes, two
    // million lines.
    return {{"@Echo off\r\n", "sh -c \"yes " + std::string(99, 'x') + " | head -c 200000000\"\r\n",
             "pause\r\n"},
            {},
            {}};
}

enum class Figure { Seconds, PeakMegabytes };

// Our console on the step's script: the seconds from its start to its pause prompt, or its
// peak resident memory by then.
std::optional<double> consoleOnce(const Options& options, XWatch& x, const QString& folder,
                                  const ConsoleCase& c, Figure figure = Figure::Seconds) {
    for (const QString& name : c.removeFirst)
        QFile::remove(QDir(folder).filePath(name));
    const QString script =
        QDir(folder).filePath(QString::fromStdString(console_contract::scriptName));
    if (platform::writeLines(script.toStdString(), c.lines))
        return std::nullopt;
    const QString transcriptPath = QDir(folder).filePath(QStringLiteral("transcript.txt"));
    // The transcript path is set in this process's environment for the launch and removed after
    // the run.
    qputenv(transcriptVariable.constData(), QFile::encodeName(transcriptPath));
    TranscriptWatch transcript(transcriptPath);
    ProcessConsoleLauncher launcher(
        ConsoleCommand(
            QDir(options.binFolder).filePath(QStringLiteral("CorrigexConsole")).toStdString()),
        options.toolPassword.toStdString());
    // Both sides call settleDisk just before their clocks start.
    settleDisk();
    const double started = nowMs();
    const std::shared_ptr<ConsoleRun> run =
        launcher.start(script.toStdString(), folder.toStdString(), FileSizeBound());
    double prompt = 0;
    std::optional<double> peak;
    const bool paused = finishAtPause(x, transcript, *run, &prompt,
                                      [&] { peak = memoryMegabytes("VmHWM", run->processId()); });
    qunsetenv(transcriptVariable.constData());
    // A run counts only if it paused, exited with 0 and its transcript holds the success text;
    // otherwise the last 500 bytes of the transcript are shown.
    if (!paused || run->exitStatus() != 0 || !transcript.text().contains(c.success)) {
        progress(QStringLiteral("console failed: ") +
                 QString::fromUtf8(transcript.text().right(500)));
        return std::nullopt;
    }
    if (figure == Figure::PeakMegabytes)
        return peak;
    // Seconds from launch to the prompt; closing the console is not included.
    return (prompt - started) / 1000.0;
}

std::optional<double> bashOnce(const Options& options, const QString& folder,
                               const ConsoleCase& c) {
    for (const QString& name : c.removeFirst)
        QFile::remove(QDir(folder).filePath(name));
    // "exit 1" stops at the first failing tool. The final "true" gives every script a zero exit,
    // and is the whole script for the empty case.
    const QByteArray script = bashToolLines(c.lines, "exit 1") + "true\n";
    settleDisk();
    const std::optional<double> ms = runBash(options, folder, script);
    if (!ms)
        return std::nullopt;
    return *ms / 1000.0;
}

Row measure(const Options& options, XWatch& x, const QString& folder, const ConsoleCase& c,
            const QString& title, const QString& size, double limit, bool warmUp) {
    Row row{title, size, QStringLiteral("s"), options.runs, {}, limit, {}};
    progress(QStringLiteral("%1, %2, %3 pairs").arg(title, row.size).arg(options.runs));
    // Console and bash runs take turns, options.runs pairs in all.
    const Alternated result =
        alternate(options.runs, warmUp, single([&] { return consoleOnce(options, x, folder, c); }),
                  single([&] { return bashOnce(options, folder, c); }));
    if (!result.error.isEmpty())
        row.error = result.error;
    else
        row.paired = result.quantities[0];
    return row;
}

// Peak memory of the console under a tool that prints faster than any window shows, against
// the console by itself.
Row fastToolMemory(const Options& options, XWatch& x, const QString& folder) {
    // Both sides here are the console: the fast printer against the empty script, in MiB.
    Row row{QStringLiteral("b. Console peak memory (VmHWM), a tool printing 200 MB"),
            QStringLiteral("-"),
            QStringLiteral("MiB"),
            options.runs,
            {},
            0,
            {}};
    progress(QStringLiteral("%1, %2 pairs").arg(row.measure).arg(options.runs));
    const Alternated result =
        alternate(options.runs, false, single([&] {
                      return consoleOnce(options, x, folder, fastToolCase(), Figure::PeakMegabytes);
                  }),
                  single([&] {
                      return consoleOnce(options, x, folder, emptyCase(), Figure::PeakMegabytes);
                  }));
    if (!result.error.isEmpty())
        row.error = result.error;
    else
        row.paired = result.quantities[0];
    return row;
}

} // namespace

std::vector<Row> consoleBench(const Options& options, XWatch& x) {
    std::vector<Row> rows;
    // The current folder moves into each size's folder and is restored at the end of that size; a
    // failed size changes it for neither.
    const QString previous = QDir::currentPath();
    for (const int sizeMb : options.sizesMb) {
        const QString folder =
            QDir(options.workFolder).filePath(QStringLiteral("console-%1").arg(sizeMb));
        QDir().mkpath(folder);
        const QString database = QDir(folder).filePath(QStringLiteral("BASE.GDB"));
        const QString restored = QDir(folder).filePath(QStringLiteral("RESTAURADA.GDB"));
        // Without x.ok() or a sample database, the size gets one row holding only the error.
        if (!x.ok() || !sampleDatabase(options, database, sizeMb, 0)) {
            Row failed;
            failed.measure = QStringLiteral("b. Console, Passo 3 and 4");
            failed.size = megabytesLabel(sizeMb);
            failed.error = QStringLiteral("no X display or no sample database");
            rows.push_back(failed);
            continue;
        }
        QDir::setCurrent(folder);
        const ConsoleCase backup =
            stepCase(3, database, {QStringLiteral("ARQUIVO.LOG"), QStringLiteral("Backup.gbk")});
        const ConsoleCase restore = stepCase(4, restored, {QStringLiteral("RESTAURADA.GDB")});
        const QString size = megabytesLabel(sizeMb);
        // This happens only while rows is still empty: at the first size, and only if that size
        // did not fail above.
        if (rows.empty()) {
            rows.push_back(measure(options, x, folder, emptyCase(),
                                   QStringLiteral("b. Console by itself: a script of one pause "
                                                  "(bash: `true`)"),
                                   QStringLiteral("-"), 0, true));
            rows.push_back(fastToolMemory(options, x, folder));
        }
        rows.push_back(measure(options, x, folder, backup,
                               QStringLiteral("b. Console, Passo 3 (backup)"), size, 1.03, true));
        // The restore needs the Backup.gbk left by the backup runs; without it, this size gets no
        // restore row.
        if (QFileInfo::exists(QDir(folder).filePath(QStringLiteral("Backup.gbk"))))
            rows.push_back(measure(options, x, folder, restore,
                                   QStringLiteral("b. Console, Passo 4 (restore)"), size, 1.03,
                                   false));
        // The restored database is removed after each size.
        QFile::remove(restored);
        QDir::setCurrent(previous);
    }
    return rows;
}

} // namespace bench
