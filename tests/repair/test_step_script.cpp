#include "CommandScript.h"
#include "ConsoleContract.h"
#include "Messages.h"
#include "QtTestPrinting.h"
#include "RepairRig.h"
#include "SmallFileSystem.h"
#include "StandInTools.h"
#include "WithoutCapability.h"

#include <QtTest>

#include <filesystem>
#include <numeric>
#include <regex>

namespace fs = std::filesystem;
using Texts = std::vector<std::string>;

namespace {

// Concatenates the lines commandScriptLines gives for the step, the user "root" and the path, with
// nothing put between them, into the text a written script is compared against.
std::string scriptOf(int step, const std::string& path) {
    const Texts lines = commandScriptLines(step, "root", path);
    return std::accumulate(lines.begin(), lines.end(), std::string());
}

// The script as written, its run's own success token put back to the default one.
std::string writtenScript(const testsupport::Folder& folder) {
    // A token such as "passo2-3fa9-ok" (a step 1 to 4, then a run of hex digits) becomes plain
    // "ok", so a script from any run can equal scriptOf's text; the regex is static so it is built
    // only once.
    static const std::regex token("passo[1-4]-[0-9a-f]+-ok");
    return std::regex_replace(folder.read(console_contract::scriptName), token, "ok");
}

} // namespace

// How a step writes and starts its script, and the gates in front of it.
class TestStepScript : public QObject {
    Q_OBJECT
private slots:
    void toolGetsEachArgumentWhole() {
        RepairRig rig;
        rig.folder.writeProgram(
            "gfix.exe", R"(for a in "$@"; do printf '%s\n' "$a"; done > args; env > environment)");
        qputenv("BackupPassword", "QORTEL");
        // A 5000-byte leftover script must be replaced whole; any tail of it left behind would
        // break the comparison at the writtenScript check.
        rig.folder.write(console_contract::scriptName, std::string(5000, 'x'));
        // The space, percent sign, ampersand and accented letters must all reach gfix inside one
        // argument.
        rig.window.path = rig.folder.filePath("meus dados/50% & Ação.gdb");
        rig.window.setEnabledSteps("13");

        rig.runStepToEnd(2);

        QCOMPARE(rig.repair.state().lastConsole->exitStatus().value_or(-1), 0);
        QCOMPARE(writtenScript(rig.folder), scriptOf(2, rig.window.path));
        // The password gfix receives must never be written into the script file.
        QVERIFY(rig.folder.read(console_contract::scriptName).find("584736") == std::string::npos);
        // Expected arguments in order: -mend, -I, -user root, -password with its value, then the
        // path, each on a line of its own.
        QCOMPARE(rig.folder.read("args"),
                 "-mend\n-I\n-user\nroot\n-password\n584736\n" + rig.window.path + "\n");
        QCOMPARE(rig.window.enabledSteps(), std::string("13"));
        qunsetenv("BackupPassword");
        // The value set in BackupPassword earlier must not appear in the tool's recorded
        // environment.
        QVERIFY(rig.folder.read("environment").find("QORTEL") == std::string::npos);
    }

    // While step 2's console is still open, every step from 1 to 5 is refused with
    // consoleStillOpen; the enabled steps and the script on disk stay exactly as they were.
    void stepWaitsForTheOpenConsole() {
        RepairRig rig;
        rig.folder.writeProgram("gfix.exe", "exit 0");
        rig.window.path = rig.folder.filePath("EMPRESA.GDB");
        rig.window.setEnabledSteps("13");
        rig.repair.runStep(2); // its console now waits at its last pause
        QVERIFY(rig.repair.state().lastConsole->isRunning());
        const std::string script = rig.folder.read(console_contract::scriptName);

        for (int step = 1; step <= 5; ++step)
            rig.repair.runStep(step);

        QCOMPARE(rig.window.told, Texts(5, messages::consoleStillOpen));
        QCOMPARE(rig.window.enabledSteps(), std::string("13"));
        QCOMPARE(rig.folder.read(console_contract::scriptName), script);
        // Lets the held console end, and it must end with status 0.
        QCOMPARE(rig.finishConsole().value_or(-1), 0);
    }

    // Rows cover a double quote, a newline and a carriage return in the path, spread over Passo 1
    // to 4; the last path is a lone quote.
    void unquotablePathIsRefused_data() {
        QTest::addColumn<int>("step");
        QTest::addColumn<std::string>("path");
        QTest::newRow("Passo 1, quote") << 1 << std::string("/d/a\"b.gdb");
        QTest::newRow("Passo 2, newline") << 2 << std::string("/d/a\nb.gdb");
        QTest::newRow("Passo 3, carriage return") << 3 << std::string("/d/a\rb.gdb");
        QTest::newRow("Passo 4, quote") << 4 << std::string("\"");
    }
    void unquotablePathIsRefused() {
        QFETCH(int, step);
        QFETCH(std::string, path);
        RepairRig rig;
        rig.window.path = path;
        rig.window.setEnabledSteps("12345");
        rig.repair.runStep(step);
        // The refusal comes before any question is asked and before any script is written.
        QCOMPARE(rig.window.told, Texts{messages::invalidPathCharacters});
        QVERIFY(rig.window.asked.empty());
        QVERIFY(!rig.folder.exists(console_contract::scriptName));
        QCOMPARE(rig.window.enabledSteps(), std::string("12345"));
    }

    // The three ways comand.bat can fail to be written, each with the reason text its error must
    // carry.
    void unwritableScriptIsReportedAndRetried_data() {
        QTest::addColumn<std::string>("cause");
        QTest::addColumn<std::string>("reason");
        QTest::newRow("full disk") << std::string("full") << messages::reasons::noSpace;
        QTest::newRow("read-only folder")
            << std::string("folder") << messages::reasons::permissionDenied;
        QTest::newRow("read-only script")
            << std::string("script") << messages::reasons::permissionDenied;
    }
    // Each failure must throw ScriptWriteError, start no console and keep the enabled steps; once
    // the cause is removed, the same step runs to the end.
    void unwritableScriptIsReportedAndRetried() {
        QFETCH(std::string, cause);
        QFETCH(std::string, reason);
        // The 64 KiB file system is built for every row but is only used by the full-disk row.
        testsupport::SmallFileSystem disk(64 * 1024);
        if (cause == "full" && !disk.isMounted())
            QSKIP("no file system of our own can be mounted here (not root?)");
        // For the full-disk row, the rig's working folder is the small disk's folder, so the
        // script and the filler share one disk.
        RepairRig rig(cause == "full" ? disk.folder().path() : std::string());
        const testsupport::Folder& work = cause == "full" ? disk.folder() : rig.folder;
        work.writeProgram("gfix.exe", "exit 0");
        rig.window.path = rig.folder.filePath("EMPRESA.GDB");
        rig.window.setEnabledSteps("13");
        const std::string script = work.filePath(console_contract::scriptName);
        // The folder's mode is saved so the read-only-folder row can be undone before the retry.
        const fs::perms folderMode = fs::status(work.path()).permissions();
        if (cause == "full")
            QVERIFY(disk.fill("filler"));
        if (cause == "script") {
            work.write(console_contract::scriptName, "old");
            // An existing script left readable only by its owner makes its rewrite fail.
            fs::permissions(script, fs::perms::owner_read);
        }
        if (cause == "folder")
            fs::permissions(work.path(), fs::perms::owner_read | fs::perms::owner_exec);

        {
            // Held only while the step runs; the restrictions set above are what must make the
            // write fail.
            WithoutFileAccessOverride asAnyUser;
            try {
                rig.repair.runStep(2);
                QFAIL("the step went on without its script");
            } catch (const ScriptWriteError& failure) {
                QCOMPARE(failure.message(), "Não foi possível gravar comand.bat: " + reason);
            }
        }
        QCOMPARE(rig.window.enabledSteps(), std::string("13"));
        // No console was started for the failed step.
        QVERIFY(!rig.repair.state().lastConsole);

        // Undo every cause: the folder mode is put back, and the read-only script and the filler
        // are removed, before the retry.
        fs::permissions(work.path(), folderMode);
        fs::remove(script);
        fs::remove(work.filePath("filler"));
        rig.runStepToEnd(2);
        QCOMPARE(rig.repair.state().lastConsole->exitStatus().value_or(-1), 0);
        QCOMPARE(rig.window.enabledSteps(), std::string("13"));
        QCOMPARE(writtenScript(work), scriptOf(2, rig.window.path));
    }

    // The working folder's disk fills while the tools run: the echo makes an empty success
    // mark, and the step must not say it succeeded, in the console nor in the program.
    void aMarkThatCannotBeWrittenIsNoSuccess_data() {
        // Both steps end in a script that writes the comand.ok mark after a tool runs.
        QTest::addColumn<int>("step");
        QTest::newRow("Passo 2") << 2;
        QTest::newRow("Passo 4") << 4;
    }
    void aMarkThatCannotBeWrittenIsNoSuccess() {
        QFETCH(int, step);
        testsupport::SmallFileSystem disk(64 * 1024);
        if (!disk.isMounted())
            QSKIP("no file system of our own can be mounted here (not root?)");
        RepairRig rig(disk.folder().path());
        const testsupport::Folder& work = disk.folder();
        work.writeProgram("gbak.exe", testsupport::standInGbak);
        work.write("restore.mode", "complete");
        // The tool's work fills the disk, to its last byte.
        work.writeProgram("gfix.exe", "dd if=/dev/zero of=filler bs=4096 2>/dev/null\n"
                                      "dd if=/dev/zero of=filler.end bs=1 2>/dev/null\n"
                                      "exit 0");
        // The database stays in rig.folder, outside the small disk; only the work in Passo 4 fills
        // the disk.
        const std::string database = rig.folder.filePath("EMPRESA.GDB");
        rig.folder.write("EMPRESA.GDB", "the original");
        rig.window.path = database;
        // Passo 4 needs a finished Passo 3 first, so that row enables only step 3 and runs its
        // backup to the end.
        rig.window.setEnabledSteps(step == 2 ? "13" : "3");
        if (step == 4) {
            rig.runStepToEnd(3);
            QCOMPARE(rig.repair.state().backupConsole->exitStatus().value_or(-1), 0);
        }
        const QString transcript = qt(rig.folder.parentPath()) + "/transcript.txt";
        // Makes the console copy what it shows into the transcript file, which is read back after
        // the step.
        qputenv("CORRIGEX_CONSOLE_TRANSCRIPT", transcript.toLocal8Bit());
        rig.runStepToEnd(step);
        qunsetenv("CORRIGEX_CONSOLE_TRANSCRIPT");

        const std::string shown = testsupport::readFile(std_(transcript));
        QVERIFY2(shown.find(console_contract::successLine) == std::string::npos, shown.c_str());
        QVERIFY2(shown.find("Não foi possível gravar comand.ok na pasta de trabalho") !=
                     std::string::npos,
                 shown.c_str());
        QVERIFY2(shown.find(console_contract::failureLine(step)) != std::string::npos,
                 shown.c_str());
        // The console's status must be 1, even though the tool itself exited 0.
        QCOMPARE(rig.repair.state().lastConsole->exitStatus().value_or(0), 1);
        QCOMPARE(work.read("comand.ok"), std::string());
        if (step == 2) {
            // A failed mend tells mendFailedGoOn and the row ends there.
            QCOMPARE(rig.window.told, Texts{messages::mendFailedGoOn});
            return;
        }
        // Passo 5 after the failed restore puts the original back, moving the restored file aside
        // under the .restauracao-falhou name.
        rig.repair.runStep(5);
        QCOMPARE(rig.window.told,
                 Texts({messages::lastOperationFailed,
                        messages::originalPutBack(database, database + ".restauracao-falhou"),
                        messages::stepsDone}));
        QCOMPARE(rig.folder.read("EMPRESA.GDB"), std::string("the original"));
    }

    // Passo 5 alone tells stepsDone last, disables every step and writes no script.
    void passo5EndsTheRepair() {
        RepairRig rig;
        rig.window.setEnabledSteps("5");
        rig.repair.runStep(5);
        QCOMPARE(rig.window.told.back(), messages::stepsDone);
        QCOMPARE(rig.window.enabledSteps(), std::string());
        QVERIFY(!rig.folder.exists(console_contract::scriptName));
    }
};

QTEST_GUILESS_MAIN(TestStepScript)
#include "test_step_script.moc"
