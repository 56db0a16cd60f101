#include "ConsoleContract.h"
#include "Digest.h"
#include "FirebirdFixture.h"
#include "Messages.h"
#include "OtherFirebird.h"
#include "QtTestPrinting.h"
#include "RepairRig.h"
#include "SmallFileSystem.h"
#include "StandInTools.h"
#include "WithoutCapability.h"

#include <QtTest>

#include <deque>
#include <filesystem>
#include <optional>
#include <sys/stat.h>

namespace fb = firebird_fixture;
namespace fs = std::filesystem;
using Texts = std::vector<std::string>;
using testsupport::digest;

namespace {} // namespace

// The faults that lost or broke an operator's database, each with the tools it needs: the
// original must come out byte for byte, at its path or where the program says it is.
class TestOriginalIsKept : public QObject {
    Q_OBJECT

    // A copy of the pristine database at EMPRESA.GDB, the path typed, Passo 1 and 2 done.
    static std::string preparedDatabase(RepairRig& rig, const QString& pristine) {
        // An empty result means the pristine copy could not be made.
        const std::string database = rig.folder.filePath("EMPRESA.GDB");
        if (!QFile::copy(pristine, qt(database)))
            return std::string();
        rig.window.path = database;
        // Enabling Passo 3 alone stands for Passo 1 and 2 having already run, so the test starts
        // at the backup.
        rig.window.setEnabledSteps("3");
        return database;
    }

private slots:
    void initTestCase() {
        QString error;
        // The pristine database lives in store_ for the whole test object.
        QVERIFY2(fb::createDatabase(pristine(), 20000, 4096, &error), qPrintable(error));
    }

    void databaseInUseIsNotBackedUpNorMoved_data() {
        QTest::addColumn<int>("step");
        QTest::newRow("Passo 3") << 3;
        QTest::newRow("Passo 4") << 4;
    }
    void databaseInUseIsNotBackedUpNorMoved() {
        QFETCH(int, step);
        RepairRig rig;
        const std::string database = preparedDatabase(rig, pristine());
        // An earlier backup is in place so the test can tell whether the refused step overwrote
        // it.
        rig.folder.write("Backup.gbk", "an earlier backup");
        // Passo 4 needs a finished backup from Passo 3, taken before the application attaches.
        if (step == 4)
            rig.runStepToEnd(3);
        const std::string backup = rig.folder.read("Backup.gbk");
        // The inode is kept to prove that the file at the path afterwards is the same file, not
        // moved aside or replaced by a copy.
        struct stat before {};
        QCOMPARE(::stat(database.c_str(), &before), 0);

        // The attachment stays open while the step runs, which keeps the database in use.
        fb::Attachment application(qt(database));
        QVERIFY(application.isConnected());
        rig.repair.runStep(step);

        // The step stops with the in-use message only: the backup is unchanged, no Temp.gdb exists
        // and the same step is still enabled, so it can be run again.
        QCOMPARE(rig.window.told, Texts{messages::databaseInUse(step)});
        QCOMPARE(rig.folder.read("Backup.gbk"), backup);
        QVERIFY(!rig.folder.exists("Temp.gdb"));
        QCOMPARE(rig.window.enabledSteps(), std::to_string(step));
        // The application's own file, still at the path (it writes to it as it likes).
        struct stat after {};
        QCOMPARE(::stat(database.c_str(), &after), 0);
        // The content is not compared, since the application may write to the file, but an
        // unchanged inode shows that the path still names the same file.
        QCOMPARE(after.st_ino, before.st_ino);
    }

    // Firebird 2.5 locks no database file, only its lock manager's file for the database: its
    // session is seen there, and its update would otherwise go into Temp.gdb.
    void aFirebird25SessionStopsPasso3And4_data() {
        QTest::addColumn<int>("step");
        QTest::newRow("Passo 3") << 3;
        QTest::newRow("Passo 4") << 4;
    }
    void aFirebird25SessionStopsPasso3And4() {
        QFETCH(int, step);
        QString why;
        // Skipped when no unpacked Firebird 2.5 is available.
        const std::optional<OtherFirebird> fb25 = OtherFirebird::unpacked("2.5", &why);
        if (!fb25)
            QSKIP(qPrintable(why));
        // Declared before the rig, so the lock folder outlives the rig and everything the 2.5
        // session leaves in it.
        const FirebirdLockFolder locks;
        RepairRig rig;
        // The 2.5 tools go into the working folder, where the consoles find them.
        QVERIFY(fb25->writeToolsInto(rig.folder));
        const std::string database = rig.folder.filePath("EMPRESA.GDB");
        QVERIFY2(fb25->createDatabase(qt(database), 2000, &why), qPrintable(why));
        rig.window.path = database;
        rig.window.setEnabledSteps("3");
        rig.folder.write("Backup.gbk", "an earlier backup");
        if (step == 4) {
            rig.runStepToEnd(3);
            // Passo 4 below has to fail on the session alone, not on a missing backup.
            QCOMPARE(rig.repair.state().backupConsole->exitStatus().value_or(-1), 0);
        }
        const std::string backup = rig.folder.read("Backup.gbk");
        {
            // The inner scope ends the session before the steps are run again below.
            const auto application = fb25->attach(qt(database));
            QVERIFY(application->isConnected());
            rig.repair.runStep(step);
            QCOMPARE(rig.window.told, Texts{messages::databaseInUse(step)});
            QCOMPARE(rig.folder.read("Backup.gbk"), backup);
            QVERIFY(!rig.folder.exists("Temp.gdb"));
            QVERIFY(application->isConnected());
        }
        // Once the session is gone, the repair goes on with that version's tools, from a new
        // backup: the session wrote into the database.
        rig.window.told.clear();
        // Starting again from Passo 3 makes a new backup, which takes in the session's writes: for
        // Passo 3 the loop runs once, for Passo 4 it runs Passo 3 and then Passo 4.
        for (int again = 3; again <= step; ++again) {
            rig.runStepToEnd(again);
            QCOMPARE(rig.repair.state().lastConsole->exitStatus().value_or(-1), 0);
        }
        if (step == 4) {
            // The repair ends with the done message alone and leaves no Temp.gdb behind.
            rig.repair.runStep(5);
            QCOMPARE(rig.window.told, Texts{messages::stepsDone});
            QVERIFY(!rig.folder.exists("Temp.gdb"));
        }
    }

    // An application commits after the backup: its rows are not in the backup, and the restore
    // would throw them away.
    void rowsCommittedAfterTheBackupAreKept() {
        RepairRig rig;
        const std::string database = preparedDatabase(rig, pristine());
        rig.runStepToEnd(3);
        QCOMPARE(rig.repair.state().backupConsole->exitStatus().value_or(-1), 0);
        // The row goes into the database after Backup.gbk was written, so the pristine 100 rows
        // become 101, and a restore from that backup would bring back only 100.
        QVERIFY(fb::execute(qt(database), "INSERT INTO PRODUCTS VALUES (1000, 'Novo', 1);\n"
                                          "COMMIT;\n"));
        const std::string before = digest(database);

        rig.repair.runStep(4);

        // Passo 4 refuses with the changed-after-backup message, leaving the database byte for
        // byte as it was and with its 101 rows.
        QCOMPARE(rig.window.told, Texts{messages::databaseOrBackupChangedAfterBackup});
        QCOMPARE(digest(database), before);
        QCOMPARE(fb::countRows(qt(database), "PRODUCTS"), std::optional<qint64>(101));
        QVERIFY(!rig.folder.exists("Temp.gdb"));
    }

    // The disk fills while gbak restores: the half-made database goes aside, the original back.
    void restoreThatFillsTheDiskPutsTheOriginalBack() {
        const qint64 size = QFileInfo(pristine()).size();
        // The file system holds the database and half again: a 10 MB database gets 15 MB, which is
        // not room enough for the original plus a whole restored copy, so gbak runs out of space.
        testsupport::SmallFileSystem disk(size + size / 2);
        if (!disk.isMounted())
            QSKIP("no file system of our own can be mounted here (not root?)");
        RepairRig rig;
        const std::string database = disk.folder().filePath("EMPRESA.GDB");
        QVERIFY(QFile::copy(pristine(), qt(database)));
        rig.window.path = database;
        rig.window.setEnabledSteps("3");
        rig.runStepToEnd(3);
        const std::string before = digest(database);

        rig.runStepToEnd(4);
        // A missing exit status counts as 0 here, so the check needs a real nonzero exit from the
        // restore.
        QVERIFY(rig.repair.state().restoreConsole->exitStatus().value_or(0) != 0);
        QVERIFY(testsupport::exists(database)); // what gbak made of it before the disk filled
        // Passo 5 moves the partial database to the .restauracao-falhou name and puts the original
        // back at the path.
        rig.repair.runStep(5);

        const std::string aside = database + ".restauracao-falhou";
        QCOMPARE(rig.window.told,
                 Texts({messages::lastOperationFailed, messages::originalPutBack(database, aside),
                        messages::stepsDone}));
        QCOMPARE(digest(database), before);
        QVERIFY(testsupport::exists(aside));
        QVERIFY(!disk.folder().exists("Temp.gdb"));
    }

    void aTakenFailedRestoreNameIsNeverReplaced() {
        RepairRig rig;
        rig.useStandInTools();
        rig.folder.write("restore.mode", "partial");
        rig.folder.write("EMPRESA.GDB", "the original");
        rig.folder.write("EMPRESA.GDB.restauracao-falhou", "an earlier failed restore");
        rig.window.path = rig.folder.filePath("EMPRESA.GDB");
        rig.window.setEnabledSteps("3");
        rig.runStepToEnd(3);
        rig.runStepToEnd(4);
        rig.repair.runStep(5);

        // A taken name gets ".2" appended; the earlier file keeps its content, and the new one
        // holds the partial restore's "part".
        const std::string aside = rig.window.path + ".restauracao-falhou.2";
        QCOMPARE(rig.window.told.at(1), messages::originalPutBack(rig.window.path, aside));
        QCOMPARE(rig.folder.read("EMPRESA.GDB"), std::string("the original"));
        QCOMPARE(rig.folder.read("EMPRESA.GDB.restauracao-falhou"),
                 std::string("an earlier failed restore"));
        QCOMPARE(testsupport::readFile(aside), std::string("part"));
    }

    // A fixed 4 KB restore shrinks the pages and cannot rebuild an index of long keys.
    void databaseWithLargePagesKeepsThem() {
        RepairRig rig;
        const std::string database = rig.folder.filePath("EMPRESA.GDB");
        QString error;
        // The database has 16384-byte pages and long index keys: the whole run must finish with
        // that page size and all 50 rows.
        QVERIFY2(fb::createDatabaseWithLongKeys(qt(database), 16384, 2000, 50, &error),
                 qPrintable(error));
        rig.window.path = database;
        rig.window.setEnabledSteps("1");
        rig.window.answers = {true};
        for (int step = 1; step <= 4; ++step) {
            rig.runStepToEnd(step);
            QCOMPARE(rig.repair.state().lastConsole->exitStatus().value_or(-1), 0);
        }
        rig.repair.runStep(5);

        // The analysis reports no damage, and every step, the restore included, ends with exit 0.
        QCOMPARE(rig.window.told, Texts({messages::analysisFoundNoDamage(0), messages::stepsDone}));
        QCOMPARE(fb::pageSizeOf(qt(database)), std::optional<int>(16384));
        QCOMPARE(fb::countRows(qt(database), "LONG_KEYS"), std::optional<qint64>(50));
    }

    void restoredDatabaseGetsTheOriginalsOwnerAndPermissions_data() {
        QTest::addColumn<bool>("mayGiveAway");
        QTest::newRow("given") << true;
        QTest::newRow("not permitted") << false;
    }
    void restoredDatabaseGetsTheOriginalsOwnerAndPermissions() {
        QFETCH(bool, mayGiveAway);
        // chown to another user needs root, so the test is skipped for anyone else.
        if (::geteuid() != 0)
            QSKIP("only root can make a database another user's");
        RepairRig rig;
        rig.useStandInTools();
        rig.folder.write("restore.mode", "complete");
        rig.folder.write("EMPRESA.GDB", testsupport::standInOriginalDatabase);
        const std::string database = rig.folder.filePath("EMPRESA.GDB");
        // An owner, a group and a mode unlike the test's own, so whether the restored file copies
        // them can be seen.
        QCOMPARE(::chown(database.c_str(), 65534, 65534), 0);
        QCOMPARE(::chmod(database.c_str(), 0640), 0);
        rig.window.path = database;
        rig.window.setEnabledSteps("3");
        rig.runStepToEnd(3);
        rig.runStepToEnd(4);
        {
            // For the "not permitted" row CAP_CHOWN is dropped during Passo 5 only, so the repair
            // cannot hand the file to the other owner.
            std::optional<WithoutCapability> asOperator;
            if (!mayGiveAway)
                asOperator.emplace(CAP_CHOWN);
            rig.repair.runStep(5);
        }

        struct stat st {};
        QCOMPARE(::stat(database.c_str(), &st), 0);
        const std::string temp = rig.folder.filePath("Temp.gdb");
        if (mayGiveAway) {
            QCOMPARE(rig.window.told, Texts{messages::stepsDone});
            QCOMPARE(st.st_uid, 65534u);
            QCOMPARE(st.st_gid, 65534u);
            QCOMPARE(st.st_mode & 07777, 0640u);
            QVERIFY(!rig.folder.exists("Temp.gdb"));
        } else {
            // When the owner cannot be given, the repair says why and where the original is kept,
            // leaving it in Temp.gdb while the restored file stays at the path.
            QCOMPARE(
                rig.window.told,
                Texts({messages::cannotKeepOwnerAndPermissions(messages::reasons::permissionDenied),
                       messages::originalPreservedAt(temp), messages::stepsDone}));
            QCOMPARE(rig.folder.read("Temp.gdb"), testsupport::standInOriginalDatabase);
        }
        QCOMPARE(rig.folder.read("EMPRESA.GDB"), testsupport::standInRestoredDatabase);
    }

    // Whatever file ends at the path, it is the database's own owner's, with its own mode.
    void theDatabaseKeepsItsOwnerAndModeAfterEveryEnding_data() {
        QTest::addColumn<bool>("backupTaken");
        QTest::addColumn<std::string>("restore");
        QTest::addColumn<std::string>("atPath");
        QTest::newRow("without a backup, failed")
            << false << std::string("partial") << testsupport::standInOriginalDatabase;
        QTest::newRow("without a backup, restored")
            << false << std::string("complete") << testsupport::standInRestoredDatabase;
        QTest::newRow("with a backup, failed")
            << true << std::string("partial") << testsupport::standInOriginalDatabase;
        QTest::newRow("with a backup, restored")
            << true << std::string("complete") << testsupport::standInRestoredDatabase;
    }
    void theDatabaseKeepsItsOwnerAndModeAfterEveryEnding() {
        QFETCH(bool, backupTaken);
        QFETCH(std::string, restore);
        QFETCH(std::string, atPath);
        if (::geteuid() != 0)
            QSKIP("only root can make a database another user's");
        RepairRig rig;
        rig.useStandInTools();
        rig.folder.write("restore.mode", restore);
        rig.folder.write("EMPRESA.GDB", testsupport::standInOriginalDatabase);
        const std::string database = rig.folder.filePath("EMPRESA.GDB");
        QCOMPARE(::chown(database.c_str(), 65534, 65534), 0);
        QCOMPARE(::chmod(database.c_str(), 0660), 0);
        rig.window.path = database;
        rig.window.setEnabledSteps("1");
        // The rows differ only in the answers queued for the run's questions: the three-answer
        // list is the row without a backup, and in each case the file at the path is checked
        // against restore.mode.
        rig.window.answers =
            backupTaken ? std::deque<bool>{true} : std::deque<bool>{false, false, true};
        for (int step = 1; step <= 4; ++step)
            rig.runStepToEnd(step);
        rig.repair.runStep(5);

        QCOMPARE(rig.window.told.back(), messages::stepsDone);
        QCOMPARE(rig.folder.read("EMPRESA.GDB"), atPath);
        struct stat st {};
        QCOMPARE(::stat(database.c_str(), &st), 0);
        QCOMPARE(st.st_uid, 65534u);
        QCOMPARE(st.st_gid, 65534u);
        // The mask keeps the permission bits and drops the file type.
        QCOMPARE(st.st_mode & 07777, 0660u);
    }

    // The path edited and Passo 1 run on another database while the original is aside.
    void theOriginalAsideIsNeverForgotten() {
        RepairRig rig;
        rig.useStandInTools();
        // A gfix that always succeeds lets Passo 1 and 2 run on OUTRA.GDB.
        rig.folder.writeProgram("gfix.exe", "exit 0");
        rig.folder.write("restore.mode", "partial");
        rig.folder.write("EMPRESA.GDB", "the original");
        rig.folder.write("OUTRA.GDB", "another database");
        const std::string database = rig.folder.filePath("EMPRESA.GDB");
        const std::string temp = rig.folder.filePath("Temp.gdb");
        rig.window.path = database;
        rig.window.setEnabledSteps("3");
        rig.runStepToEnd(3);
        rig.runStepToEnd(4);

        rig.window.answers = {false};
        // With the original aside in Temp.gdb, closing asks first, and the "no" answer keeps the
        // program open.
        QVERIFY(!rig.repair.mayClose());
        QCOMPARE(rig.window.asked, Texts{messages::leaveWithOriginalAside(temp)});

        rig.window.path = rig.folder.filePath("OUTRA.GDB");
        // The repair is told of the edited path before Passo 1 runs on the other database.
        rig.repair.pathChanged();
        rig.window.answers = {true};
        rig.runStepToEnd(1);
        // Passo 1 on the other database first reminds the operator of the copy still kept in
        // Temp.gdb.
        QCOMPARE(rig.window.told,
                 Texts({messages::previousRepairCopy(temp), messages::analysisFoundNoDamage(0)}));
        rig.runStepToEnd(2);
        rig.repair.runStep(3);
        // Passo 3 on the other database is refused until the earlier repair is finished, naming
        // both the path and Temp.gdb.
        QCOMPARE(rig.window.told.back(), messages::finishRepairBeforeBackup(database, temp));

        rig.window.path = database;
        rig.window.told.clear();
        // Back at the first path, Passo 5 still finds the failed restore and puts the original
        // back.
        rig.repair.runStep(5);
        QCOMPARE(rig.window.told,
                 Texts({messages::lastOperationFailed,
                        messages::originalPutBack(database, database + ".restauracao-falhou"),
                        messages::stepsDone}));
        QCOMPARE(rig.folder.read("EMPRESA.GDB"), std::string("the original"));
        // Once the original is back, closing is allowed.
        QVERIFY(rig.repair.mayClose());
    }

    void aBackupNamedDatabaseIsNotDeleted() {
        RepairRig rig;
        rig.folder.write("Backup.gbk", "a database someone named Backup.gbk");
        rig.window.path = rig.folder.filePath("Backup.gbk");
        rig.window.setEnabledSteps("3");
        // Passo 3 refuses a database that has a working file's name, which its backup would
        // overwrite.
        rig.repair.runStep(3);
        QCOMPARE(rig.window.told, Texts{messages::databaseNamedLikeWorkingFile("Backup.gbk")});
        QCOMPARE(rig.folder.read("Backup.gbk"), std::string("a database someone named Backup.gbk"));
    }

    void aScriptLinkedToTheDatabaseLeavesIt() {
        RepairRig rig;
        rig.folder.writeProgram("gfix.exe", "exit 0");
        rig.folder.write("EMPRESA.GDB", "the original");
        // The script's name is a link to the database, so writing the script through it would
        // overwrite the database; it must replace the link with a file of its own.
        fs::create_symlink(rig.folder.filePath("EMPRESA.GDB"),
                           rig.folder.filePath(console_contract::scriptName));
        rig.window.path = rig.folder.filePath("EMPRESA.GDB");
        rig.window.setEnabledSteps("13");
        rig.runStepToEnd(2);
        QCOMPARE(rig.repair.state().lastConsole->exitStatus().value_or(-1), 0);
        QCOMPARE(rig.folder.read("EMPRESA.GDB"), std::string("the original"));
        QVERIFY(!fs::is_symlink(rig.folder.filePath(console_contract::scriptName)));
    }

    // gbak writes its errors into the log only; the console shows them before its last line.
    void failedBackupShowsWhy() {
        RepairRig rig;
        // 8192 bytes of 'x' are no database, so gbak fails.
        rig.folder.write("EMPRESA.GDB", std::string(8192, 'x')); // no database at all
        rig.window.path = rig.folder.filePath("EMPRESA.GDB");
        rig.window.setEnabledSteps("3");
        const QString transcript = qt(rig.folder.parentPath()) + "/transcript.txt";
        qputenv("CORRIGEX_CONSOLE_TRANSCRIPT", transcript.toLocal8Bit());
        rig.runStepToEnd(3);
        qunsetenv("CORRIGEX_CONSOLE_TRANSCRIPT");

        // The status 1 comes from the failure block's "exit /b 1".
        QCOMPARE(rig.repair.state().lastConsole->exitStatus().value_or(0), 1);
        const std::string log = rig.folder.read("ARQUIVO.LOG");
        const std::string shown = testsupport::readFile(std_(transcript));
        const size_t failure = shown.find(console_contract::failureLine(3));
        QVERIFY2(!log.empty() && failure != std::string::npos, shown.c_str());
        // The log's last line, as the console shows it, comes before the failure line.
        const std::string lastLine =
            QString::fromStdString(log).trimmed().split('\n').last().trimmed().toStdString();
        // rfind from the failure line's position finds the log's last line only if the console
        // showed it at or before the failure line.
        QVERIFY2(shown.rfind(lastLine, failure) != std::string::npos, shown.c_str());
    }

    void consoleThatCannotStartIsReported_data() {
        QTest::addColumn<int>("step");
        QTest::newRow("Passo 2") << 2;
        QTest::newRow("Passo 4") << 4;
    }
    void consoleThatCannotStartIsReported() {
        QFETCH(int, step);
        RepairRig rig;
        rig.useStandInTools();
        rig.folder.write("EMPRESA.GDB", "the original");
        rig.window.path = rig.folder.filePath("EMPRESA.GDB");
        rig.window.setEnabledSteps("3");
        rig.runStepToEnd(3);
        rig.window.setEnabledSteps(std::to_string(step));
        // A console program that does not exist makes the start fail.
        rig.consoles.program = rig.folder.filePath("sem-console");
        const auto before = rig.repair.state().lastConsole;

        try {
            // The step must throw ConsoleStartError naming the program and "not found" rather than
            // return, changing no state.
            rig.repair.runStep(step);
            QFAIL("the step went on without a console");
        } catch (const ConsoleStartError& error) {
            QCOMPARE(error.message(), messages::cannotStartConsole(rig.consoles.program,
                                                                   messages::reasons::notFound));
        }
        QCOMPARE(rig.window.enabledSteps(), std::to_string(step));
        // The step stays enabled, the earlier console is still the last one, and the database is
        // neither moved nor copied.
        QCOMPARE(rig.repair.state().lastConsole, before);
        QCOMPARE(rig.folder.read("EMPRESA.GDB"), std::string("the original"));
        QVERIFY(!rig.folder.exists("Temp.gdb"));
    }

private:
    // Lives as long as the test object, because store_ does.
    QString pristine() const { return store_.filePath(QStringLiteral("pristine.gdb")); }

    QTemporaryDir store_;
};

QTEST_GUILESS_MAIN(TestOriginalIsKept)
#include "test_original_is_kept.moc"
