/*
 * Parses the command line into bench::Options, then runs the chosen benchmark parts against one
 * shared XWatch. The parts always run in the fixed order startup, console, repair, whatever order
 * the list gives, and their rows are gathered into one vector. That vector is printed as a table
 * followed by the notes. The exit status is 2 for bad options, 1 when any row carries an error,
 * and 0 otherwise.
 */
#include "Benches.h"
#include "XWatch.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char* argv[]) {
    // The application object has to exist before parser.process, which reads its arguments and
    // answers --help.
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("corrigex-bench"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Measures CorrigexBase against references run side by side; prints one table."));
    parser.addHelpOption();
    const QCommandLineOption runsOption(QStringLiteral("runs"),
                                        QStringLiteral("Pairs per console and repair figure."),
                                        QStringLiteral("N"), QStringLiteral("5"));
    const QCommandLineOption startupRunsOption(QStringLiteral("startup-runs"),
                                               QStringLiteral("Pairs for the start-up figures."),
                                               QStringLiteral("N"), QStringLiteral("15"));
    const QCommandLineOption sizesOption(QStringLiteral("sizes"),
                                         QStringLiteral("Database sizes in MiB, comma separated."),
                                         QStringLiteral("LIST"), QStringLiteral("100,1024"));
    const QCommandLineOption partsOption(
        QStringLiteral("parts"), QStringLiteral("Any of startup,console,repair."),
        QStringLiteral("LIST"), QStringLiteral("startup,console,repair"));
    const QCommandLineOption binOption(QStringLiteral("bin"),
                                       QStringLiteral("Folder of the programs (default: ours)."),
                                       QStringLiteral("DIR"));
    const QCommandLineOption workOption(QStringLiteral("work"),
                                        QStringLiteral("Folder for databases and scripts."),
                                        QStringLiteral("DIR"));
    parser.addOptions(
        {runsOption, startupRunsOption, sizesOption, partsOption, binOption, workOption});
    parser.process(application);

    bench::Options options;
    bool ok = true;
    // Both counts must parse and be at least 1, or the program exits with status 2 before any work
    // starts.
    options.runs = parser.value(runsOption).toInt(&ok);
    const int startupRuns = parser.value(startupRunsOption).toInt(&ok);
    if (!ok || options.runs < 1 || startupRuns < 1) {
        std::fputs("corrigex-bench: run counts must be positive numbers\n", stderr);
        return 2;
    }
    options.sizesMb.clear();
    // Empty items are skipped, so "100,,1024" gives 100 and 1024, while "0" or "x" exits with 2.
    for (const QString& size : parser.value(sizesOption).split(u',', Qt::SkipEmptyParts)) {
        const int mb = size.toInt(&ok);
        if (!ok || mb <= 0) {
            std::fputs("corrigex-bench: sizes must be positive numbers of MiB\n", stderr);
            return 2;
        }
        options.sizesMb.push_back(mb);
    }
    // A name that is not startup, console or repair is kept but matches none of the checks below,
    // so it runs nothing.
    options.parts = parser.value(partsOption).split(u',', Qt::SkipEmptyParts);
    options.binFolder = parser.isSet(binOption)
                            ? QFileInfo(parser.value(binOption)).absoluteFilePath()
                            : QCoreApplication::applicationDirPath();
    // A relative --work is resolved against the current folder; the default sits beside the bin
    // folder, as /x/bin gives /x/bin/../bench-work.
    options.workFolder =
        QFileInfo(parser.isSet(workOption)
                      ? parser.value(workOption)
                      : QDir(options.binFolder).filePath(QStringLiteral("../bench-work")))
            .absoluteFilePath();
    // Creates the work folder and any missing parents up front, so the parts have somewhere to put
    // databases and scripts.
    QDir().mkpath(options.workFolder);

    // One connection for the whole run: the server may reset when its last client leaves.
    bench::XWatch x;
    std::vector<bench::Row> rows;
    // Appends each part's rows in the order the parts run, which is the order they appear in the
    // table.
    auto add = [&rows](std::vector<bench::Row> more) {
        rows.insert(rows.end(), more.begin(), more.end());
    };
    if (options.parts.contains(QStringLiteral("startup")))
        add(bench::startupBench(options, x, startupRuns));
    if (options.parts.contains(QStringLiteral("console")))
        add(bench::consoleBench(options, x));
    if (options.parts.contains(QStringLiteral("repair")))
        add(bench::repairBench(options, x));
    bench::printTable(rows);
    bench::printNotes();
    // The table and notes are printed in full before the error check, so one failing figure still
    // shows all the others.
    for (const bench::Row& row : rows) {
        if (!row.error.isEmpty())
            return 1;
    }
    return 0;
}
