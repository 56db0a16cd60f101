/*
 * Runs Firebird's command-line tools in child processes through runProcess, with a shared setup: a
 * FIREBIRD_LOCK folder, resource limits, and an optional bind that sends the engine's log to a
 * folder of the caller's choosing. withLimits and withEngineLog return modified copies and leave
 * the original unchanged. isql first writes the SQL to a uniquely named script in the scratch
 * folder, runs isql-fb on it, and then deletes it.
 */
#include "FirebirdTools.h"

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace corpus {

namespace {

// Where Debian's Firebird 3 keeps its log: set when it was built, no setting moves it.
const std::string systemLogFolder = "/var/log/firebird";

} // namespace

FirebirdTools::FirebirdTools(std::string lockFolder, std::string scratchFolder, RunLimits limits,
                             std::string engineLogFolder)
    : lockFolder_(std::move(lockFolder)), scratch_(std::move(scratchFolder)), limits_(limits),
      engineLog_(std::move(engineLogFolder)) {}

FirebirdTools FirebirdTools::withLimits(const RunLimits& limits) const {
    return FirebirdTools(lockFolder_, scratch_, limits, engineLog_);
}

FirebirdTools FirebirdTools::withEngineLog(const std::string& folder) const {
    ::mkdir(folder.c_str(), 0755);
    return FirebirdTools(lockFolder_, scratch_, limits_, folder);
}

std::vector<std::pair<std::string, std::string>> FirebirdTools::folderBinds() const {
    struct stat info;
    // The bind is added only when a log folder was given and the system log folder exists on this
    // machine; otherwise the tools log where they normally would.
    if (engineLog_.empty() || ::stat(systemLogFolder.c_str(), &info) != 0)
        return {};
    return {{engineLog_, systemLogFolder}};
}

std::vector<std::pair<std::string, std::string>> FirebirdTools::environment() const {
    return {{"FIREBIRD_LOCK", lockFolder_}};
}

ProcessResult FirebirdTools::run(const std::string& tool, const std::vector<std::string>& arguments,
                                 const std::string& workingFolder) const {
    ProcessRequest request;
    request.program = tool;
    request.arguments = arguments;
    request.workingFolder = workingFolder;
    request.environment = environment();
    request.folderBinds = folderBinds();
    request.limits = limits_;
    return runProcess(request);
}

ProcessResult FirebirdTools::isql(const std::string& sql, const std::string& database,
                                  const std::string& outputPath, bool bail) const {
    static std::atomic<unsigned> scripts{0};
    // The process id and the atomic counter make script names unique across processes and across
    // threads of this one.
    const std::string script = scratch_ + "/script-" + std::to_string(::getpid()) + '-' +
                               std::to_string(scripts++) + ".sql";
    {
        std::ofstream out(script, std::ios::binary);
        out << sql;
        // If the script cannot be written, the returned result has only this message in its
        // output, and isql is never started.
        if (!out.flush()) {
            ProcessResult failed;
            failed.output = "cannot write " + script;
            return failed;
        }
    }
    ProcessRequest request;
    request.program = "isql-fb";
    request.arguments = {"-q", "-i", script};
    if (bail)
        request.arguments.insert(request.arguments.begin(), "-b");
    // isql's CONNECT mangles quoted paths, so an existing database is named on the command line.
    if (!database.empty())
        request.arguments.insert(request.arguments.end(),
                                 {"-user", user_, "-password", password_, database});
    request.environment = environment();
    request.folderBinds = folderBinds();
    request.limits = limits_;
    request.outputPath = outputPath;
    ProcessResult result = runProcess(request);
    // The script is removed whether or not the run succeeded.
    std::remove(script.c_str());
    return result;
}

// Wraps text in single quotes and doubles any quote inside, so it's becomes 'it''s'.
std::string sqlString(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c;
        if (c == '\'')
            quoted += '\'';
    }
    return quoted + '\'';
}

} // namespace corpus
