/*
 * Runs the repair on a database created by Debian's isql-fb with DONO as owner, so the tools'
 * default user, root, is refused. The RepairRig's window stands in for the operator: the login
 * pairs and answers queued on it reply to the repair's questions, and the reasons and texts it
 * records are what the repair showed. The tests check that a refused login leads to a question for
 * another login before Passo 1 writes its script, that giving up leaves Passo 1 enabled with no
 * script and no console, and that a user name the script cannot hold is asked for again. The
 * password must not reach any file under the test folder.
 */
#include "ConsoleContract.h"
#include "Messages.h"
#include "QtTestPrinting.h"
#include "RepairRig.h"

#include <QDirIterator>
#include <QProcess>
#include <QtTest>

#include <cstdlib>

using Texts = std::vector<std::string>;

namespace {

// A database of Debian's Firebird 3 whose owner is DONO: the tools' default user, root, is
// neither SYSDBA nor its owner.
bool createOwnedBy(const QString& path, const QString& owner) {
    // Output is merged and never read; only an exit code of 0 within 60 seconds counts as success.
    QProcess isql;
    isql.setProcessChannelMode(QProcess::MergedChannels);
    isql.start(QStringLiteral("isql-fb"), {QStringLiteral("-q")});
    // The SQL goes in through standard input, and closing the write channel afterwards marks the
    // end of input, so isql exits after the COMMIT instead of waiting for more.
    isql.write(QStringLiteral("CREATE DATABASE '%1' USER '%2';\n"
                              "CREATE TABLE T (ID INTEGER);\nINSERT INTO T VALUES (1);\nCOMMIT;\n")
                   .arg(path, owner)
                   .toUtf8());
    isql.closeWriteChannel();
    return isql.waitForFinished(60000) && isql.exitCode() == 0;
}

// Whether a file under the folder holds the text.
bool anyFileHolds(const QString& folder, const QByteArray& text) {
    // Hidden files and subfolders are searched too, so the transcript and any other file anywhere
    // under the folder is covered.
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text))
            return true;
    }
    return false;
}

} // namespace

// A login the tools refuse is asked for before Passo 1 writes anything, and holds for the rest
// of the run; the password goes nowhere but the tools' environment.
class TestLogin : public QObject {
    Q_OBJECT
private slots:
    void aUserWhoMayNotRepairIsAskedForAnother() {
        RepairRig rig;
        const std::string database = rig.folder.filePath("EMPRESA.GDB");
        // DONO owns the database and root is neither its owner nor SYSDBA, so the first tool run
        // as root is refused.
        QVERIFY(createOwnedBy(qt(database), "DONO"));
        rig.window.path = database;
        rig.window.setEnabledSteps("1");
        rig.window.answers = {true};
        // The password holds & and !, characters that a batch line would treat as syntax, so it
        // reaching the tools at all shows it went through the environment and not through the
        // script.
        rig.window.logins = {std::pair<std::string, std::string>("DONO", "s3gr&do!")};
        const QString transcript = qt(rig.folder.parentPath()) + "/transcript.txt";
        // The console writes a transcript to this path, read below for its success line, and the
        // variable is removed again after Passo 2 so no later test inherits it.
        qputenv("CORRIGEX_CONSOLE_TRANSCRIPT", transcript.toLocal8Bit());
        rig.runStepToEnd(1);
        rig.runStepToEnd(2);
        qunsetenv("CORRIGEX_CONSOLE_TRANSCRIPT");

        // One login question only, giving root's refusal as its reason with root filled in, so the
        // DONO login then held for Passo 2 as well.
        QCOMPARE(rig.window.loginReasons, Texts{messages::loginNotPermitted("root")});
        QCOMPARE(rig.window.loginUsersShown, Texts{"root"});
        QCOMPARE(rig.repair.state().lastConsole->exitStatus().value_or(-1), 0);
        QVERIFY(rig.folder.read(console_contract::scriptName).find("-user DONO") !=
                std::string::npos);
        // The parent folder holds the work folder, the script and the transcript, so a password
        // copied into any of them would be found here.
        QVERIFY(!anyFileHolds(qt(rig.folder.parentPath()), "s3gr&do!"));
        QVERIFY(testsupport::readFile(std_(transcript)).find(console_contract::successLine) !=
                std::string::npos);
    }

    void givingUpLeavesPasso1AsItWas() {
        RepairRig rig;
        const std::string database = rig.folder.filePath("EMPRESA.GDB");
        QVERIFY(createOwnedBy(qt(database), "DONO"));
        rig.window.path = database;
        rig.window.setEnabledSteps("1");
        rig.window.answers = {true};
        rig.window.logins = {std::nullopt};
        // The queued login is nullopt, the operator giving up, so the step stops at the question.
        rig.repair.runStep(1);
        QCOMPARE(rig.window.loginReasons, Texts{messages::loginNotPermitted("root")});
        QVERIFY(!rig.repair.state().lastConsole);
        // Giving up comes before the script is written and before a console starts, and Passo 1
        // stays the only enabled step.
        QVERIFY(!rig.folder.exists(console_contract::scriptName));
        QCOMPARE(rig.window.enabledSteps(), std::string("1"));
    }

    // A user name the script cannot hold is asked for again.
    void aLoginTheScriptCannotHoldIsAskedAgain() {
        RepairRig rig;
        const std::string database = rig.folder.filePath("EMPRESA.GDB");
        QVERIFY(createOwnedBy(qt(database), "DONO"));
        rig.window.path = database;
        rig.window.setEnabledSteps("1");
        rig.window.answers = {true};
        // "DO NO" holds a space, which the script cannot hold: the repair says so with
        // invalidToolUser and asks again, and the second login, DONO, is the one used.
        rig.window.logins = {std::pair<std::string, std::string>("DO NO", "x"),
                             std::pair<std::string, std::string>("DONO", "x")};
        rig.runStepToEnd(1);
        QCOMPARE(rig.window.told.front(), messages::invalidToolUser);
        // Both logins were asked for, the second reaching a console that exits with 0.
        QCOMPARE(rig.window.loginReasons.size(), size_t(2));
        QCOMPARE(rig.repair.state().lastConsole->exitStatus().value_or(-1), 0);
    }
};

QTEST_GUILESS_MAIN(TestLogin)
#include "test_login.moc"
