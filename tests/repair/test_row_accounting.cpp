/*
 * Tests accountForRows, which looks for each of the original database's rows in a restored
 * database and in files of rows kept aside, and reports per-table counts or a failure. A real
 * original, with orders and a multi-page blob, is restored once through gbak. Each test then
 * alters copies or feeds unreadable inputs. The figures must come out the same whether a table is
 * held all at once or read in parts of 500 rows.
 */
#include "Files.h"
#include "FirebirdFixture.h"
#include "QtTestPrinting.h"
#include "RowAccounting.h"

#include <QProcess>
#include <QtTest>

namespace fb = firebird_fixture;

namespace {

// Backs up with gbak -B into b.gbk in folder, then restores with -R. Any earlier b.gbk is removed
// first. Returns false on a two-minute timeout or a nonzero exit from either run, and the restore
// is never started after a failed backup.
bool gbakRestoreOf(const QString& database, const QString& restored, const QString& folder) {
    const QString backup = folder + QStringLiteral("/b.gbk");
    QFile::remove(backup);
    for (const QStringList& arguments : {QStringList{QStringLiteral("-B"), database, backup},
                                         QStringList{QStringLiteral("-R"), backup, restored}}) {
        QProcess gbak;
        gbak.start(QStringLiteral("gbak"),
                   QStringList{QStringLiteral("-user"), fb::toolUser} + arguments);
        if (!gbak.waitForFinished(120000) || gbak.exitCode() != 0)
            return false;
    }
    return true;
}

// A script that makes a database of its own, through isql.
bool isqlScript(const QString& sql) {
    // The script is fed through standard input. Closing the write channel ends it, and -b makes
    // isql stop at the first error so the exit code reports it.
    QProcess isql;
    isql.start(QStringLiteral("isql-fb"),
               {QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("-user"), fb::toolUser});
    isql.write(sql.toUtf8());
    isql.closeWriteChannel();
    return isql.waitForFinished(60000) && isql.exitCode() == 0;
}

// Linear search by table name; returns nullptr when the accounting has no such table.
const TableRows* tableOf(const RowAccounting& accounting, const std::string& name) {
    for (const TableRows& table : accounting.tables)
        if (table.table == name)
            return &table;
    return nullptr;
}

} // namespace

// The rows of the original are looked for, exactly, in the restored database and in the files
// of rows kept aside; a large table the same way in parts, with the same figures.
class TestRowAccounting : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QString error;
        original_ = qt(folder_.filePath("original.fdb"));
        // 3000 rows are asked for, matching the 3000 ORDERS rows checked below.
        QVERIFY2(fb::createDatabase(original_, 3000, 4096, &error), qPrintable(error));
        QVERIFY2(
            fb::execute(original_,
                        "CREATE TABLE NOTES (ID INTEGER NOT NULL PRIMARY KEY, BODY BLOB SUB_TYPE "
                        "TEXT);\nCOMMIT;\nINSERT INTO NOTES VALUES (1, RPAD('', 9000, 'x'));\n"
                        "INSERT INTO NOTES VALUES (2, 'curto');\nCOMMIT;\n",
                        &error),
            qPrintable(error));
        restored_ = qt(folder_.filePath("restored.fdb"));
        QVERIFY(gbakRestoreOf(original_, restored_, qt(folder_.path())));
    }

    void theFiguresOfEachCase_data() {
        QTest::addColumn<std::size_t>("heldAtOnce");
        // 1 << 21 is 2,097,152 rows, far above any table here, while 500 forces the 3000 orders to
        // be read in parts.
        QTest::newRow("all at once") << (std::size_t(1) << 21);
        QTest::newRow("in parts") << std::size_t(500);
    }
    void theFiguresOfEachCase() {
        QFETCH(std::size_t, heldAtOnce);
        const auto account = [&](const QString& restored, std::vector<std::string> aside = {}) {
            // No progress callback is given, so only the row limit differs between rows.
            return accountForRows(std_(original_), std_(restored), aside, {}, heldAtOnce);
        };

        // A whole restore: every row found, the original's metadata in it.
        RowAccounting whole = account(restored_);
        QVERIFY(!whole.failure);
        QVERIFY(whole.everyRowAccountedFor());
        const TableRows* orders = tableOf(whole, "ORDERS");
        QVERIFY(orders);
        QCOMPARE(orders->original, quint64(3000));
        QCOMPARE(orders->restored, quint64(3000));

        // A value changed, a blob's text changed, a row gone that a file kept aside has.
        const QString altered = qt(folder_.filePath("altered.fdb"));
        QFile::remove(altered);
        QVERIFY(QFile::copy(restored_, altered));
        // Three changes: order 7's amount, note 1's blob text, and note 2 deleted. None of those
        // rows can be found exactly in the restore.
        QVERIFY(fb::execute(altered, "UPDATE ORDERS SET AMOUNT = AMOUNT + 1 WHERE ID = 7;\n"
                                     "UPDATE NOTES SET BODY = RPAD('', 9000, 'y') WHERE ID = 1;\n"
                                     "DELETE FROM NOTES WHERE ID = 2;\nCOMMIT;\n"));
        const QString aside = qt(folder_.filePath("aside.fdb"));
        QFile::remove(aside);
        // The aside table carries an extra MOTIVO_RESGATE column, yet note 2 still counts as kept
        // aside.
        QVERIFY(isqlScript(QStringLiteral("CREATE DATABASE '%1';\nCREATE TABLE NOTES (ID INTEGER, "
                                          "BODY BLOB SUB_TYPE TEXT, MOTIVO_RESGATE "
                                          "VARCHAR(100));\nCOMMIT;\nINSERT INTO NOTES VALUES (2, "
                                          "'curto', 'pai perdido');\nCOMMIT;\n")
                               .arg(aside)));
        const RowAccounting lacking = account(altered, {std_(aside)});
        QVERIFY(!lacking.failure);
        QVERIFY(!lacking.everyRowAccountedFor());
        const TableRows* notes = tableOf(lacking, "NOTES");
        QVERIFY(notes);
        // Of the 2 notes, none is in the restore and one is aside, leaving 1 not found.
        QCOMPARE(notes->original, quint64(2));
        QCOMPARE(notes->restored, quint64(0));
        QCOMPARE(notes->keptAside, quint64(1));
        QCOMPARE(notes->notFound(), quint64(1));
        QCOMPARE(tableOf(lacking, "ORDERS")->notFound(), quint64(1));
        QCOMPARE(tableOf(lacking, "CUSTOMERS")->notFound(), quint64(0));
    }

    // A record whose newest version a transaction the inventory calls dead wrote is found only
    // where that version is: the restore's older one leaves it in the original alone.
    void theNewestVersionIsWhatMustBeFound() {
        testsupport::TempFolder dir;
        const QString updated = qt(dir.filePath("updated.fdb"));
        QVERIFY(QFile::copy(original_, updated));
        // The rolled-back update without auto undo leaves the new prices as the newest record
        // versions, while the restore holds the older ones. So all 3 products are missing and each
        // counts as an older version only.
        QVERIFY(fb::execute(updated, "SET TRANSACTION NO AUTO UNDO;\n"
                                     "UPDATE PRODUCTS SET PRICE = PRICE * 2 WHERE ID <= 3;\n"
                                     "ROLLBACK;\n"));
        const RowAccounting accounting = accountForRows(std_(updated), std_(restored_), {});
        const TableRows* products = tableOf(accounting, "PRODUCTS");
        QVERIFY(products);
        QCOMPARE(products->notFound(), quint64(3));
        QCOMPARE(products->olderVersionOnly, quint64(3));
        QCOMPARE(tableOf(accounting, "ORDERS")->notFound(), quint64(0));
    }

    // What cannot be read is a failure, never a count of nothing missing.
    void aFileThatCannotBeReadIsAFailure() {
        testsupport::TempFolder dir;
        const std::string garbage = dir.filePath("garbage.fdb");
        // 8192 bytes of 'x', unreadable as a database, tried once as the original and once as the
        // restore.
        QVERIFY(testsupport::writeFile(garbage, std::string(8192, 'x')));
        for (const auto& [original, restored] :
             {std::pair{garbage, std_(restored_)}, std::pair{std_(original_), garbage}}) {
            const RowAccounting accounting = accountForRows(original, restored, {});
            QVERIFY(accounting.failure);
            QVERIFY(!accounting.everyRowAccountedFor());
            QVERIFY(accounting.tables.empty());
        }
        const RowAccounting missingAside =
            accountForRows(std_(original_), std_(restored_), {dir.filePath("none.fdb")});
        QVERIFY(missingAside.failure);
        // Stopped from its progress: a failure too.
        const RowAccounting stopped =
            accountForRows(std_(original_), std_(restored_), {},
                           [](const std::string&, std::uint64_t) { return false; });
        QCOMPARE(stopped.failure, std::optional<std::string>("a conferência foi interrompida"));
    }

private:
    // Holds the original and restored databases for every test slot.
    testsupport::TempFolder folder_;
    QString original_;
    QString restored_;
};

QTEST_GUILESS_MAIN(TestRowAccounting)
#include "test_row_accounting.moc"
