#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace bench {

struct Options {
    int runs = 5;
    std::vector<int> sizesMb{100, 1024};
    QStringList parts{QStringLiteral("startup"), QStringLiteral("console"),
                      QStringLiteral("repair")};
    QString binFolder; // CorrigexBase, CorrigexConsole, corrigex-sample-db, the reference
    QString workFolder;
    QString toolPassword = QStringLiteral("584736");
};

double nowMs(); // monotonic

struct Series {
    std::vector<double> values;
    double median() const;
    double min() const;
    double max() const;
};

// One measured quantity of a paired run: ours and the reference's, and their ratio per pair.
struct Paired {
    Series ours, reference, ratios;
};

// A run gives one or more quantities (say milliseconds and kilobytes), or nothing on failure.
using Run = std::function<std::optional<std::vector<double>>()>;

// A run of one quantity.
Run single(std::function<std::optional<double>()> run);

struct Alternated {
    std::vector<Paired> quantities;
    QString error; // empty when every run succeeded
};

// `runs` pairs, after one warm-up run of each side when asked; the side that goes first
// alternates.
Alternated alternate(int runs, bool warmUp, const Run& ours, const Run& reference);

struct Row {
    QString measure;
    QString size;
    QString unit;
    int runs = 0;
    Paired paired;
    double limit = 0; // ratio target; 0 when none
    QString error;
};

void printTable(const std::vector<Row>& rows);

// Makes a database with corrigex-sample-db, or reuses one it made before with the same name.
bool sampleDatabase(const Options& options, const QString& path, int sizeMb, int damagedPages);

QString megabytesLabel(int sizeMb);
QByteArray readFile(const QString& path);
// A memory figure of a running process from /proc (VmRSS, VmHWM, ...), in MiB.
std::optional<double> memoryMegabytes(const char* field, qint64 pid);
// Writes dirty pages to disk, so one run's writes are not flushed during the next.
void settleDisk();
void progress(const QString& text);
// How long a console took to end once closed at its pause, for the notes under the table.
void noteClosing(double ms);
void printNotes();

} // namespace bench
