/*
 * Measurement helpers shared by the benchmarks: summary statistics of a series, paired runs of our
 * side against a reference, and printing of the results as a Markdown table. alternate runs both
 * sides in turn and gathers one Paired per reported quantity, which Row carries into printTable
 * along with its target ratio. sampleDatabase makes, or reuses, the databases the runs work on,
 * and memoryMegabytes reads a process's memory figures from /proc. Closing times noted during runs
 * accumulate in a vector at file scope until printNotes summarises them under the table.
 */
#include "Measure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTextStream>

#include <algorithm>
#include <chrono>
#include <unistd.h>

namespace bench {

double nowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Sorts a copy so values keeps its run order; an even count averages the middle two, so {4, 1, 3,
// 2} gives (2 + 3) / 2 = 2.5, and an empty series gives 0, as min and max do.
double Series::median() const {
    if (values.empty())
        return 0;
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    const size_t n = sorted.size();
    return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
}

double Series::min() const {
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

double Series::max() const {
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

Run single(std::function<std::optional<double>()> run) {
    return [run]() -> std::optional<std::vector<double>> {
        const std::optional<double> value = run();
        if (!value)
            return std::nullopt;
        return std::vector<double>{*value};
    };
}

Alternated alternate(int runs, bool warmUp, const Run& ours, const Run& reference) {
    Alternated result;
    // Only the first failure's message is kept, so the error names the side that stopped the run.
    auto once = [&](const Run& run, const char* side) -> std::optional<std::vector<double>> {
        std::optional<std::vector<double>> values = run();
        if (!values && result.error.isEmpty())
            result.error = QStringLiteral("a run of %1 failed").arg(QLatin1String(side));
        return values;
    };
    // Warm-up results are thrown away; a failed warm-up returns with no pairs.
    if (warmUp && (!once(ours, "ours") || !once(reference, "the reference")))
        return result;
    for (int i = 0; i < runs; ++i) {
        std::optional<std::vector<double>> a, b;
        // Even pairs run ours first and odd pairs the reference first; the second side is skipped
        // when the first fails, and a failure returns the pairs gathered so far along with the
        // error.
        if (i % 2 == 0) {
            a = once(ours, "ours");
            b = a ? once(reference, "the reference") : std::nullopt;
        } else {
            b = once(reference, "the reference");
            a = b ? once(ours, "ours") : std::nullopt;
        }
        if (!a || !b)
            return result;
        progress(QStringLiteral("  pair %1: ours %2, reference %3")
                     .arg(i + 1)
                     .arg(a->front(), 0, 'f', 3)
                     .arg(b->front(), 0, 'f', 3));
        // Quantities are sized from our side's count, and only indices both sides reported get
        // values; a zero from the reference makes that ratio infinite.
        result.quantities.resize(a->size());
        for (size_t k = 0; k < a->size() && k < b->size(); ++k) {
            Paired& q = result.quantities[k];
            q.ours.values.push_back((*a)[k]);
            q.reference.values.push_back((*b)[k]);
            q.ratios.values.push_back((*a)[k] / (*b)[k]);
        }
    }
    return result;
}

void printTable(const std::vector<Row>& rows) {
    QTextStream out(stdout);
    out << "| Measure | Size | Runs | CorrigexBase (median) | Reference (median) | Δ (median) "
           "| Ratio median | Ratio min | Ratio max | Target | Met |\n"
        << "|---|---|---|---|---|---|---|---|---|---|---|\n";
    auto number = [](double v, int decimals) { return QString::number(v, 'f', decimals); };
    for (const Row& row : rows) {
        out << "| " << row.measure << " | " << row.size << " | ";
        if (!row.error.isEmpty()) {
            out << "- | " << row.error << " | | | | | | | no |\n";
            continue;
        }
        const Paired& p = row.paired;
        // Milliseconds print with 0 decimals, MiB with 1 and any other unit with 2; a factor unit
        // (×) has no space before it and no difference column.
        const int decimals = row.unit == QLatin1String("ms")    ? 0
                             : row.unit == QLatin1String("MiB") ? 1
                                                                : 2;
        const bool factor = row.unit == QString::fromUtf8("×");
        const QString unit = factor ? row.unit : u' ' + row.unit;
        Series differences;
        // Per-pair differences expect the reference to have as many values as ours, which
        // alternate gives.
        for (size_t i = 0; i < p.ours.values.size(); ++i)
            differences.values.push_back(p.ours.values[i] - p.reference.values[i]);
        out << row.runs << " | " << number(p.ours.median(), decimals) << unit << " | "
            << number(p.reference.median(), decimals) << unit << " | ";
        if (factor)
            out << "- | ";
        else
            out << (differences.median() >= 0 ? "+" : "") << number(differences.median(), decimals)
                << unit << " | ";
        out << number(p.ratios.median(), 3) << "× | " << number(p.ratios.min(), 3) << "× | "
            << number(p.ratios.max(), 3) << "× | ";
        // The target is met when the median ratio is at most the limit; with no limit both columns
        // show dashes.
        if (row.limit > 0)
            out << "≤ " << number(row.limit, 2) << "× | "
                << (p.ratios.median() <= row.limit ? "yes" : "**no**") << " |\n";
        else
            out << "- | - |\n";
    }
    out.flush();
}

bool sampleDatabase(const Options& options, const QString& path, int sizeMb, int damagedPages) {
    const QString ready = path + QStringLiteral(".ready");
    // The marker is written only after the maker succeeds, so a database left half made by an
    // interrupted run has no marker and is made again with --force.
    if (QFileInfo::exists(path) && QFileInfo::exists(ready))
        return true;
    QFile::remove(ready);
    progress(QStringLiteral("making %1 (%2, %3 damaged pages)")
                 .arg(QFileInfo(path).fileName(), megabytesLabel(sizeMb))
                 .arg(damagedPages));
    QProcess maker;
    maker.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    maker.setStandardOutputFile(QProcess::nullDevice());
    maker.start(QDir(options.binFolder).filePath(QStringLiteral("corrigex-sample-db")),
                {QStringLiteral("--force"), QStringLiteral("--size-mb"), QString::number(sizeMb),
                 path, QString::number(damagedPages)});
    // Waits with no timeout; a crash or nonzero exit leaves no marker.
    if (!maker.waitForFinished(-1) || maker.exitStatus() != QProcess::NormalExit ||
        maker.exitCode() != 0)
        return false;
    QFile marker(ready);
    return marker.open(QIODevice::WriteOnly);
}

QString megabytesLabel(int sizeMb) {
    // Whole gigabytes only: 2048 gives "2 GB", while 1536 stays "1536 MB".
    if (sizeMb >= 1024 && sizeMb % 1024 == 0)
        return QStringLiteral("%1 GB").arg(sizeMb / 1024);
    return QStringLiteral("%1 MB").arg(sizeMb);
}

std::optional<double> memoryMegabytes(const char* field, qint64 pid) {
    const QByteArray status = readFile(QStringLiteral("/proc/%1/status").arg(pid));
    const QByteArray name = QByteArray(field) + ':';
    for (const QByteArray& line : status.split('\n')) {
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return std::nullopt;
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void settleDisk() {
    ::sync();
    ::usleep(200 * 1000);
}

namespace {
std::vector<double> closings;
}

void noteClosing(double ms) {
    closings.push_back(ms);
}

void printNotes() {
    // Prints nothing when no console was closed at its pause.
    if (closings.empty())
        return;
    Series series{closings};
    QTextStream(stdout) << "\nConsoles closed at their final pause ended "
                        << QString::number(series.median(), 'f', 0) << " ms (median; "
                        << QString::number(series.min(), 'f', 0) << " to "
                        << QString::number(series.max(), 'f', 0) << ") after the close, over "
                        << closings.size() << " consoles.\n";
}

void progress(const QString& text) {
    QTextStream(stderr) << "bench: " << text << Qt::endl;
}

} // namespace bench
