#include "ConsoleDriver.h"
#include "TestPrograms.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using testprograms::crlf;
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

namespace {

const QByteArray passo3 =
    "@Echo off\n"
    "Echo Aguarde... Executanto \"PASSO 3\"\n"
    "gbak.exe -G -V -Y ARQUIVO.LOG -B -user root -password %ToolPassword% \"{db}\" Backup.gbk\n"
    "if errorlevel 1 goto falha\n"
    "Echo.\n"
    "Echo Concluido com sucesso.\n"
    "Echo.\n"
    "Echo Execute \"PASSO 4\"\n"
    "pause\n"
    "exit /b 0\n"
    ":falha\n"
    "Echo.\n"
    "Echo Ocorreu um erro no \"PASSO 3\". Verifique as mensagens acima.\n"
    "Echo.\n"
    "pause\n"
    "exit /b 1\n";

} // namespace

void TestConsolePasso3::initTestCase() {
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
    const QString folder = dir_.filePath(QString::fromLatin1(QTest::currentTestFunction()));
    QDir().mkpath(folder);
    const QString script = folder + QStringLiteral("/comand.bat");
    writeFile(script, crlf(QByteArray(passo3).replace("{db}", database.toLocal8Bit())));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ToolPassword"), QStringLiteral("584736"));
    return testsupport::runConsole(script, folder, environment);
}

void TestConsolePasso3::backupSucceeds() {
    const testsupport::ConsoleRun run = runStep(database_);
    QCOMPARE(run.exitStatus, 0);
    const QString folder = dir_.filePath(QStringLiteral("backupSucceeds"));
    QVERIFY(QFileInfo(folder + QStringLiteral("/Backup.gbk")).size() > 0);
    QVERIFY(QFileInfo(folder + QStringLiteral("/ARQUIVO.LOG")).size() > 0);
    QVERIFY2(run.transcript.contains(QLatin1String("Concluido com sucesso.")),
             qPrintable(run.transcript));
}

void TestConsolePasso3::missingDatabaseFails() {
    const testsupport::ConsoleRun run = runStep(dir_.filePath(QStringLiteral("NENHUM.GDB")));
    QCOMPARE(run.exitStatus, 1);
    QVERIFY2(run.transcript.contains(
                 QLatin1String("Ocorreu um erro no \"PASSO 3\". Verifique as mensagens acima.")),
             qPrintable(run.transcript));
}

QTEST_GUILESS_MAIN(TestConsolePasso3)
#include "test_console_passo3.moc"
