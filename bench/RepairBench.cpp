/*
 * Measures the whole repair, Passo 1 to Passo 5, and compares it with a bash script that runs the
 * same tool lines, once for each database size in the options. RepairProcedure drives real
 * consoles, and ScriptedWindow stands in for the main window: it answers every question yes and
 * keeps every message it is told. repairBench sets up one RepairCase per size and lets alternate
 * pair repairOnce with referenceOnce. Both of those call freshCopy first, so every run starts from
 * the same damaged database. While a size runs, its case folder is the working directory; the
 * previous one is restored afterwards. When the first and last sizes both succeed, one more row
 * compares how each side grows from the smallest size to the largest.
 */
#include "Benches.h"
#include "Consoles.h"
#include "TranscriptWatch.h"
#include "XWatch.h"

#include "CommandScript.h"
#include "ConsoleContract.h"
#include "ConsoleLauncher.h"
#include "Messages.h"
#include "RepairProcedure.h"
#include "TempDbPath.h"
#include "WindowOperations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>
#include <chrono>
#include <thread>

namespace bench {

namespace {

// The main window as the repair sees it, the path typed and every question answered yes.
class ScriptedWindow : public WindowOperations {
public:
    explicit ScriptedWindow(const QString& path) : path_(path.toStdString()) {}
    std::string pathText() const override { return path_; }
    // Steps are numbered 1 to 5 and map onto enabled_[0] to enabled_[4].
    bool stepEnabled(int step) const override { return enabled_[step - 1]; }
    void setStepEnabled(int step, bool on) override { enabled_[step - 1] = on; }
    bool ask(const std::string&, const std::string&) override { return true; }
    void tell(const std::string& text) override { told << QString::fromStdString(text); }
    // No login is ever supplied.
    bool askLogin(const std::string&, std::string*, std::string*) override { return false; }
    void watchConsole(std::intptr_t, const std::string&) override {}
    // This blocks the caller and polls every 10 ms until poll returns false, so background work is
    // waited for right here.
    void watchWork(std::function<bool()> poll) override {
        while (poll())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    void showProgress(int, const std::string&) override {}

    // Holds every message in the order it was told; repairOnce checks the last one and joins them
    // all into its failure note.
    QStringList told;

private:
    std::string path_;
    // Every step starts disabled until the procedure enables it through setStepEnabled.
    std::array<bool, 5> enabled_{};
};

struct RepairCase {
    QString folder;
    QString pristine; // the damaged database each run starts from
    QString database;
};

// Deletes the previous run's log, backup, console script, Temp.gdb and database, then copies the
// pristine file back. The database has to be removed first because QFile::copy does not overwrite
// an existing file. Returns false only when the copy fails.
bool freshCopy(const RepairCase& c) {
    for (const QString& name :
         {QStringLiteral("ARQUIVO.LOG"), QStringLiteral("Backup.gbk"),
          QString::fromStdString(console_contract::scriptName), QStringLiteral("Temp.gdb")})
        QFile::remove(QDir(c.folder).filePath(name));
    QFile::remove(c.database);
    if (!QFile::copy(c.pristine, c.database))
        return false;
    settleDisk();
    return true;
}

// Passo 1 to Passo 5 through RepairProcedure and the real console, each console closed as soon
// as its final pause prompt shows.
std::optional<double> repairOnce(const Options& options, XWatch& x, const RepairCase& c) {
    if (!freshCopy(c))
        return std::nullopt;
    ScriptedWindow window(c.database);
    ProcessConsoleLauncher consoles(
        ConsoleCommand(
            QDir(options.binFolder).filePath(QStringLiteral("CorrigexConsole")).toStdString()),
        options.toolPassword.toStdString());
    RepairProcedure repair(window, consoles,
                           ToolSettings{"root", options.toolPassword.toStdString()},
                           c.folder.toStdString());
    // The typed path is taken up here. Step 1 must come out enabled, or the loop below gives up at
    // its first check.
    repair.pathChanged();

    // Timing starts after the copy and the setup above, so neither is counted.
    const double started = nowMs();
    for (int step = 1; step <= 4; ++step) {
        const QString transcriptPath =
            QDir(c.folder).filePath(QStringLiteral("transcript-%1.txt").arg(step));
        // The variable is set before runStep so the console launched for this step inherits it and
        // writes this step's own transcript. The watch is built before that launch, so the old
        // file is already gone and the folder is already watched when the console creates it.
        qputenv(transcriptVariable.constData(), QFile::encodeName(transcriptPath));
        TranscriptWatch transcript(transcriptPath);
        if (!window.stepEnabled(step))
            return std::nullopt;
        repair.runStep(step);
        const std::shared_ptr<ConsoleRun> console = repair.state().lastConsole;
        double prompt = 0;
        // A missing console, or one that never shows its pause prompt, ends the run with no time.
        if (!console || !finishAtPause(x, transcript, *console, &prompt)) {
            progress(QStringLiteral("Passo %1 did not reach its pause").arg(step));
            return std::nullopt;
        }
    }
    // Step 5 is not waited on at a pause, so it gets no transcript.
    qunsetenv(transcriptVariable.constData());
    repair.runStep(5);
    const double ended = nowMs();

    const RepairState& state = repair.state();
    // The run counts only when the last message is stepsDone, the backup and restore consoles both
    // exited 0, the database exists and its temporary copy is gone.
    const bool ok =
        // The analysis and what the damage cost are told before the last word.
        !window.told.isEmpty() &&
        window.told.back() == QString::fromStdString(messages::stepsDone) && state.backupConsole &&
        state.backupConsole->exitStatus() == 0 && state.restoreConsole &&
        state.restoreConsole->exitStatus() == 0 && QFileInfo::exists(c.database) &&
        !QFileInfo::exists(QString::fromStdString(TempDbPathFor(c.database.toStdString())));
    if (!ok) {
        progress(QStringLiteral("the repair did not succeed: ") + window.told.join(u'|'));
        return std::nullopt;
    }
    // Milliseconds become seconds, for example 83500 ms gives 83.5 s.
    return (ended - started) / 1000.0;
}

// Wraps a path in single quotes for bash, turning each quote inside it into '\'' (close, escaped
// quote, reopen). For example, /a/O'k becomes '/a/O'\''k'.
QByteArray shellQuoted(const QString& path) {
    QByteArray bytes = QFile::encodeName(path);
    bytes.replace('\'', "'\\''");
    return '\'' + bytes + '\'';
}

// The same tool lines back to back, with the move aside and the final delete.
QByteArray referenceScript(const RepairCase& c) {
    QByteArray script;
    for (int step = 1; step <= 4; ++step)
        script +=
            "passo" + QByteArray::number(step) + "() {\n" +
            bashToolLines(commandScriptLines(step, "root", c.database.toStdString()), "return 1") +
            "}\n";
    const QByteArray database = shellQuoted(c.database);
    const QByteArray temp =
        shellQuoted(QString::fromStdString(TempDbPathFor(c.database.toStdString())));
    script += "passo1\npasso2\nrm -f ARQUIVO.LOG Backup.gbk\npasso3 || exit 1\n"
              "mv -n -- " +
              database + ' ' + temp + " || exit 1\npasso4 || exit 1\nrm -f -- " + temp + '\n';
    return script;
}

// The reference passes the same file checks as the repair: the database exists and the temporary
// copy does not.
std::optional<double> referenceOnce(const Options& options, const RepairCase& c) {
    if (!freshCopy(c))
        return std::nullopt;
    const std::optional<double> ms = runBash(options, c.folder, referenceScript(c));
    if (!ms || !QFileInfo::exists(c.database) ||
        QFileInfo::exists(QString::fromStdString(TempDbPathFor(c.database.toStdString()))))
        return std::nullopt;
    return *ms / 1000.0;
}

} // namespace

std::vector<Row> repairBench(const Options& options, XWatch& x) {
    std::vector<Row> rows;
    // The working directory is restored after each size, because the runs change it.
    const QString previous = QDir::currentPath();
    for (const int sizeMb : options.sizesMb) {
        RepairCase c;
        c.folder = QDir(options.workFolder).filePath(QStringLiteral("repair-%1").arg(sizeMb));
        QDir().mkpath(c.folder);
        c.pristine =
            QDir(options.workFolder).filePath(QStringLiteral("damaged-%1.gdb").arg(sizeMb));
        c.database = QDir(c.folder).filePath(QStringLiteral("EMPRESA.GDB"));
        Row row{QStringLiteral("c. Whole repair, Passo 1 to 5"),
                megabytesLabel(sizeMb),
                QStringLiteral("s"),
                options.runs,
                {},
                1.05,
                {}};
        // A size with no X display or no sample database still gets a row, holding only the error.
        if (!x.ok() || !sampleDatabase(options, c.pristine, sizeMb, 3)) {
            row.error = QStringLiteral("no X display or no sample database");
            rows.push_back(row);
            continue;
        }
        // The runs use the case folder as the working directory, which is where the reference
        // script's relative file names resolve.
        QDir::setCurrent(c.folder);
        progress(QStringLiteral("whole repair, %1, %2 pairs").arg(row.size).arg(options.runs));
        // A run of a gigabyte lasts minutes and finds the files cached already.
        const Alternated result = alternate(options.runs, sizeMb < 1024,
                                            single([&] { return repairOnce(options, x, c); }),
                                            single([&] { return referenceOnce(options, c); }));
        QDir::setCurrent(previous);
        if (!result.error.isEmpty())
            row.error = result.error;
        else
            row.paired = result.quantities[0];
        rows.push_back(row);
        // Only the database and backup of each size are deleted, to free the space; the damaged
        // pristine file stays for later use.
        for (const QString& name : {QStringLiteral("EMPRESA.GDB"), QStringLiteral("Backup.gbk")})
            QFile::remove(QDir(c.folder).filePath(name));
    }

    // Per pair: how much more the repair grows than the tools do.
    if (rows.size() >= 2 && rows.front().error.isEmpty() && rows.back().error.isEmpty()) {
        const Paired& small = rows.front().paired;
        const Paired& large = rows.back().paired;
        Row growth{QStringLiteral("c. Growth of the whole repair"),
                   rows.front().size + QStringLiteral(" → ") + rows.back().size,
                   QStringLiteral("×"),
                   options.runs,
                   {},
                   1.05,
                   {}};
        // Pair i of the largest size is divided by pair i of the smallest, and the loop stops at
        // the shorter list. For example, a repair going from 10 s to 40 s is 4×, tools going from
        // 8 s to 24 s are 3×, so the ratio is 1.333.
        for (size_t i = 0; i < small.ours.values.size() && i < large.ours.values.size(); ++i) {
            const double ours = large.ours.values[i] / small.ours.values[i];
            const double tools = large.reference.values[i] / small.reference.values[i];
            growth.paired.ours.values.push_back(ours);
            growth.paired.reference.values.push_back(tools);
            growth.paired.ratios.values.push_back(ours / tools);
        }
        rows.push_back(growth);
    }
    return rows;
}

} // namespace bench
