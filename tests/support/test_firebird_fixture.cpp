/*
 * Runs the Firebird fixture end to end in one Qt test. It makes a clean database with 4 KiB pages,
 * copies it twice and damages three data pages in each copy. It checks that the clean file counts
 * fully while the damaged one cannot be counted, then runs the repair directly on the damaged copy
 * and checks the rows it recovers.
 */
#include "FirebirdFixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace fx = firebird_fixture;

class TestFirebirdFixture : public QObject {
    Q_OBJECT

private slots:
    void damagedFileFailsAndRepairRecoversMostRows();
};

void TestFirebirdFixture::damagedFileFailsAndRepairRecoversMostRows() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString clean = dir.filePath(QStringLiteral("it's clean.fdb"));
    const QString damaged = dir.filePath(QStringLiteral("damaged.fdb"));
    const QString again = dir.filePath(QStringLiteral("again.fdb"));
    const qint64 rows = 5000;

    QString error;
    QVERIFY2(fx::createDatabase(clean, rows, 4096, &error), qPrintable(error));
    QCOMPARE(fx::pageSizeOf(clean).value_or(0), 4096);
    QVERIFY(QFile::copy(clean, damaged));
    QVERIFY(QFile::copy(clean, again));

    const QList<quint32> pages = fx::damageDataPages(damaged, 3, QString(), &error);
    QVERIFY2(pages.size() == 3, qPrintable(error));
    // The same call on an identical copy must pick the same pages, so the choice of pages is
    // repeatable.
    QCOMPARE(fx::damageDataPages(again, 3), pages);

    QVERIFY(fx::opens(clean));
    QCOMPARE(fx::countRows(clean, fx::mainTable()).value_or(-1), rows);
    // totalRows counts more than the main table: with 5000 rows the expected total is 5000 + 250 +
    // 100 = 5350.
    QCOMPARE(fx::totalRows(clean).value_or(-1), rows + rows / 20 + 100);
    QVERIFY(!fx::countRows(damaged, fx::mainTable()).has_value());
    QVERIFY(!fx::totalRows(damaged).has_value());
    QVERIFY(!fx::opens(dir.filePath(QStringLiteral("missing.fdb"))));

    const fx::RepairRun run =
        fx::runRepairLinesDirectly(damaged, dir.filePath(QStringLiteral("work")));
    QVERIFY2(run.mainRows.has_value(), qPrintable(run.output));
    QVERIFY(run.movedAside);
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("Temp.gdb"))));
    // Three zeroed pages must cost some rows, but more than 90% must come back: the count must lie
    // strictly between 4500 and 5000.
    QVERIFY2(*run.mainRows<rows&& * run.mainRows> rows * 9 / 10,
             qPrintable(QString::number(*run.mainRows)));
    // The other tables must come through whole: the total exceeds the main count by the same 250 +
    // 100 as in the clean file.
    QCOMPARE(run.totalRows.value_or(-1), *run.mainRows + rows / 20 + 100);
}

QTEST_GUILESS_MAIN(TestFirebirdFixture)
#include "test_firebird_fixture.moc"
