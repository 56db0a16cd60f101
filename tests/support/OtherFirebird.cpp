/*
 * Runs isql, gfix and gbak from a separately unpacked Firebird release, found through
 * recovery_test::FirebirdTools. Each child process gets FIREBIRD and LD_LIBRARY_PATH pointing into
 * that folder. unpacked gives an object only when the tools report a root folder. execute and
 * createDatabase run scripts in that environment, and writeToolsInto writes shell wrappers a test
 * can run in place of the tools. attach keeps an isql session open until the returned Session is
 * destroyed.
 */
#include "OtherFirebird.h"

#include "FirebirdTools.h"

#include <QTemporaryDir>

namespace {

QString quotedForShell(const QString& text) {
    QString quoted = text;
    // POSIX single-quoting: each quote closes the string, adds an escaped quote and reopens it, so
    // it's becomes 'it'\''s'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace

std::optional<OtherFirebird> OtherFirebird::unpacked(const QString& version, QString* why) {
    std::string reason;
    const std::optional<recovery_test::FirebirdTools> tools =
        recovery_test::FirebirdTools::forVersion(version.toStdString(), &reason);
    // why is written without a null check whenever no object is returned, so callers must pass
    // one.
    if (!tools || tools->root().empty()) {
        *why = tools ? QStringLiteral("no archive of Firebird ") + version
                     : QString::fromStdString(reason);
        return std::nullopt;
    }
    OtherFirebird firebird;
    firebird.root_ = QString::fromStdString(tools->root());
    return firebird;
}

QProcessEnvironment OtherFirebird::environment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("FIREBIRD"), root_);
    environment.insert(QStringLiteral("LD_LIBRARY_PATH"), root_ + QStringLiteral("/lib"));
    return environment;
}

bool OtherFirebird::execute(const QString& database, const QString& sql, QString* error) const {
    // The folder and its script are removed when execute returns.
    QTemporaryDir folder;
    QFile script(folder.filePath(QStringLiteral("script.sql")));
    if (!script.open(QIODevice::WriteOnly) || script.write(sql.toUtf8()) < 0)
        return false;
    script.close();
    QStringList arguments = {QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("-i"),
                             script.fileName()};
    if (!database.isEmpty())
        arguments << QStringLiteral("-user") << user << QStringLiteral("-password") << password
                  << database;
    QProcess isql;
    isql.setProcessEnvironment(environment());
    isql.setProcessChannelMode(QProcess::MergedChannels);
    isql.start(tool(QStringLiteral("isql")), arguments);
    isql.closeWriteChannel();
    // Waits at most 120 seconds. A timeout or crash returns false, with whatever output was read
    // so far in error.
    const bool ran = isql.waitForFinished(120000) && isql.exitStatus() == QProcess::NormalExit;
    if (ran && isql.exitCode() == 0)
        return true;
    if (error)
        *error = QString::fromLocal8Bit(isql.readAll());
    return false;
}

bool OtherFirebird::createDatabase(const QString& path, int rows, QString* error) const {
    const QString sql =
        QStringLiteral(
            "CREATE DATABASE '%1' USER '%2' PASSWORD '%3' PAGE_SIZE 4096;\n"
            "CREATE TABLE CLIENTES (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(60));\n"
            "COMMIT;\n"
            "SET TERM ^;\n"
            "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN\n"
            "  WHILE (I <= %4) DO BEGIN\n"
            "    INSERT INTO CLIENTES VALUES (:I, 'Cliente ' || :I); I = I + 1;\n"
            "  END\n"
            "END^\n"
            "SET TERM ;^\n"
            "COMMIT;\n")
            .arg(path, user, password)
            .arg(rows);
    // No database argument is passed, because the script's CREATE DATABASE makes and connects to
    // the database itself.
    return execute(QString(), sql, error);
}

bool OtherFirebird::writeToolsInto(const testsupport::Folder& folder) const {
    const std::string environment = ("export FIREBIRD=" + quotedForShell(root_) +
                                     " LD_LIBRARY_PATH=" + quotedForShell(root_ + "/lib") + "\n")
                                        .toStdString();
    // Writes gfix.exe and gbak.exe into the folder. Each one exports the release's environment and
    // replaces itself with the real tool, passing every argument on unchanged.
    for (const char* name : {"gfix", "gbak"}) {
        const std::string program = quotedForShell(tool(QString::fromLatin1(name))).toStdString();
        if (!folder.writeProgram(std::string(name) + ".exe",
                                 environment + "exec " + program + " \"$@\""))
            return false;
    }
    return true;
}

std::unique_ptr<OtherFirebird::Session> OtherFirebird::attach(const QString& database) const {
    std::unique_ptr<Session> session(new Session);
    QProcess& isql = session->process_;
    isql.setProcessEnvironment(environment());
    isql.setProcessChannelMode(QProcess::MergedChannels);
    // Without -q, so that isql says when it attached nothing.
    isql.start(tool(QStringLiteral("isql")),
               {QStringLiteral("-user"), user, QStringLiteral("-password"), password, database});
    if (!isql.waitForStarted())
        return session;
    // Once isql answers a query, it is attached; an error (none attached) ends the wait.
    isql.write("SELECT 'CORRIGEX_ATTACHED' FROM RDB$DATABASE;\n");
    QByteArray output;
    // isql prints text containing "Use CONNECT" when it is not attached, which ends the wait
    // instead of running into the 30-second timeout.
    while (!output.contains("CORRIGEX_ATTACHED") && !output.contains("Use CONNECT") &&
           isql.waitForReadyRead(30000))
        output += isql.readAll();
    session->connected_ = output.contains("CORRIGEX_ATTACHED");
    return session;
}

OtherFirebird::Session::~Session() {
    // Closing input ends the session. A session still running after 10 seconds is killed.
    process_.closeWriteChannel();
    if (!process_.waitForFinished(10000)) {
        process_.kill();
        process_.waitForFinished();
    }
}
