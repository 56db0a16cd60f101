/*
 * Runs command script step 3 through the real console against a database built once for the whole
 * class, checking exit status, output files and transcript. initTestCase creates the database with
 * isql-fb from a generated SQL file. runStep writes the step's lines into a folder named after the
 * current test function and runs the console there, with the password given through the
 * environment. Each test then inspects only its own folder.
 */
#include "CommandScript.h"
#include "ConsoleContract.h"
#include "ConsoleDriver.h"
#include "TestPrograms.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using testprograms::writeFile;

// A repair step as the operator runs it: the real console, Debian's gbak named gbak.exe.
class TestConsolePasso3 : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void backupSucceeds();
    void missingDatabaseFails();

private:
    testsupport::ConsoleRun runStep(const QString& database);

    QTemporaryDir dir_;
    QString database_;
};

void TestConsolePasso3::initTestCase() {
    // dir_ lives as long as the test object, so this database is shared by both tests.
    database_ = dir_.filePath(QStringLiteral("EMPRESA.GDB"));
    const QString sql = dir_.filePath(QStringLiteral("create.sql"));
    QVERIFY(writeFile(sql, "CREATE DATABASE '" + database_.toLocal8Bit() +
                               "' USER 'root' PASSWORD '584736' PAGE_SIZE 4096;\n"
                               "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY);\n"
                               "INSERT INTO T VALUES (1);\nINSERT INTO T VALUES (2);\nCOMMIT;\n"));
    QProcess isql;
    isql.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-i"), sql});
    QVERIFY(isql.waitForFinished(30000));
    QCOMPARE(isql.exitCode(), 0);
    QVERIFY(QFileInfo::exists(database_));
}

testsupport::ConsoleRun TestConsolePasso3::runStep(const QString& database) {
    // Each test gets its own working folder; for example, backupSucceeds runs in
    // dir_/backupSucceeds, which is where it then looks for Backup.gbk and ARQUIVO.LOG.
    const QString folder = dir_.filePath(QString::fromLatin1(QTest::currentTestFunction()));
    QDir().mkpath(folder);
    const QString script = folder + u'/' + QString::fromStdString(console_contract::scriptName);
    QByteArray lines;
    for (const std::string& line : commandScriptLines(3, "root", database.toStdString()))
        lines += QByteArray::fromStdString(line);
    writeFile(script, lines);
    // commandScriptLines gets only the user and the database; the password reaches the script
    // through the environment variable the contract names.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromStdString(console_contract::passwordVariable),
                       QStringLiteral("584736"));
    return testsupport::runConsole(script, folder, environment);
}

void TestConsolePasso3::backupSucceeds() {
    const testsupport::ConsoleRun run = runStep(database_);
    QCOMPARE(run.exitStatus, 0);
    const QString folder = dir_.filePath(QStringLiteral("backupSucceeds"));
    QVERIFY(QFileInfo(folder + QStringLiteral("/Backup.gbk")).size() > 0);
    QVERIFY(QFileInfo(folder + QStringLiteral("/ARQUIVO.LOG")).size() > 0);
    QVERIFY2(run.transcript.contains(QString::fromStdString(console_contract::successLine)),
             qPrintable(run.transcript));
}

void TestConsolePasso3::missingDatabaseFails() {
    // A path inside dir_ that was never created, so the step must end with status 1 and show step
    // 3's failure line.
    const testsupport::ConsoleRun run = runStep(dir_.filePath(QStringLiteral("NENHUM.GDB")));
    QCOMPARE(run.exitStatus, 1);
    QVERIFY2(run.transcript.contains(QString::fromStdString(console_contract::failureLine(3))),
             qPrintable(run.transcript));
}

QTEST_GUILESS_MAIN(TestConsolePasso3)
#include "test_console_passo3.moc"
