/*
 * Builds, inspects and damages Firebird 3 database files for tests by running isql-fb, gfix and
 * gbak as child processes, and by reading and writing pages directly. runTool is the one path to a
 * tool: it merges stdout and stderr and keeps an exit code of -1 unless the tool exits normally.
 * runScript hands SQL to isql through a temporary file, and queryNumber pulls a single marked
 * value out of isql's output. createDatabase chains the schema script, forced writes off, the load
 * script and forced writes on, and deletes the file if any step fails. damageDataPages looks up
 * the table's relation id with queryNumber, scans the file for that table's data pages and
 * overwrites an even spread of them in place.
 */
#include "FirebirdFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <algorithm>
#include <climits>

namespace firebird_fixture {
namespace {

constexpr int noteWidth = 100;
// The note is a 100-character window taken from the pattern at one of 97 starting offsets, chosen
// by MOD(I, 97).
constexpr int noteCycle = 97;
// Each EXECUTE BLOCK of the load inserts at most this many ORDERS rows and is followed by its own
// COMMIT.
constexpr qint64 rowsPerBlock = 250000;
constexpr int productCount = 100;
// Relation ids below this are rejected by damageDataPages, so only user tables are damaged.
constexpr int firstUserRelation = 128;

// Byte offsets and flag bits inside header pages, data pages and records. Multi-byte fields are
// read as little-endian by readU16 and readU32.
constexpr char headerPageType = 1;
constexpr char dataPageType = 5;
constexpr int headerPageSizeOffset = 16;
constexpr int headerOdsOffset = 18;
constexpr int pageNumberOffset = 12;
constexpr int dataPageRelationOffset = 20;
constexpr int dataPageCountOffset = 22;
constexpr int dataPageSlotsOffset = 24;
constexpr int recordFlagsOffset = 10;
constexpr int recordFragment = 4;
constexpr int recordBlob = 16;
constexpr int recordDamaged = 128;
constexpr int odsMajor = 12;

// Measured on Firebird 3.0.11, page size 4096.
constexpr double bytesPerRow = 208.2;
// The 1 MiB base size that estimatedBytes and rowsForBytes add to and subtract from the per-row
// size.
constexpr qint64 emptyBytes = 1 << 20;

struct ToolRun {
    int exitCode = -1;
    QString output;
    bool ok() const { return exitCode == 0; }
};

QString toolPath(const QString& name) {
    const QString found = QStandardPaths::findExecutable(name);
    // When the tool is not on PATH, /usr/bin is assumed. If it is not there either, waitForStarted
    // fails in runTool.
    return found.isEmpty() ? QStringLiteral("/usr/bin/") + name : found;
}

// Waits with no time limit. A tool that fails to start keeps exit code -1 and reports Qt's error
// text as its output.
ToolRun runTool(const QString& name, const QStringList& args, const QString& workFolder = QString(),
                const QByteArray& input = QByteArray()) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!workFolder.isEmpty())
        process.setWorkingDirectory(workFolder);
    process.start(toolPath(name), args);
    ToolRun run;
    if (!process.waitForStarted()) {
        run.output = name + QStringLiteral(": ") + process.errorString();
        return run;
    }
    // The input is written before the write channel is closed, so the tool reads it and then sees
    // end of input.
    if (!input.isEmpty())
        process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(-1);
    run.output = QString::fromLocal8Bit(process.readAll());
    if (process.exitStatus() == QProcess::NormalExit)
        run.exitCode = process.exitCode();
    return run;
}

// Doubles each single quote, so O'Brien becomes 'O''Brien'.
QString sqlString(const QString& text) {
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

bool isPlainIdentifier(const QString& name) {
    // A letter followed by up to 62 letters, digits, '_' or '$', so 63 characters at most. Only
    // such names are put into SQL text.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]{0,62}$"));
    return plain.match(name).hasMatch();
}

quint16 readU16(const char* data) {
    // Little-endian, so the bytes 0x00 0x10 read as 4096.
    return quint16(uchar(data[0]) | (uchar(data[1]) << 8));
}

quint32 readU32(const char* data) {
    return quint32(readU16(data)) | (quint32(readU16(data + 2)) << 16);
}

QString createDatabaseStatement(const QString& path, int pageSize) {
    return QStringLiteral("CREATE DATABASE %1 USER %2 PASSWORD %3 PAGE_SIZE %4;\n")
        .arg(sqlString(path), sqlString(toolUser), sqlString(toolPassword),
             QString::number(pageSize));
}

// ORDERS gets no primary key here; loadScript adds its keys and index after the rows are in.
QString schemaScript(const QString& path, int pageSize) {
    return createDatabaseStatement(path, pageSize) +
           QStringLiteral("CREATE TABLE CUSTOMERS (ID INTEGER NOT NULL, NAME VARCHAR(40) NOT NULL,"
                          " CITY VARCHAR(30), CONSTRAINT PK_CUSTOMERS PRIMARY KEY (ID));\n"
                          "CREATE TABLE PRODUCTS (ID INTEGER NOT NULL, TITLE VARCHAR(40) NOT NULL,"
                          " PRICE NUMERIC(12,2), CONSTRAINT PK_PRODUCTS PRIMARY KEY (ID));\n"
                          "CREATE TABLE ORDERS (ID INTEGER NOT NULL, CUSTOMER_ID INTEGER NOT NULL,"
                          " PRODUCT_ID INTEGER NOT NULL, ORDER_DATE DATE NOT NULL,"
                          " AMOUNT NUMERIC(12,2) NOT NULL, NOTE VARCHAR(%1) NOT NULL);\n"
                          "CREATE INDEX IX_CUSTOMERS_NAME ON CUSTOMERS (NAME);\n"
                          "COMMIT;\n")
               .arg(noteWidth);
}

QString loadScript(qint64 rows) {
    // One customer per 20 rows, rounded down, but never none: 10 rows give 0 and so 1 customer,
    // and 1000 rows give 50.
    const qint64 customers = std::max<qint64>(1, rows / 20);
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // Steps coprime to the alphabet give no runs, so record compression keeps rows the same size.
    QString pattern;
    // The pattern has 197 characters, so the window starting at most at offset 97 and taking 100
    // characters ends at character 196 and stays inside. Because 37 and 62 are coprime, i*37 mod
    // 62 passes through all 62 characters before repeating.
    for (int i = 0; i < noteWidth + noteCycle; ++i)
        pattern += QLatin1Char(alphabet[(i * 37) % 62]);

    QString sql =
        QStringLiteral(
            "SET TERM ^;\n"
            "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %1) DO BEGIN"
            " INSERT INTO PRODUCTS VALUES (:I, 'Product ' || :I, :I * 1.25); I = I + 1;"
            " END END^\n"
            "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %2) DO BEGIN"
            " INSERT INTO CUSTOMERS VALUES (:I, 'Customer ' || :I, 'City ' || MOD(:I, 97));"
            " I = I + 1; END END^\n"
            "COMMIT^\n")
            .arg(productCount)
            .arg(customers);
    // Splits the rows into inclusive ranges. For example, 600000 rows give 1–250000, 250001–500000
    // and 500001–600000. With 0 rows no ORDERS block is written.
    for (qint64 low = 1; low <= rows; low += rowsPerBlock) {
        const qint64 high = std::min(rows, low + rowsPerBlock - 1);
        sql += QStringLiteral(
                   "EXECUTE BLOCK AS DECLARE I INTEGER = %1; DECLARE P VARCHAR(%2) = '%3'; BEGIN"
                   " WHILE (I <= %4) DO BEGIN INSERT INTO ORDERS VALUES (:I, MOD(:I, %5) + 1,"
                   " MOD(:I, %6) + 1, DATEADD(MOD(:I, 3650) DAY TO DATE '2015-01-01'),"
                   " MOD(CAST(:I AS BIGINT) * 7919, 100000) / 100.0,"
                   " SUBSTRING(:P FROM MOD(:I, %7) + 1 FOR %8)); I = I + 1; END END^\n"
                   "COMMIT^\n")
                   .arg(low)
                   .arg(pattern.size())
                   .arg(pattern)
                   .arg(high)
                   .arg(customers)
                   .arg(productCount)
                   .arg(noteCycle)
                   .arg(noteWidth);
    }
    // Keys and indexes built after the load are much faster than maintained row by row.
    sql += QStringLiteral(
        "SET TERM ;^\n"
        "ALTER TABLE ORDERS ADD CONSTRAINT PK_ORDERS PRIMARY KEY (ID);\n"
        "ALTER TABLE ORDERS ADD CONSTRAINT FK_ORDERS_CUSTOMER FOREIGN KEY (CUSTOMER_ID)"
        " REFERENCES CUSTOMERS (ID);\n"
        "ALTER TABLE ORDERS ADD CONSTRAINT FK_ORDERS_PRODUCT FOREIGN KEY (PRODUCT_ID)"
        " REFERENCES PRODUCTS (ID);\n"
        "CREATE INDEX IX_ORDERS_DATE ON ORDERS (ORDER_DATE);\n"
        "COMMIT;\n");
    return sql;
}

// isql's CONNECT mangles quoted paths, so an existing database is named on the command line.
ToolRun runScript(const QString& sql, const QString& database = QString()) {
    // The script file is removed when script goes out of scope at return, after isql has finished.
    // close() only releases the handle.
    QTemporaryFile script(QDir::tempPath() + QStringLiteral("/corrigex-create-XXXXXX.sql"));
    if (!script.open() || script.write(sql.toUtf8()) < 0 || !script.flush()) {
        ToolRun failed;
        failed.output = QStringLiteral("cannot write an SQL script: ") + script.errorString();
        return failed;
    }
    script.close();
    QStringList args = {QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("-i"),
                        script.fileName()};
    // With no database argument, the script itself must create or connect to one, as
    // schemaScript's CREATE DATABASE does.
    if (!database.isEmpty())
        args << QStringLiteral("-user") << toolUser << QStringLiteral("-password") << toolPassword
             << database;
    return runTool(QStringLiteral("isql-fb"), args);
}

ToolRun setForcedWrites(const QString& path, bool on) {
    return runTool(QStringLiteral("gfix"),
                   {QStringLiteral("-write"), on ? QStringLiteral("sync") : QStringLiteral("async"),
                    QStringLiteral("-user"), toolUser, QStringLiteral("-password"), toolPassword,
                    path});
}

void setError(QString* error, const QString& message) {
    // A null error pointer is allowed, and the message is then dropped.
    if (error)
        *error = message;
}

} // namespace

// The marker keeps the value apart from banners and headings.
std::optional<qint64> queryNumber(const QString& path, const QString& expression,
                                  const QString& from) {
    // The value is joined onto the marker in SQL, so it comes out as one token such as
    // CORRIGEX_VALUE=42.
    const QByteArray sql = QStringLiteral("SET HEADING OFF;\nSELECT 'CORRIGEX_VALUE=' || %1 FROM "
                                          "%2;\n")
                               .arg(expression, from)
                               .toUtf8();
    const ToolRun run = runTool(QStringLiteral("isql-fb"),
                                {QStringLiteral("-q"), QStringLiteral("-b"),
                                 QStringLiteral("-user"), toolUser, QStringLiteral("-password"),
                                 QStringLiteral("x"), QFileInfo(path).absoluteFilePath()},
                                QString(), sql);
    if (!run.ok())
        return std::nullopt;
    // The digits must be followed by whitespace, so a decimal such as 1.5 does not match and gives
    // nullopt. The appended newline lets a value at the very end of the output match.
    static const QRegularExpression marker(QStringLiteral("CORRIGEX_VALUE=(-?\\d+)\\s"));
    auto matches = marker.globalMatch(run.output + QLatin1Char('\n'));
    if (!matches.hasNext())
        return std::nullopt;
    const QRegularExpressionMatch match = matches.next();
    // A second match means several rows were selected, which is treated like none.
    if (matches.hasNext())
        return std::nullopt;
    bool ok = false;
    const qint64 value = match.captured(1).toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

QStringList tableNames() {
    return {QStringLiteral("CUSTOMERS"), QStringLiteral("PRODUCTS"), QStringLiteral("ORDERS")};
}

QString mainTable() {
    return QStringLiteral("ORDERS");
}

bool createDatabase(const QString& path, qint64 rows, int pageSize, QString* error) {
    // The SQL loop counter is an INTEGER, so counts above INT_MAX are refused before any file is
    // made.
    if (rows < 0 || rows > INT_MAX) {
        setError(error, QStringLiteral("row count out of range: %1").arg(rows));
        return false;
    }
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (QFileInfo::exists(absolute)) {
        setError(error, QStringLiteral("%1 already exists").arg(absolute));
        return false;
    }
    // Records the exit code and output of the first step that fails. The || chain runs no step
    // after it.
    const auto failed = [error](const ToolRun& step) {
        if (step.ok())
            return false;
        setError(error, QStringLiteral("exit %1: %2").arg(step.exitCode).arg(step.output));
        return true;
    };
    // Forced writes off for the load only, which halves its time.
    if (failed(runScript(schemaScript(absolute, pageSize))) ||
        failed(setForcedWrites(absolute, false)) || failed(runScript(loadScript(rows), absolute)) ||
        failed(setForcedWrites(absolute, true))) {
        QFile::remove(absolute); // it did not exist before, so it is a half-made one of ours
        return false;
    }
    return true;
}

qint64 estimatedBytes(qint64 rows) {
    // For example, 10000 rows give 1048576 + 2082000 = 3130576 bytes. Negative counts are treated
    // as 0.
    return emptyBytes + qint64(double(std::max<qint64>(0, rows)) * bytesPerRow);
}

qint64 rowsForBytes(qint64 bytes) {
    // The inverse of estimatedBytes, rounded down. Any size up to emptyBytes gives 0 rows.
    return std::max<qint64>(0, qint64(double(bytes - emptyBytes) / bytesPerRow));
}

std::optional<int> pageSizeOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray header = file.read(1024);
    // The first 1024 bytes must be a header page. Its ODS field must be 12 once the top bit is
    // masked off.
    if (header.size() < 1024 || header[0] != headerPageType ||
        (readU16(header.constData() + headerOdsOffset) & 0x7fff) != odsMajor)
        return std::nullopt;
    const int size = readU16(header.constData() + headerPageSizeOffset);
    // Only powers of two from 1024 to 16384 are accepted; for example, 4096 & 4095 is 0.
    if (size < 1024 || size > 16384 || (size & (size - 1)) != 0)
        return std::nullopt;
    return size;
}

QList<quint32> damageDataPages(const QString& path, int count, const QString& table, QString* error,
                               PageDamage damage) {
    // Names are upper-cased to match how unquoted table names are stored in RDB$RELATIONS.
    const QString name = table.isEmpty() ? mainTable() : table.toUpper();
    if (count <= 0 || !isPlainIdentifier(name)) {
        setError(error, QStringLiteral("nothing to damage"));
        return {};
    }
    const std::optional<int> pageSize = pageSizeOf(path);
    if (!pageSize) {
        setError(error, path + QStringLiteral(" is not a Firebird 3 database"));
        return {};
    }
    const std::optional<qint64> relation = queryNumber(
        path, QStringLiteral("RDB$RELATION_ID"),
        QStringLiteral("RDB$RELATIONS WHERE RDB$RELATION_NAME = %1").arg(sqlString(name)));
    if (!relation || *relation < firstUserRelation) {
        setError(error, QStringLiteral("no user table %1 in %2").arg(name, path));
        return {};
    }

    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) {
        setError(error, file.errorString());
        return {};
    }
    QList<quint32> pages;
    const qint64 pagesPerChunk = 256;
    // Reads 256 pages at a time. A page is taken only if its type byte marks a data page, its
    // relation field matches, and its stored page number equals its position in the file.
    for (qint64 first = 0;; first += pagesPerChunk) {
        if (!file.seek(first * *pageSize))
            break;
        const QByteArray chunk = file.read(pagesPerChunk * *pageSize);
        const qint64 whole = chunk.size() / *pageSize;
        for (qint64 i = 0; i < whole; ++i) {
            const char* page = chunk.constData() + i * *pageSize;
            if (page[0] == dataPageType && readU16(page + dataPageRelationOffset) == *relation &&
                readU32(page + pageNumberOffset) == quint32(first + i))
                pages.append(quint32(first + i));
        }
        // A short chunk means the end of the file. A partial page at the end is never examined.
        if (whole < pagesPerChunk)
            break;
    }
    if (pages.size() < count) {
        setError(error, QStringLiteral("%1 has %2 data pages, fewer than %3")
                            .arg(name)
                            .arg(pages.size())
                            .arg(count));
        return {};
    }

    QList<quint32> chosen;
    for (int k = 0; k < count; ++k) {
        // Takes the midpoints of count equal slices of the page list. For example, with 10 pages
        // and count 2, k=0 gives index 10/4 = 2 and k=1 gives 30/4 = 7. The same file therefore
        // always yields the same pages.
        const quint32 page = pages[int((qint64(2 * k + 1) * pages.size()) / (2 * count))];
        // For Zeroed, this all-zero buffer is what gets written.
        QByteArray bytes(*pageSize, '\0');
        if (damage == PageDamage::RecordsMarkedDamaged) {
            if (!file.seek(qint64(page) * *pageSize) ||
                file.read(bytes.data(), *pageSize) != *pageSize)
                return {};
            // Each slot takes 4 bytes, and its first 16 bits are the record's offset in the page.
            // Offset 0 is an empty slot. Records whose flags would lie past the page end are
            // skipped.
            for (int slot = 0; slot < readU16(bytes.constData() + dataPageCountOffset); ++slot) {
                const int record = readU16(bytes.constData() + dataPageSlotsOffset + 4 * slot);
                if (record == 0 || record + recordFlagsOffset + 2 > *pageSize)
                    continue;
                char* flags = bytes.data() + record + recordFlagsOffset;
                // Fragments and blob records are left alone. The damaged bit fits in the low byte
                // of the flags, so only that byte changes.
                if ((readU16(flags) & (recordBlob | recordFragment)) == 0)
                    flags[0] = char(static_cast<unsigned char>(flags[0]) | recordDamaged);
            }
        }
        // Pages written before a later failure stay written in the file.
        if (!file.seek(qint64(page) * *pageSize) || file.write(bytes) != bytes.size()) {
            setError(error, file.errorString());
            return {};
        }
        chosen.append(page);
    }
    if (!file.flush()) {
        setError(error, file.errorString());
        return {};
    }
    return chosen;
}

std::optional<qint64> countRows(const QString& path, const QString& table) {
    if (!isPlainIdentifier(table))
        return std::nullopt;
    // The upper-cased name is double-quoted, so it is matched exactly as stored.
    return queryNumber(path, QStringLiteral("COUNT(*)"),
                       QLatin1Char('"') + table.toUpper() + QLatin1Char('"'));
}

std::optional<qint64> totalRows(const QString& path) {
    qint64 total = 0;
    for (const QString& table : tableNames()) {
        const std::optional<qint64> rows = countRows(path, table);
        // Any failing table makes the whole total nullopt.
        if (!rows)
            return std::nullopt;
        total += *rows;
    }
    return total;
}

bool opens(const QString& path) {
    // Checks that the path is a regular file before running isql.
    return QFileInfo(path).isFile() &&
           queryNumber(path, QStringLiteral("1"), QStringLiteral("RDB$DATABASE")).has_value();
}

bool execute(const QString& path, const QString& sql, QString* error) {
    const ToolRun run = runScript(sql, QFileInfo(path).absoluteFilePath());
    if (!run.ok())
        setError(error, QStringLiteral("exit %1: %2").arg(run.exitCode).arg(run.output));
    return run.ok();
}

// LPAD left-pads the number with 'k' to keyBytes characters, so keyBytes 6 and I=42 give 'kkkk42'.
// CHARACTER SET NONE makes each character one byte. On any failure the file at that path is
// removed.
bool createDatabaseWithLongKeys(const QString& path, int pageSize, int keyBytes, int rows,
                                QString* error) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const QString sql =
        createDatabaseStatement(absolute, pageSize) +
        QStringLiteral("CREATE TABLE LONG_KEYS (ID INTEGER NOT NULL, K VARCHAR(%1) CHARACTER SET "
                       "NONE NOT NULL);\n"
                       "CREATE INDEX IX_LONG_KEYS ON LONG_KEYS (K);\n"
                       "SET TERM ^;\n"
                       "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %2) DO BEGIN"
                       " INSERT INTO LONG_KEYS VALUES (:I, LPAD(:I, %1, 'k')); I = I + 1;"
                       " END END^\n"
                       "SET TERM ;^\n"
                       "COMMIT;\n")
            .arg(keyBytes)
            .arg(rows);
    const ToolRun run = runScript(sql);
    if (!run.ok()) {
        setError(error, QStringLiteral("exit %1: %2").arg(run.exitCode).arg(run.output));
        QFile::remove(absolute);
    }
    return run.ok();
}

Attachment::Attachment(const QString& path) {
    process_.setProcessChannelMode(QProcess::MergedChannels);
    // Runs without -b, as an interactive session that reads statements from its input.
    process_.start(toolPath(QStringLiteral("isql-fb")),
                   {QStringLiteral("-q"), QStringLiteral("-user"), toolUser,
                    QStringLiteral("-password"), toolPassword, QFileInfo(path).absoluteFilePath()});
    if (!process_.waitForStarted())
        return;
    // Once isql answers a query, it is attached.
    process_.write("SELECT 'CORRIGEX_ATTACHED' FROM RDB$DATABASE;\n");
    QByteArray output;
    // Each wait allows 10 seconds for more output. No error text ends the loop early, so a session
    // that never attaches waits until output stops for that long.
    while (!output.contains("CORRIGEX_ATTACHED") && process_.waitForReadyRead(10000))
        output += process_.readAll();
    connected_ = output.contains("CORRIGEX_ATTACHED");
}

Attachment::~Attachment() {
    // Closing input ends the session. A session still running after 10 seconds is killed.
    process_.closeWriteChannel();
    if (!process_.waitForFinished(10000)) {
        process_.kill();
        process_.waitForFinished();
    }
}

RepairRun runRepairLinesDirectly(const QString& dbPath, const QString& workFolder) {
    const QString db = QFileInfo(dbPath).absoluteFilePath();
    const QString work = QFileInfo(workFolder).absoluteFilePath();
    // Temp.gdb goes beside the database, not in workFolder.
    const QString temp = QFileInfo(db).absolutePath() + QStringLiteral("/Temp.gdb");
    const QStringList login = {QStringLiteral("-user"), toolUser, QStringLiteral("-password"),
                               toolPassword};
    RepairRun result;
    QDir().mkpath(work);
    // gbak refuses to write over its -Y log.
    QFile::remove(work + QStringLiteral("/ARQUIVO.LOG"));
    QFile::remove(work + QStringLiteral("/Backup.gbk"));
    QFile::remove(temp);

    const auto line = [&](const QString& tool, const QStringList& args) {
        // Each tool runs with work as its current folder, so the relative names ARQUIVO.LOG and
        // Backup.gbk are resolved there. Each call appends exactly one exit code, giving six in
        // all.
        const ToolRun run = runTool(tool, args, work);
        result.exitCodes.append(run.exitCode);
        result.output +=
            QStringLiteral("$ %1 %2 -> %3\n%4")
                .arg(tool, args.join(QLatin1Char(' ')), QString::number(run.exitCode), run.output);
    };
    const QString gfix = QStringLiteral("gfix");
    const QString gbak = QStringLiteral("gbak");
    line(gfix, QStringList{QStringLiteral("-L")} + login + QStringList{db});
    line(gfix,
         QStringList{QStringLiteral("-commit"), QStringLiteral("all")} + login + QStringList{db});
    line(gfix,
         QStringList{QStringLiteral("-V"), QStringLiteral("-full")} + login + QStringList{db});
    line(gfix,
         QStringList{QStringLiteral("-mend"), QStringLiteral("-I")} + login + QStringList{db});
    line(gbak, QStringList{QStringLiteral("-G"), QStringLiteral("-V"), QStringLiteral("-Y"),
                           QStringLiteral("ARQUIVO.LOG"), QStringLiteral("-B")} +
                   login + QStringList{db, QStringLiteral("Backup.gbk")});
    // The restore below writes a new file at the original path. When the rename fails, movedAside
    // is false and the restore still runs.
    result.movedAside = QFile::rename(db, temp);
    line(gbak, QStringList{QStringLiteral("-R"), QStringLiteral("-V"), QStringLiteral("-P"),
                           QStringLiteral("4096")} +
                   login + QStringList{QStringLiteral("Backup.gbk"), db});

    // The counts are read from the restored file at the original path.
    result.mainRows = countRows(db, mainTable());
    result.totalRows = totalRows(db);
    return result;
}

} // namespace firebird_fixture
