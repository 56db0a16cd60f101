#include "ConsoleContract.h"
#include "FirebirdFixture.h"
#include "Messages.h"
#include "QtTestPrinting.h"
#include "RepairRig.h"

#include <QtTest>

#include <set>

namespace fb = firebird_fixture;

// The five steps with Firebird's own gfix and gbak on a database with zeroed data pages.
class TestRealRepair : public QObject {
    Q_OBJECT
private slots:
    void repairsADamagedDatabase() {
        RepairRig rig;
        const QString database = qt(rig.folder.filePath("EMPRESA.GDB"));
        QVERIFY(fb::createDatabase(database, 20000));
        QCOMPARE(fb::damageDataPages(database, 3).size(), 3);
        QVERIFY(!fb::countRows(database, fb::mainTable()));

        // What the same tool lines recover when run directly on a copy.
        QTemporaryDir reference;
        QVERIFY(QFile::copy(database, reference.filePath("EMPRESA.GDB")));
        const fb::RepairRun direct =
            fb::runRepairLinesDirectly(reference.filePath("EMPRESA.GDB"), reference.path());
        QVERIFY(direct.totalRows);

        rig.window.path = std_(database);
        rig.window.setEnabledSteps("1");
        rig.window.answers = {true};
        for (int step = 1; step <= 4; ++step) {
            rig.runStepToEnd(step);
            QCOMPARE(rig.repair.state().lastConsole->exitStatus().value_or(-1), 0);
        }
        rig.repair.runStep(5);

        // gfix's English summary, told in Portuguese once Passo 1's console ended, and at the
        // end what the damage cost, kept beside the database too.
        QCOMPARE(rig.window.told.size(), std::size_t(3));
        QCOMPARE(rig.window.told.front(), messages::analysisFoundDamage("3 páginas de dados"));
        QCOMPARE(rig.window.told.back(), messages::stepsDone);
        const QString report = QString::fromStdString(rig.window.told.at(1));
        QVERIFY2(report.contains("encontrou: 3 páginas de dados") &&
                     report.contains("Nenhuma das linhas") &&
                     report.contains("EMPRESA.GDB.relatorio-do-reparo.txt"),
                 qPrintable(report));
        QVERIFY(rig.folder.read("EMPRESA.GDB.relatorio-do-reparo.txt").find("\r\n  ORDERS: ") !=
                std::string::npos);
        QVERIFY(fb::opens(database));
        QCOMPARE(fb::totalRows(database), direct.totalRows);
        QVERIFY(!rig.folder.exists("Temp.gdb"));
        QVERIFY(rig.folder.exists("Backup.gbk"));
        QVERIFY(rig.folder.exists("ARQUIVO.LOG"));
    }

    // A lost page of customers: the restore stops at the orders whose customer is gone. The
    // salvage restores every other row with the constraints in force, keeps those orders
    // aside, and Passo 5 keeps the restore and says where they are.
    void ordersOfALostCustomerAreKeptAside() {
        RepairRig rig;
        rig.useHelperPrograms();
        const QString database = qt(rig.folder.filePath("EMPRESA.GDB"));
        QVERIFY(fb::createDatabase(database, 20000));
        QCOMPARE(fb::damageDataPages(database, 1, QStringLiteral("CUSTOMERS")).size(), 1);
        const QString restoreRun = consolesOfPassos1To4(rig, database);
        QVERIFY2(restoreRun.contains("FOREIGN KEY") && restoreRun.contains("Restaurando de novo"),
                 qPrintable(restoreRun));
        const std::optional<qint64> ordersBefore =
            fb::countRows(qt(rig.folder.filePath("Temp.gdb")), QStringLiteral("ORDERS"));
        rig.repair.runStep(5);

        QCOMPARE(rig.window.told.back(), messages::stepsDone);
        const std::string report = rig.window.told.at(rig.window.told.size() - 2);
        QVERIFY2(report.find("linhas não entraram nas tabelas") != std::string::npos,
                 report.c_str());
        QVERIFY(!rig.folder.exists("Temp.gdb"));
        QVERIFY(rig.folder.exists("EMPRESA.linhas-separadas.fdb"));
        const std::optional<qint64> orders = fb::countRows(database, QStringLiteral("ORDERS"));
        const std::optional<qint64> aside = fb::countRows(
            qt(rig.folder.filePath("EMPRESA.linhas-separadas.fdb")), QStringLiteral("ORDERS"));
        QVERIFY(orders && aside && *aside > 0);
        if (ordersBefore)
            QCOMPARE(*orders + *aside, *ordersBefore);
        QVERIFY(report.find("ORDERS: ") != std::string::npos);
    }

    // gbak leaves out the records marked damaged and ends with 0; Passo 3 counts its backup
    // against the pages and takes the salvage's, which has them.
    void rowsGbakLeavesOutComeBackFromThePages() {
        RepairRig rig;
        rig.useHelperPrograms();
        const QString database = qt(rig.folder.filePath("EMPRESA.GDB"));
        QVERIFY(fb::createDatabase(database, 20000));
        const std::optional<qint64> rows = fb::totalRows(database);
        QVERIFY(rows);
        QCOMPARE(fb::damageDataPages(database, 2, QString(), nullptr,
                                     fb::PageDamage::RecordsMarkedDamaged)
                     .size(),
                 2);
        QVERIFY(fb::totalRows(database) < rows);
        const QString run = consolesOfPassos1To4(rig, database);
        QVERIFY2(run.contains("deixou de fora linhas"), qPrintable(run));
        rig.repair.runStep(5);
        QCOMPARE(rig.window.told.back(), messages::stepsDone);
        QCOMPARE(fb::totalRows(database), rows);
    }

    // A blob page lost: gbak writes the blob as empty and ends with 0. The row comes back
    // whole, with what is left of its text, and the report names the blob; the original goes
    // only once every row is found as its pages hold it.
    void aBlobWithALostPageIsNotEmptiedSilently() {
        RepairRig rig;
        rig.useHelperPrograms();
        const QString database = qt(rig.folder.filePath("EMPRESA.GDB"));
        QVERIFY(fb::createDatabase(database, 2000));
        const auto blobPages = [&database] {
            const std::string bytes = testsupport::readFile(std_(database));
            std::set<std::size_t> pages;
            for (std::size_t at = 0; at + 4096 <= bytes.size(); at += 4096)
                if (bytes[at] == 8)
                    pages.insert(at);
            return pages;
        };
        const std::set<std::size_t> before = blobPages();
        QString error;
        QVERIFY2(
            fb::execute(database,
                        "CREATE TABLE NOTES (ID INTEGER NOT NULL PRIMARY KEY, BODY BLOB SUB_TYPE "
                        "TEXT);\nCOMMIT;\nINSERT INTO NOTES VALUES (1, RPAD('', 9032, "
                        "'abcdefghij'));\nCOMMIT;\n",
                        &error),
            qPrintable(error));
        // The middle one of the blob's three pages.
        std::vector<std::size_t> pages;
        for (const std::size_t page : blobPages())
            if (!before.count(page))
                pages.push_back(page);
        QCOMPARE(pages.size(), std::size_t(3));
        std::string bytes = testsupport::readFile(std_(database));
        bytes.replace(pages[1], 4096, std::string(4096, '\0'));
        QVERIFY(testsupport::writeFile(std_(database), bytes));

        consolesOfPassos1To4(rig, database);
        rig.window.answers = {false};
        rig.repair.runStep(5);

        QCOMPARE(rig.window.told.back(), messages::stepsDone);
        const std::string report = rig.window.told.at(rig.window.told.size() - 2);
        QVERIFY2(report.find("1 texto ou imagem (blob) da original tinha partes perdidas") !=
                     std::string::npos,
                 report.c_str());
        QVERIFY2(report.find("NOTES: 1, ") != std::string::npos, report.c_str());
        // Wherever the row is, its text holds what the two other pages kept, the lost page's
        // share as zero bytes.
        std::optional<qint64> length;
        for (const std::string& place :
             {std_(database), rig.folder.filePath("EMPRESA.linhas-separadas.fdb"),
              rig.folder.filePath("Backup.linhas-separadas.fdb")})
            if (!length && testsupport::exists(place))
                length = fb::queryNumber(qt(place),
                                         QStringLiteral("CHAR_LENGTH(REPLACE(BODY, ASCII_CHAR(0), "
                                                        "''))"),
                                         QStringLiteral("NOTES"));
        QVERIFY2(length && *length > 0 && *length < 9032, report.c_str());
    }

    // gbak crashes after writing part of Backup.gbk: that part is Passo 3's own and goes, and
    // the salvage makes the backup, every row in it.
    void aBackupCrashedHalfwayGoesToTheSecondChance() {
        RepairRig rig;
        rig.useHelperPrograms();
        const QString database = qt(rig.folder.filePath("EMPRESA.GDB"));
        QVERIFY(fb::createDatabase(database, 20000));
        const std::optional<qint64> rows = fb::totalRows(database);
        QVERIFY(rows);
        const std::string crashed = rig.folder.filePath("gbak.crashed");
        rig.folder.writeProgram("gbak.exe", "if [ ! -e '" + crashed +
                                                "' ]; then\n"
                                                "  : > '" +
                                                crashed +
                                                "'\n"
                                                "  head -c 100000 /dev/urandom > Backup.gbk\n"
                                                "  kill -SEGV $$\n"
                                                "fi\n"
                                                "exec gbak \"$@\"");
        // The salvage takes isql from gbak's folder.
        rig.folder.writeProgram("isql-fb", "exec /usr/bin/isql-fb \"$@\"");
        QTemporaryDir store;
        const QString transcript = store.filePath(QStringLiteral("transcript.txt"));
        qputenv("CORRIGEX_CONSOLE_TRANSCRIPT", transcript.toLocal8Bit());
        rig.window.path = std_(database);
        rig.window.setEnabledSteps("3");
        rig.runStepToEnd(3);
        qunsetenv("CORRIGEX_CONSOLE_TRANSCRIPT");

        const QString shown = QString::fromStdString(testsupport::readFile(std_(transcript)));
        QVERIFY(testsupport::exists(crashed));
        QVERIFY2(shown.contains("O gbak parou antes do fim do backup") &&
                     !shown.contains("Recusado") &&
                     shown.contains(QString::fromStdString(console_contract::successLine)),
                 qPrintable(shown));
        QCOMPARE(rig.repair.state().backupConsole->exitStatus().value_or(-1), 0);
        rig.runStepToEnd(4);
        QCOMPARE(rig.repair.state().restoreConsole->exitStatus().value_or(-1), 0);
        rig.repair.runStep(5);
        QCOMPARE(rig.window.told.back(), messages::stepsDone);
        QCOMPARE(fb::totalRows(database), rows);
        QVERIFY(!rig.folder.exists("Temp.gdb"));
    }

private:
    // Passo 1 to 4 on the database, each console to its end; what the consoles showed.
    static QString consolesOfPassos1To4(RepairRig& rig, const QString& database) {
        QTemporaryDir store;
        const QString transcript = store.filePath(QStringLiteral("transcript.txt"));
        qputenv("CORRIGEX_CONSOLE_TRANSCRIPT", transcript.toLocal8Bit());
        rig.window.path = std_(database);
        rig.window.setEnabledSteps("1");
        rig.window.answers = {true};
        for (int step = 1; step <= 4; ++step)
            rig.runStepToEnd(step);
        qunsetenv("CORRIGEX_CONSOLE_TRANSCRIPT");
        return QString::fromStdString(testsupport::readFile(std_(transcript)));
    }
};

QTEST_GUILESS_MAIN(TestRealRepair)
#include "test_real_repair.moc"
