/*
 * Runs all five steps through the program's windows on real Firebird databases. It checks that the
 * result opens, keeps the expected row total and leaves a backup and a log, and that no file the
 * run wrote holds the password. A second test makes a large database so that Passo 5 takes long,
 * and checks that the window still answers Sair meanwhile. Both pass the password through the
 * environment variable the console contract names.
 */
#include "Files.h"
#include "FirebirdFixture.h"
#include "OperatorSession.h"
#include "QtTestPrinting.h"

#include <QDirIterator>
#include <QtTest>

namespace fb = firebird_fixture;
using testsupport::OperatorSession;

namespace {

// Handed to the program through the environment; every file the run writes is searched for it at
// the end.
const QByteArray password = "s3cr3t-584736";

QByteArray contentsOf(const QString& path) {
    return QByteArray::fromStdString(testsupport::readFile(path.toStdString()));
}

} // namespace

// The five steps run by an operator on the real program, with Firebird's own tools.
class TestOperatorRun : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(fb::createDatabase(pristine(), 200000, 4096, &error), qPrintable(error));
    }

    void repairsThroughTheWindows_data() {
        QTest::addColumn<int>("damagedPages");
        QTest::newRow("three zeroed data pages") << 3;
        QTest::newRow("undamaged") << 0;
    }
    // Without damage, the expected total is the pristine database's. With damage, it comes from
    // running the repair directly on a separate copy.
    void repairsThroughTheWindows() {
        QFETCH(int, damagedPages);
        testsupport::WorkingFolder folder;
        const QString work = qt(folder.path());
        const QString database = qt(folder.filePath("EMPRESA.GDB"));
        QVERIFY(QFile::copy(pristine(), database));
        std::optional<qint64> expected = fb::totalRows(database);
        if (damagedPages > 0) {
            // damageDataPages must report as many pages as asked for, and the main table must then
            // fail to count.
            QCOMPARE(fb::damageDataPages(database, damagedPages).size(), damagedPages);
            QVERIFY(!fb::countRows(database, fb::mainTable()));
            // The reference copy sits beside the working folder, not inside it, so its files stay
            // out of the scan of written files below.
            const QString reference = qt(folder.parentPath()) + QStringLiteral("/reference");
            QVERIFY(QDir().mkdir(reference));
            QVERIFY(QFile::copy(database, reference + QStringLiteral("/EMPRESA.GDB")));
            expected =
                fb::runRepairLinesDirectly(reference + QStringLiteral("/EMPRESA.GDB"), reference)
                    .totalRows;
        }
        // An empty optional means no total could be had from either source.
        QVERIFY(expected);

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(qt(console_contract::passwordVariable), QString::fromLatin1(password));
        OperatorSession operatorRun(work);
        QVERIFY(operatorRun.start(environment));
        QVERIFY(operatorRun.typePath(database));
        // Steps 1 to 4 each open a console that must show the success line. Only step 1 asks a
        // question first and reports its analysis in a box afterwards.
        for (int step = 1; step <= 4; ++step) {
            QVERIFY(operatorRun.clickStep(step));
            if (step == 1)
                QVERIFY(operatorRun.answer(QStringLiteral("ATENÇÃO")));
            QVERIFY2(operatorRun.waitForConsole(), qPrintable(QString::number(step)));
            QVERIFY(operatorRun.finishConsole());
            QVERIFY2(operatorRun.consoleText().contains(qt(console_contract::successLine)),
                     qPrintable(operatorRun.consoleText()));
            if (step == 1)
                QVERIFY(operatorRun.answer(QStringLiteral("Corrigexbase"))); // the analysis
        }
        QVERIFY(operatorRun.clickStep(5));
        // With damage, step 5 first shows a box about what the damage cost and writes a report
        // beside the database.
        if (damagedPages > 0) {
            QVERIFY(operatorRun.answer(QStringLiteral("Corrigexbase"))); // what the damage cost
            QVERIFY(QFile::exists(database + QStringLiteral(".relatorio-do-reparo.txt")));
        }
        QVERIFY(operatorRun.answer(QStringLiteral("Corrigexbase")));
        // One box only: a failed Passo 5 has more to tell.
        QTest::qWait(300);
        QCOMPARE(operatorRun.windowTitles(), QStringList{QStringLiteral("Corrigex base de dados")});
        QVERIFY(operatorRun.clickSair());
        QCOMPARE(operatorRun.waitForExit(), 0);

        QVERIFY(fb::opens(database));
        QCOMPARE(fb::totalRows(database), expected);
        QVERIFY(!folder.exists("Temp.gdb"));
        QVERIFY(QFileInfo(qt(folder.filePath("Backup.gbk"))).size() > 0);
        QVERIFY(QFileInfo(qt(folder.filePath("ARQUIVO.LOG"))).size() > 0);

        // Standard output and error, the transcript, and every working-folder file except the
        // database and the backup.
        QStringList written = operatorRun.filesOutsideTheWorkingFolder();
        for (QDirIterator it(work, QDir::Files); it.hasNext();) {
            const QString file = it.next();
            if (file != database && !file.endsWith(QLatin1String("/Backup.gbk")))
                written << file;
        }
        // The console script must be among them, so the password search covers it.
        QVERIFY(written.contains(qt(folder.filePath(console_contract::scriptName))));
        for (const QString& file : std::as_const(written))
            QVERIFY2(!contentsOf(file).contains(password), qPrintable(file));
    }

    // Passo 5 reads every row of both files; the window goes on answering meanwhile: Sair
    // clicked at once gets its question, and the repair ends as it would have.
    void theWindowAnswersWhilePasso5Counts() {
        testsupport::WorkingFolder folder;
        const QString database = qt(folder.filePath("EMPRESA.GDB"));
        QString error;
        // qint64(200) << 20 is 209,715,200 bytes, so enough rows for 200 MiB make Passo 5's count
        // slow.
        QVERIFY2(fb::createDatabase(database, fb::rowsForBytes(qint64(200) << 20), 4096, &error),
                 qPrintable(error));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(qt(console_contract::passwordVariable), QString::fromLatin1(password));
        OperatorSession operatorRun(qt(folder.path()));
        QVERIFY(operatorRun.start(environment));
        QVERIFY(operatorRun.typePath(database));
        for (int step = 1; step <= 4; ++step) {
            QVERIFY(operatorRun.clickStep(step));
            if (step == 1)
                QVERIFY(operatorRun.answer(testsupport::questionTitle));
            QVERIFY2(operatorRun.waitForConsole(), qPrintable(QString::number(step)));
            // Each console may take up to 300 s on this large database.
            QVERIFY(operatorRun.finishConsole(300000));
            if (step == 1)
                QVERIFY(operatorRun.answer(testsupport::boxTitle)); // the analysis
        }
        // Nothing shows while Passo 5 counts: the click is not tried again.
        QVERIFY(operatorRun.clickStep(5, true));
        QVERIFY(operatorRun.clickSair());
        QVERIFY2(operatorRun.waitForWindow(testsupport::questionTitle, 5000),
                 qPrintable(QStringLiteral("the question of Sair, while Passo 5 counts; shown: ") +
                            operatorRun.windowTitles().join(QStringLiteral(", "))));
        // alt+n answers no, so the program stays open and Passo 5 goes on counting.
        QVERIFY(operatorRun.answer(testsupport::questionTitle, QStringLiteral("alt+n")));
        // Processos concluídos, once the count is done: minutes in a build for the sanitizers.
        QVERIFY2(operatorRun.waitForWindow(testsupport::boxTitle, 480000), "the end of Passo 5");
        QVERIFY(operatorRun.answer(testsupport::boxTitle, QStringLiteral("Return")));
        // With the final box answered, Sair ends the program with status 0.
        QVERIFY(operatorRun.clickSair());
        QCOMPARE(operatorRun.waitForExit(), 0);
        QVERIFY(fb::opens(database));
        QVERIFY(!folder.exists("Temp.gdb"));
    }

private:
    QString pristine() const { return store_.filePath(QStringLiteral("pristine.gdb")); }

    QTemporaryDir store_;
};

QTEST_GUILESS_MAIN(TestOperatorRun)
#include "test_operator_run.moc"
