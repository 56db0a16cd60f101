#include "ConsoleContract.h"
#include "ConsoleDriver.h"
#include "DatabaseFileReader.h"
#include "Digest.h"
#include "FirebirdFixture.h"
#include "FolderLock.h"
#include "HeldFile.h"
#include "Messages.h"
#include "OtherFirebird.h"
#include "PowerCutDisk.h"
#include "QtTestPrinting.h"
#include "RepairRig.h"
#include "SmallFileSystem.h"

#include <QtTest>

#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace fb = firebird_fixture;
namespace fs = std::filesystem;
using Texts = std::vector<std::string>;
using testsupport::digest;

namespace {

const std::string original = testsupport::standInOriginalDatabase;

} // namespace

// What a power cut, an application, a crashing tool or a lying restore could take from the
// operator: the original database, or rows already committed.
class TestOriginalSurvives : public QObject {
    Q_OBJECT

    // A copy of the pristine database at `database`, the path typed, Passo 1 and 2 done.
    bool prepared(RepairRig& rig, const std::string& database) const {
        rig.window.path = database;
        rig.window.setEnabledSteps("3");
        return QFile::copy(pristine(), qt(database));
    }

    // The stand-in tools, Passo 3 and a complete Passo 4 done on a file holding `original`.
    static std::string restored(RepairRig& rig) {
        rig.useStandInTools();
        rig.folder.write("restore.mode", "complete");
        rig.folder.write("EMPRESA.GDB", original);
        rig.window.path = rig.folder.filePath("EMPRESA.GDB");
        rig.window.setEnabledSteps("3");
        rig.runStepToEnd(3);
        rig.runStepToEnd(4);
        return rig.window.path;
    }

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(fb::createDatabase(pristine(), 20000, 4096, &error), qPrintable(error));
        pristineRows_ = fb::totalRows(pristine());
        QVERIFY(pristineRows_);
    }

    // gbak writes the restored file through the page cache and never flushes it: were the
    // original removed before that file is on the disk, a power cut would leave neither.
    void theRestoredDatabaseSurvivesAPowerCutAfterPasso5() {
        testsupport::PowerCutDisk disk(256 << 20);
        if (!disk.isMounted())
            QSKIP("no ext4 image can be loop-mounted here (not root?)");
        RepairRig rig;
        const std::string database = disk.folder().filePath("EMPRESA.GDB");
        QVERIFY(prepared(rig, database));
        ::sync(); // the operator's database, long on the disk
        rig.runStepToEnd(3);
        rig.runStepToEnd(4);
        rig.repair.runStep(5);
        QCOMPARE(rig.window.told, Texts{messages::stepsDone});
        // The journal commits the removal of Temp.gdb within a second.
        QTest::qWait(3000);

        const testsupport::Folder& afterCut = disk.powerCut();
        QVERIFY(afterCut.isValid());
        QVERIFY(!afterCut.exists("Temp.gdb"));
        QCOMPARE(fb::totalRows(qt(afterCut.filePath("EMPRESA.GDB"))), pristineRows_);
    }

    // gbak is done when its success mark appears, however long its console then waits.
    // gbak is done when its script marks the tools' end, before the backup's check of the pages,
    // however long the check and then its console take.
    void rowsCommittedWhileTheBackupConsoleWaitsAreKept_data() {
        QTest::addColumn<bool>("windowSawTheMark");
        QTest::addColumn<bool>("whileChecking");
        QTest::newRow("the window saw the mark") << true << false;
        QTest::newRow("only the console's end was seen") << false << false;
        QTest::newRow("while the backup is checked, the mark seen") << true << true;
        QTest::newRow("while the backup is checked, only the end seen") << false << true;
    }
    void rowsCommittedWhileTheBackupConsoleWaitsAreKept() {
        QFETCH(bool, windowSawTheMark);
        QFETCH(bool, whileChecking);
        RepairRig rig;
        const std::string database = rig.folder.filePath("EMPRESA.GDB");
        QVERIFY(prepared(rig, database));
        // A check of the pages that takes its time and finds the backup whole.
        const std::string check = rig.folder.filePath("checks-slowly");
        QVERIFY(testsupport::writeProgram(check, "sleep 4; exit 0"));
        if (whileChecking)
            rig.consoles.helpers = {std::string(), helperCommand(check, "")};
        rig.repair.runStep(3);
        QTRY_VERIFY_WITH_TIMEOUT(rig.folder.exists(whileChecking ? "comand.fim" : "comand.ok"),
                                 60000);
        if (windowSawTheMark)
            rig.repair.consoleChanged();
        QVERIFY(fb::execute(qt(database), "INSERT INTO PRODUCTS VALUES (1000, 'Novo', 1);\n"
                                          "INSERT INTO PRODUCTS VALUES (1001, 'Outro', 2);\n"
                                          "COMMIT;\n"));
        if (whileChecking)
            QVERIFY(!rig.folder.exists("comand.ok"));
        QCOMPARE(rig.finishConsole().value_or(-1), 0);
        const std::string before = digest(database);

        rig.repair.runStep(4);

        QCOMPARE(rig.window.told, Texts{messages::databaseOrBackupChangedAfterBackup});
        QCOMPARE(digest(database), before);
        QCOMPARE(fb::countRows(qt(database), "PRODUCTS"), std::optional<qint64>(102));
        QVERIFY(!rig.folder.exists("Temp.gdb"));
        QCOMPARE(rig.window.enabledSteps(), std::string("34"));
    }

    // Rows committed into the restored database while Passo 4's console waits are in that file
    // alone: Passo 5 says so, removes nothing, and keeps the original beside it.
    void rowsCommittedIntoTheRestoredDatabaseAreTold() {
        RepairRig rig;
        const std::string database = rig.folder.filePath("EMPRESA.GDB");
        QVERIFY(prepared(rig, database));
        rig.runStepToEnd(3);
        const std::string backedUp = digest(database);
        rig.repair.runStep(4);
        QTRY_VERIFY_WITH_TIMEOUT(rig.folder.exists("comand.ok"), 60000);
        QVERIFY(fb::execute(qt(database), "INSERT INTO PRODUCTS VALUES (1000, 'Novo', 1);\n"
                                          "COMMIT;\n"));
        QCOMPARE(rig.finishConsole().value_or(-1), 0);

        rig.repair.runStep(5);

        QVERIFY(rig.window.asked.empty());
        QCOMPARE(rig.window.told.size(), std::size_t(4)); // the report third
        QCOMPARE(Texts(rig.window.told.begin(), rig.window.told.begin() + 2),
                 Texts({messages::restoredChangedByAnotherProgram(database),
                        messages::originalKeptAt(database + ".original")}));
        QVERIFY(rig.window.told.at(2).find("Nenhuma das linhas") == std::string::npos);
        QCOMPARE(rig.window.told.back(), messages::stepsDone);
        QCOMPARE(fb::countRows(qt(database), "PRODUCTS"), std::optional<qint64>(101));
        QCOMPARE(digest(database + ".original"), backedUp);
        QVERIFY(!rig.folder.exists("Temp.gdb"));
    }

    // Passo 4 holds the database this way from its check until it has moved it.
    void anEngineCannotAttachAHeldDatabase() {
        testsupport::TempFolder dir;
        const QString database = qt(dir.filePath("EMPRESA.GDB"));
        QVERIFY(QFile::copy(pristine(), database));
        platform::SystemError error;
        auto held =
            platform::HeldFile::hold(std_(database), platform::HeldFile::Use::MoveOrRemove, &error);
        QVERIFY(held);
        {
            fb::Attachment application(database);
            QVERIFY(!application.isConnected());
        }
        held.reset();
        fb::Attachment application(database);
        QVERIFY(application.isConnected());
    }

    // The other versions' engines: 2.5 tests no lock of the database file, only its lock
    // manager's file, which the hold takes too; 4.0 and 5.0 lock the file as 3.0 does.
    void anEngineOfAnyVersionCannotAttachAHeldDatabase_data() {
        QTest::addColumn<QString>("version");
        for (const char* version : {"2.5", "4.0", "5.0"})
            QTest::newRow(version) << QString::fromLatin1(version);
    }
    void anEngineOfAnyVersionCannotAttachAHeldDatabase() {
        QFETCH(QString, version);
        QString why;
        const std::optional<OtherFirebird> firebird = OtherFirebird::unpacked(version, &why);
        if (!firebird)
            QSKIP(qPrintable(why));
        const FirebirdLockFolder locks;
        testsupport::TempFolder dir;
        const QString database = qt(dir.filePath("EMPRESA.GDB"));
        QVERIFY2(firebird->createDatabase(database, 100, &why), qPrintable(why));
        for (const auto use : {platform::HeldFile::Use::Read, platform::HeldFile::Use::Finish}) {
            platform::SystemError error;
            auto held = platform::HeldFile::hold(std_(database), use, &error);
            QVERIFY(held);
            QVERIFY(!firebird->attach(database)->isConnected());
            held.reset();
            QVERIFY(firebird->attach(database)->isConnected());
        }
    }

    void passo5NeverRemovesAnOriginalInUse() {
        RepairRig rig;
        const std::string database = restored(rig);
        const std::string temp = rig.folder.filePath("Temp.gdb");
        {
            // The lock an engine takes on a database it attached.
            platform::FolderLock::Outcome outcome;
            const auto application =
                platform::FolderLock::take(rig.folder.path(), "Temp.gdb", &outcome);
            QVERIFY(outcome == platform::FolderLock::Outcome::Taken);
            rig.repair.runStep(5);
            QCOMPARE(rig.window.told, Texts{messages::originalAsideInUse(temp)});
            QCOMPARE(rig.folder.read("Temp.gdb"), original);
            QCOMPARE(rig.window.enabledSteps(), std::string("5"));
        }
        rig.window.told.clear();
        rig.repair.runStep(5);
        QCOMPARE(rig.window.told, Texts{messages::stepsDone});
        QVERIFY(!rig.folder.exists("Temp.gdb"));
        QCOMPARE(rig.folder.read("EMPRESA.GDB"), testsupport::standInRestoredDatabase);
    }

    // Only the file the restore made counts, as the restore left it. A link put in its place
    // (which, followed by Passo 5 as root, would give its target the original's owner and mode)
    // goes aside and the original comes back; what was written over the restored file is told,
    // and both files stay.
    void passo5KeepsOnlyTheFileTheRestoreMade_data() {
        QTest::addColumn<bool>("link");
        QTest::newRow("a copy put at the path") << false;
        QTest::newRow("a link to a root-only file put at the path") << true;
    }
    void passo5KeepsOnlyTheFileTheRestoreMade() {
        QFETCH(bool, link);
        RepairRig rig;
        const std::string database = restored(rig);
        QVERIFY(::chmod(rig.folder.filePath("Temp.gdb").c_str(), 0666) == 0);
        rig.folder.write("root-only", "only root may read this");
        const std::string rootOnly = rig.folder.filePath("root-only");
        QVERIFY(::chmod(rootOnly.c_str(), 0600) == 0);
        if (link) {
            fs::remove(database);
            fs::create_symlink(rootOnly, database);
        } else {
            // Over the restored file, as cp does: the same file, other bytes.
            rig.folder.write("EMPRESA.GDB", testsupport::standInRestoredDatabase);
        }

        rig.repair.runStep(5);

        const std::string aside = database + ".restauracao-falhou";
        if (link) {
            QCOMPARE(rig.window.told,
                     Texts({messages::restoredReplacedByAnotherProgram(database),
                            messages::lastOperationFailed,
                            messages::originalPutBack(database, aside), messages::stepsDone}));
            QCOMPARE(rig.folder.read("EMPRESA.GDB"), original);
            QVERIFY(fs::is_symlink(aside));
        } else {
            QCOMPARE(rig.window.told.size(), std::size_t(4)); // the report third
            QCOMPARE(Texts(rig.window.told.begin(), rig.window.told.begin() + 2),
                     Texts({messages::restoredChangedByAnotherProgram(database),
                            messages::originalKeptAt(database + ".original")}));
            QCOMPARE(rig.window.told.back(), messages::stepsDone);
            QCOMPARE(rig.folder.read("EMPRESA.GDB"), testsupport::standInRestoredDatabase);
            QCOMPARE(rig.folder.read("EMPRESA.GDB.original"), original);
            QVERIFY(!fs::exists(aside));
        }
        struct stat st {};
        QVERIFY(::stat(rootOnly.c_str(), &st) == 0);
        QCOMPARE(st.st_mode & 07777, 0600u);
        QCOMPARE(st.st_uid, ::geteuid());
    }

    // Our console closed at the pause of a failed backup ended with the status of the log's
    // "type", 0: only the success mark says a backup was made.
    void aConsoleClosedAtAFailedBackupsPauseMadeNoBackup() {
        RepairRig rig;
        rig.useStandInTools();
        rig.folder.write("backup.exit", "2");
        rig.folder.write("EMPRESA.GDB", original);
        rig.window.path = rig.folder.filePath("EMPRESA.GDB");
        rig.window.setEnabledSteps("3");
        const QString transcript = qt(rig.folder.parentPath()) + "/transcript.txt";
        qputenv("CORRIGEX_CONSOLE_TRANSCRIPT", transcript.toLocal8Bit());
        rig.repair.runStep(3);
        qunsetenv("CORRIGEX_CONSOLE_TRANSCRIPT");
        const auto console = rig.repair.state().lastConsole;
        QTRY_VERIFY_WITH_TIMEOUT(
            testsupport::readFile(std_(transcript)).find(console_contract::pausePrompt) !=
                std::string::npos,
            30000);
        QVERIFY(testsupport::closeWindow(testsupport::findWindow(console->processId())));
        QTRY_VERIFY_WITH_TIMEOUT(!console->isRunning(), 20000);
        rig.repair.consoleChanged();

        rig.repair.runStep(4);
        QCOMPARE(rig.window.told, Texts{messages::backupNotCompleted});
        QCOMPARE(rig.folder.read("EMPRESA.GDB"), original);
        QVERIFY(!rig.folder.exists("Temp.gdb"));
    }

    // Passo 1 and 2 write into the database itself; without a backup, the bytes named come back.
    void theBytesNamedComeBackWhenARepairWithoutBackupFails() {
        RepairRig rig;
        rig.folder.writeProgram("gbak.exe", testsupport::standInGbak);
        rig.folder.write("restore.mode", "partial");
        const std::string database = rig.folder.filePath("EMPRESA.GDB");
        QVERIFY(QFile::copy(pristine(), qt(database)));
        const std::string named = digest(database);
        rig.window.path = database;
        rig.window.setEnabledSteps("1");
        rig.window.answers = {false, false, true};
        for (int step = 1; step <= 4; ++step)
            rig.runStepToEnd(step);
        rig.repair.runStep(5);

        const std::string copy = database + ".antes-do-reparo";
        QCOMPARE(rig.window.told,
                 Texts({messages::copyKeptAt(copy), messages::analysisFoundNoDamage(0),
                        messages::lastOperationFailed, messages::originalBytesBack(database, copy),
                        messages::mendedKeptAt(database + ".corrigida"),
                        messages::failedRestoreKeptAt(database + ".restauracao-falhou"),
                        messages::stepsDone}));
        QCOMPARE(digest(database), named);
        // Put back by a rename: the copy itself is the database again.
        QVERIFY(!testsupport::exists(copy));
        QVERIFY2(digest(database + ".corrigida") != named, "the tools wrote nothing to compare");
        QVERIFY(!rig.folder.exists("Temp.gdb"));
    }

    // The restore fills the disk the database is on: the exact copy goes back by a rename,
    // which needs no room, and the messages say which file is where.
    void aFailedRepairWithoutRoomPutsTheExactCopyBack() {
        testsupport::SmallFileSystem disk(4 << 20);
        if (!disk.isMounted())
            QSKIP("no file system of our own can be mounted here (not root?)");
        RepairRig rig;
        rig.folder.writeProgram("gfix.exe", "for last; do :; done\nprintf mended >> \"$last\"");
        rig.folder.writeProgram("gbak.exe", "for target; do :; done\n"
                                            "case \" $* \" in\n"
                                            "*\" -B \"*) echo backup > Backup.gbk; exit 0 ;;\n"
                                            "esac\n"
                                            "cat /dev/zero > \"$target\" 2>/dev/null\n"
                                            "exit 2");
        const std::string database = disk.folder().filePath("EMPRESA.GDB");
        QVERIFY(disk.folder().write("EMPRESA.GDB", std::string(1 << 20, 'o')));
        const std::string named = digest(database);
        rig.window.path = database;
        rig.window.setEnabledSteps("1");
        rig.window.answers = {false, false, true};
        for (int step = 1; step <= 4; ++step)
            rig.runStepToEnd(step);
        QVERIFY(rig.repair.state().restoreConsole->exitStatus().value_or(0) != 0);
        QCOMPARE(platform::freeSpaceIn(disk.folder().path()).value_or(1), std::uint64_t(0));
        rig.window.told.clear();
        rig.repair.runStep(5);

        const std::string copy = database + ".antes-do-reparo";
        QCOMPARE(rig.window.told,
                 Texts({messages::lastOperationFailed, messages::originalBytesBack(database, copy),
                        messages::mendedKeptAt(database + ".corrigida"),
                        messages::failedRestoreKeptAt(database + ".restauracao-falhou"),
                        messages::stepsDone}));
        QCOMPARE(digest(database), named);
        QVERIFY(!testsupport::exists(copy));
        const std::string mended = disk.folder().read("EMPRESA.GDB.corrigida");
        QVERIFY(mended.size() > (1 << 20) && mended.substr(1 << 20, 6) == "mended");
        QVERIFY(disk.folder().exists("EMPRESA.GDB.restauracao-falhou"));
        QVERIFY(!disk.folder().exists("Temp.gdb"));
    }

    void noRoomForTheCopyStopsPasso1() {
        const qint64 size = QFileInfo(pristine()).size();
        testsupport::SmallFileSystem disk(size + size / 2);
        if (!disk.isMounted())
            QSKIP("no file system of our own can be mounted here (not root?)");
        RepairRig rig;
        rig.useStandInTools();
        const std::string database = disk.folder().filePath("EMPRESA.GDB");
        QVERIFY(QFile::copy(pristine(), qt(database)));
        rig.window.path = database;
        rig.window.setEnabledSteps("1");
        rig.window.answers = {false, false, true};
        rig.repair.runStep(1);

        QCOMPARE(rig.window.told.size(), size_t(1));
        const std::string needed = std::to_string((size + (1 << 20) + (1 << 20) - 1) >> 20);
        QVERIFY2(rig.window.told[0].rfind("Não há espaço para guardar uma cópia da base de dados "
                                          "antes do reparo: são necessários " +
                                              needed + " MB livres",
                                          0) == 0,
                 rig.window.told[0].c_str());
        QVERIFY(!rig.repair.state().lastConsole);
        QCOMPARE(rig.window.enabledSteps(), std::string("1"));
        QVERIFY(!disk.folder().exists("EMPRESA.GDB.antes-do-reparo"));
    }

    // A damaged RDB$FORMATS made gfix -mend mark every record damaged: gbak backed up none, and
    // the restore succeeded, empty. Rows the original's pages hold and the restore lacks are
    // told, and the original stays unless the operator keeps the restore anyway.
    void aRestoreWithFewerRowsIsNotASuccess_data() {
        QTest::addColumn<bool>("keepRestored");
        QTest::newRow("the original back") << false;
        QTest::newRow("the restored kept, the original beside it") << true;
    }
    void aRestoreWithFewerRowsIsNotASuccess() {
        QFETCH(bool, keepRestored);
        RepairRig rig;
        const std::string database = rig.folder.filePath("EMPRESA.GDB");
        QVERIFY(prepared(rig, database));
        const std::string named = digest(database);
        const std::string fewer = rig.folder.filePath("fewer.gdb");
        QVERIFY(QFile::copy(pristine(), qt(fewer)));
        QVERIFY(fb::execute(qt(fewer), "DELETE FROM ORDERS WHERE ID > 100;\nCOMMIT;\n"));
        const std::optional<qint64> orders = fb::countRows(pristine(), "ORDERS");
        QVERIFY(orders);
        rig.folder.writeProgram("gbak.exe", testsupport::standInGbak);
        rig.folder.write("restore.mode", "copy");
        rig.folder.write("restore.source", fewer);
        rig.runStepToEnd(3);
        rig.runStepToEnd(4);
        rig.window.answers = {keepRestored};
        rig.repair.runStep(5);

        const std::string temp = rig.folder.filePath("Temp.gdb");
        const std::string shortfall =
            messages::restoredLacksRows("ORDERS: 100 de " + std::to_string(*orders), temp);
        QCOMPARE(rig.window.asked, Texts{messages::keepRestoredAnyway});
        if (keepRestored) {
            // What is missing is told again, and kept, in the report.
            QCOMPARE(rig.window.told.size(), std::size_t(4));
            QCOMPARE(Texts(rig.window.told.begin(), rig.window.told.begin() + 2),
                     Texts({shortfall, messages::originalKeptAt(database + ".original")}));
            QVERIFY(rig.window.told.at(2).find("ORDERS: " + std::to_string(*orders) + ", 100, 0, " +
                                               std::to_string(*orders - 100)) != std::string::npos);
            QCOMPARE(rig.window.told.back(), messages::stepsDone);
            QCOMPARE(fb::countRows(qt(database), "ORDERS"), std::optional<qint64>(100));
            QCOMPARE(digest(database + ".original"), named);
        } else {
            QCOMPARE(rig.window.told,
                     Texts({shortfall, messages::lastOperationFailed,
                            messages::originalPutBack(database, database + ".restauracao-falhou"),
                            messages::stepsDone}));
            QCOMPARE(digest(database), named);
        }
        QVERIFY(!rig.folder.exists("Temp.gdb"));
    }

    // The restore came back without a trigger and an index of the original: what is missing
    // is told and asked, and the original stays unless the operator keeps the restore.
    void aRestoreLackingATriggerAndAnIndexIsNotASuccess_data() {
        QTest::addColumn<bool>("keepRestored");
        QTest::newRow("the original back") << false;
        QTest::newRow("the restored kept, the original beside it") << true;
    }
    void aRestoreLackingATriggerAndAnIndexIsNotASuccess() {
        QFETCH(bool, keepRestored);
        RepairRig rig;
        const std::string database = rig.folder.filePath("EMPRESA.GDB");
        QVERIFY(prepared(rig, database));
        QVERIFY(fb::execute(
            qt(database), "SET TERM ^;\nCREATE TRIGGER CUSTOMERS_CITY FOR CUSTOMERS BEFORE INSERT "
                          "AS BEGIN NEW.CITY = UPPER(NEW.CITY); END^\nSET TERM ;^\nCOMMIT;\n"));
        const std::string named = digest(database);
        std::string error;
        const auto reader = recovery::DatabaseFileReader::open(database, &error);
        QVERIFY2(reader, error.c_str());
        const std::optional<std::uint32_t> indices =
            reader->metadataCounts()[recovery::MetadataKind::Indices];
        QVERIFY(indices && *indices >= 2);
        const std::string lacking = rig.folder.filePath("lacking.gdb");
        QVERIFY(QFile::copy(qt(database), qt(lacking)));
        QVERIFY(fb::execute(qt(lacking), "DROP TRIGGER CUSTOMERS_CITY;\nDROP INDEX "
                                         "IX_CUSTOMERS_NAME;\nCOMMIT;\n"));
        rig.folder.writeProgram("gbak.exe", testsupport::standInGbak);
        rig.folder.write("restore.mode", "copy");
        rig.folder.write("restore.source", lacking);
        rig.runStepToEnd(3);
        rig.runStepToEnd(4);
        rig.window.answers = {keepRestored};
        rig.repair.runStep(5);

        const std::string temp = rig.folder.filePath("Temp.gdb");
        const std::string of = std::to_string(*indices - 1) + " de " + std::to_string(*indices);
        const std::string lack = messages::restoredHasLessMetadata(
            "índices: " + of + "; índices ativos: " + of + "; gatilhos: 0 de 1", temp);
        QCOMPARE(rig.window.asked, Texts{messages::keepRestoredAnyway});
        if (keepRestored) {
            QCOMPARE(Texts(rig.window.told.begin(), rig.window.told.begin() + 2),
                     Texts({lack, messages::originalKeptAt(database + ".original")}));
            // What is missing is kept in the report too.
            QCOMPARE(rig.window.told.size(), std::size_t(4));
            QVERIFY(rig.window.told.at(2).find("gatilhos: 0 de 1") != std::string::npos);
            QCOMPARE(rig.window.told.back(), messages::stepsDone);
            QCOMPARE(digest(database + ".original"), named);
            const auto kept = recovery::DatabaseFileReader::open(database, &error);
            QVERIFY2(kept, error.c_str());
            QCOMPARE(kept->metadataCounts()[recovery::MetadataKind::Triggers],
                     std::optional<std::uint32_t>(0));
        } else {
            QCOMPARE(rig.window.told,
                     Texts({lack, messages::lastOperationFailed,
                            messages::originalPutBack(database, database + ".restauracao-falhou"),
                            messages::stepsDone}));
            QCOMPARE(digest(database), named);
        }
        QVERIFY(!rig.folder.exists("Temp.gdb"));
    }

    // A restore of the original as it was, whole, is kept without a question.
    void aWholeRestoreIsKeptWithoutAQuestion() {
        RepairRig rig;
        const std::string database = rig.folder.filePath("EMPRESA.GDB");
        QVERIFY(prepared(rig, database));
        const std::string whole = rig.folder.filePath("whole.gdb");
        QVERIFY(QFile::copy(qt(database), qt(whole)));
        rig.folder.writeProgram("gbak.exe", testsupport::standInGbak);
        rig.folder.write("restore.mode", "copy");
        rig.folder.write("restore.source", whole);
        rig.runStepToEnd(3);
        rig.runStepToEnd(4);
        rig.repair.runStep(5);

        QVERIFY(rig.window.asked.empty());
        for (const std::string& told : rig.window.told)
            QVERIFY2(told.rfind("A base restaurada tem menos", 0) != 0, told.c_str());
        QCOMPARE(rig.window.told.back(), messages::stepsDone);
        QVERIFY(!rig.folder.exists("Temp.gdb"));
        QVERIFY(!rig.folder.exists("EMPRESA.GDB.original"));
    }

    // gfix has grown a damaged database toward terabytes of apparent size.
    void aToolThatGrowsTheDatabaseWithoutBoundIsStopped() {
        RepairRig rig;
        rig.folder.writeProgram("gfix.exe", "for last; do :; done\n"
                                            "exec dd if=/dev/zero of=\"$last\" bs=1 count=1 "
                                            "seek=3G conv=notrunc 2>/dev/null");
        rig.folder.write("EMPRESA.GDB", original);
        rig.window.path = rig.folder.filePath("EMPRESA.GDB");
        rig.window.setEnabledSteps("13");
        const QString transcript = qt(rig.folder.parentPath()) + "/transcript.txt";
        qputenv("CORRIGEX_CONSOLE_TRANSCRIPT", transcript.toLocal8Bit());
        rig.runStepToEnd(2);
        qunsetenv("CORRIGEX_CONSOLE_TRANSCRIPT");

        const std::uint64_t limit = (std::uint64_t(1) << 30) + original.size();
        QCOMPARE(rig.consoles.lastBound.limit, limit);
        QCOMPARE(rig.repair.state().lastConsole->exitStatus().value_or(0), 1);
        QVERIFY(fs::file_size(rig.window.path) <= limit);
        const std::string shown = testsupport::readFile(std_(transcript));
        QVERIFY2(
            shown.find("A ferramenta foi interrompida: ela fez um arquivo passar de 1024 MB") !=
                std::string::npos,
            shown.c_str());
        QVERIFY(shown.find(console_contract::failureLine(2)) != std::string::npos);
    }

private:
    QString pristine() const { return store_.filePath(QStringLiteral("pristine.gdb")); }

    QTemporaryDir store_;
    std::optional<qint64> pristineRows_;
};

QTEST_GUILESS_MAIN(TestOriginalSurvives)
#include "test_original_survives.moc"
