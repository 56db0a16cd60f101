/*
 * Finds and runs one Firebird version's isql in embedded mode. Version 3.0 uses the system's
 * `isql-fb`; every other version unpacks its archive into the build tree once. Each command is run
 * through `/bin/sh` with a prefix of environment assignments: the shared lock folder, and for
 * unpacked versions also `FIREBIRD` and `LD_LIBRARY_PATH`. An SQL script goes to isql through a
 * temporary file, and stderr is merged into the captured output.
 */
#include "FirebirdTools.h"

#include "Files.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace recovery_test {
namespace {

// One lock folder for the whole test program: the embedded engines keep their lock files
// there instead of in the system's shared /tmp/firebird.
const std::string& lockFolder() {
    // Static, so every `FirebirdTools` in the process shares one folder, created on first use.
    static testsupport::TempFolder folder;
    return folder.path();
}

// Unpacks the archive into the build tree once; a half-unpacked folder never takes the
// final name, so tests that start together do not see one.
bool unpack(const std::string& archive, const std::string& into, const std::string& version) {
    // An isql binary already in place means an earlier run, or another process, finished
    // unpacking.
    if (testsupport::exists(into + "/" + version + "/bin/isql"))
        return true;
    // The staging folder is named by process id, so processes unpacking at the same time never
    // share one. The `mv -T` gives the version folder its final name in one step, and `rm -rf`
    // runs after the `;` whether or not the earlier steps succeeded.
    const std::string staging = into + "/.unpacking-" + std::to_string(::getpid());
    const ToolRun run =
        runShell("mkdir -p " + quoted(staging) + " && tar -xJf " + quoted(archive) + " -C " +
                 quoted(staging) + " && mv -T " + quoted(staging + "/" + version) + " " +
                 quoted(into + "/" + version) + "; rm -rf " + quoted(staging));
    // Success is judged by the final isql path, so this is true even when another process's rename
    // won.
    return testsupport::exists(into + "/" + version + "/bin/isql");
}

} // namespace

// Each embedded quote closes the quoting, adds an escaped quote and reopens it; for example, it's
// becomes 'it'\''s'.
std::string quoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

ToolRun runShell(const std::string& command) {
    ToolRun run;
    // The `2>&1` appends stderr to the output. If `popen` fails, the result keeps `exitCode` -1
    // and empty output.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return run;
    std::array<char, 65536> buffer{};
    std::size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        run.output.append(buffer.data(), n);
    const int status = pclose(pipe);
    // A command ended by a signal, not by an exit, also gives -1.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::optional<FirebirdTools> FirebirdTools::forVersion(const std::string& version,
                                                       std::string* why) {
    FirebirdTools tools;
    tools.version_ = version;
    tools.environment_ = "FIREBIRD_LOCK=" + quoted(lockFolder()) + " ";
    if (version == "3.0") {
        tools.isql_ = "/usr/bin/isql-fb";
        tools.login_ = "-user SYSDBA -password masterkey";
        if (!testsupport::exists(tools.isql_)) {
            *why = "isql-fb is not installed";
            return std::nullopt;
        }
        return tools;
    }
    // A non-empty environment variable replaces the archive folder built into the tests.
    const char* override = std::getenv("CORRIGEX_FIREBIRD_ARCHIVES");
    const std::string archives = override && *override ? override : CORRIGEX_FIREBIRD_ARCHIVES;
    const std::string archive = archives + "/firebird-" + version + "-linux-x64.tar.xz";
    if (!testsupport::exists(archive)) {
        *why = "no archive " + archive;
        return std::nullopt;
    }
    const std::string into = std::string(CORRIGEX_TEST_BIN_DIR) + "/firebird";
    if (!unpack(archive, into, version)) {
        *why = "cannot unpack " + archive;
        return std::nullopt;
    }
    const std::string root = into + "/" + version;
    tools.root_ = root;
    tools.isql_ = root + "/bin/isql";
    tools.environment_ +=
        "FIREBIRD=" + quoted(root) + " LD_LIBRARY_PATH=" + quoted(root + "/lib") + " ";
    // 2.5 checks the password against its own security database, even embedded.
    tools.login_ = "-user SYSDBA -password masterkey";
    return tools;
}

int FirebirdTools::odsMajor() const {
    // Version 2.5 gives 11, 3.0 gives 12, and any other version gives 13.
    return version_ == "2.5" ? 11 : version_ == "3.0" ? 12 : 13;
}

std::string FirebirdTools::createDatabase(const std::string& path, int pageSize) const {
    return "CREATE DATABASE '" + path + "' USER 'SYSDBA' PASSWORD 'masterkey' PAGE_SIZE " +
           std::to_string(pageSize) + ";\n";
}

ToolRun FirebirdTools::isql(const std::string& script, const std::string& database) const {
    testsupport::TempFolder folder;
    const std::string file = folder.filePath("script.sql");
    // A script that cannot be written gives a default `ToolRun`, which is not `ok()`.
    if (!testsupport::writeFile(file, script))
        return {};
    std::string command = environment_ + quoted(isql_) + " -q -b -i " + quoted(file);
    // With no database, the script itself must carry the login, as `createDatabase` does.
    if (!database.empty())
        command += " " + login_ + " " + quoted(database);
    return runShell(command);
}

} // namespace recovery_test
