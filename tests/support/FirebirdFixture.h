#pragma once

#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

// Real Firebird databases for tests and benchmarks, made and read with isql-fb, gfix and
// gbak through the embedded engine (no server).
namespace firebird_fixture {

inline const QString toolUser = QStringLiteral("root");
inline const QString toolPassword = QStringLiteral("584736");

// CUSTOMERS and PRODUCTS are parents of ORDERS through foreign keys.
QStringList tableNames();
QString mainTable(); // ORDERS

// The other tables get rows / 20 customers (at least one) and 100 products.
bool createDatabase(const QString& path, qint64 rows, int pageSize = 4096,
                    QString* error = nullptr);

// Sizes of a database createDatabase makes with page size 4096, for picking row counts.
qint64 estimatedBytes(qint64 rows);
qint64 rowsForBytes(qint64 bytes);

enum class PageDamage {
    Zeroed,
    RecordsMarkedDamaged, // as gfix -mend marks the records it cannot read
};
// Zeroes `count` data pages of `table` (main table when empty), spread evenly through its pages;
// the same file always loses the same pages. Returns the page numbers, or an empty list on error.
QList<quint32> damageDataPages(const QString& path, int count, const QString& table = QString(),
                               QString* error = nullptr, PageDamage damage = PageDamage::Zeroed);

// Page size from the header page, nullopt when the file is not a Firebird 3 (ODS 12) database.
std::optional<int> pageSizeOf(const QString& path);

// The number `expression` gives on the one row `from` selects, through isql; nullopt when isql
// fails or selects no row or several.
std::optional<qint64> queryNumber(const QString& path, const QString& expression,
                                  const QString& from);

// nullopt when the database cannot be read or the count fails.
std::optional<qint64> countRows(const QString& path, const QString& table);
std::optional<qint64> totalRows(const QString& path);
bool opens(const QString& path);

// Runs SQL statements on an existing database with isql-fb; false when any of them fails.
bool execute(const QString& path, const QString& sql, QString* error = nullptr);

// A table LONG_KEYS with an index whose keys are `keyBytes` long: a database with pages of
// pageSize bytes that cannot be restored into smaller pages.
bool createDatabaseWithLongKeys(const QString& path, int pageSize, int keyBytes, int rows,
                                QString* error = nullptr);

// A program attached to a database, as an application that keeps it open: an isql-fb session
// that stays connected for the life of the object.
class Attachment {
public:
    explicit Attachment(const QString& path);
    ~Attachment();
    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;
    bool isConnected() const { return connected_; }

private:
    QProcess process_;
    bool connected_ = false;
};

struct RepairRun {
    QList<int> exitCodes; // one per tool line, in order; -1 when it did not run to an exit
    bool movedAside = false;
    QString output; // every line's output, for failure messages
    std::optional<qint64> mainRows;
    std::optional<qint64> totalRows;
};

// Runs the repair's tool lines on the file, in the program's order, without script or console:
// gfix -L, -commit all, -V -full, -mend -I; gbak backup to workFolder/Backup.gbk; the database
// moved aside to Temp.gdb in its folder; gbak restore. Stale outputs of an earlier run go first.
RepairRun runRepairLinesDirectly(const QString& dbPath, const QString& workFolder);

} // namespace firebird_fixture
