/*
 * Makes a sample Firebird database with the fixture and zeroes some data pages of its main table.
 * The timing and the zeroed pages go to stderr, and only the absolute path goes to stdout. All
 * arguments are checked before anything is written. The row count comes either from a positional
 * number or from --size-mb, and an existing file is replaced only with --force. Any failure prints
 * a prefixed message and exits 1.
 */
#include "FirebirdFixture.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>

namespace {

// Returns the exit status, so a caller can write return fail(...).
int fail(const QString& message) {
    QTextStream(stderr) << "corrigex-sample-db: " << message << '\n';
    return 1;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("corrigex-sample-db"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Makes a Firebird database and zeroes some of its data pages, then prints "
                       "its path.\n"
                       "  corrigex-sample-db <path> [rows] [damagedPages]\n"
                       "  corrigex-sample-db --size-mb N <path> [damagedPages]"));
    parser.addHelpOption();
    const QCommandLineOption sizeOption(QStringLiteral("size-mb"),
                                        QStringLiteral("Pick the rows to make about N MiB."),
                                        QStringLiteral("N"));
    const QCommandLineOption forceOption(QStringLiteral("force"),
                                         QStringLiteral("Replace an existing file at <path>."));
    parser.addOption(sizeOption);
    parser.addOption(forceOption);
    parser.addPositionalArgument(QStringLiteral("path"), QStringLiteral("Database file to make."));
    parser.addPositionalArgument(QStringLiteral("rows"),
                                 QStringLiteral("Rows of ORDERS (default 200000)."), "[rows]");
    parser.addPositionalArgument(QStringLiteral("damagedPages"),
                                 QStringLiteral("Data pages of ORDERS to zero (default 3)."),
                                 "[damagedPages]");
    parser.process(app);

    QStringList args = parser.positionalArguments();
    const bool bySize = parser.isSet(sizeOption);
    // With --size-mb there is no rows argument, so at most path and damagedPages may follow: two
    // positionals instead of three.
    if (args.isEmpty() || args.size() > (bySize ? 2 : 3))
        parser.showHelp(1);
    // Made absolute so that the path printed on stdout works from any folder.
    const QString path = QFileInfo(args.takeFirst()).absoluteFilePath();

    bool ok = true;
    qint64 rows = 200000;
    if (bySize) {
        const qint64 megabytes = parser.value(sizeOption).toLongLong(&ok);
        if (!ok || megabytes <= 0)
            return fail(QStringLiteral("--size-mb wants a positive number"));
        // megabytes << 20 gives bytes: --size-mb 50 asks rowsForBytes for 52428800 bytes.
        rows = firebird_fixture::rowsForBytes(megabytes << 20);
    } else if (!args.isEmpty()) {
        // Zero rows is accepted; only a non-number or a negative count is refused.
        rows = args.takeFirst().toLongLong(&ok);
        if (!ok || rows < 0)
            return fail(QStringLiteral("rows must be a number >= 0"));
    }
    // damagedPages is whichever positional remains: the third without --size-mb, the second with
    // it.
    int damaged = 3;
    if (!args.isEmpty()) {
        damaged = args.takeFirst().toInt(&ok);
        if (!ok || damaged < 0)
            return fail(QStringLiteral("damagedPages must be a number >= 0"));
    }

    // The old file is removed before creation, so the fixture never starts from an existing
    // database.
    if (QFileInfo::exists(path)) {
        if (!parser.isSet(forceOption))
            return fail(path + QStringLiteral(" exists; pass --force to replace it"));
        if (!QFile::remove(path))
            return fail(QStringLiteral("cannot remove ") + path);
    }

    QTextStream err(stderr);
    QElapsedTimer timer;
    timer.start();
    QString error;
    if (!firebird_fixture::createDatabase(path, rows, 4096, &error))
        return fail(error);
    // The size is shown in MiB with one decimal: a 52428800-byte file shows as 50.0.
    err << "created " << rows << " rows, "
        << QString::number(QFileInfo(path).size() / 1048576.0, 'f', 1) << " MiB in "
        << timer.elapsed() / 1000.0 << " s" << Qt::endl;
    if (damaged > 0) {
        const QList<quint32> pages =
            firebird_fixture::damageDataPages(path, damaged, QString(), &error);
        // An empty list means no page was zeroed, and the fixture's reason is in error.
        if (pages.isEmpty()) {
            QFile::remove(path); // an undamaged file is no sample
            return fail(error);
        }
        err << "zeroed data pages";
        for (quint32 page : pages)
            err << ' ' << page;
        err << '\n';
    }
    // stderr is flushed before the path goes to stdout, so on a shared terminal the report lines
    // come first.
    err.flush();
    QTextStream(stdout) << path << '\n';
    return 0;
}
