#include "FirebirdTools.h"

#include <atomic>
#include <cstdio>
#include <fstream>
#include <unistd.h>

namespace corpus {

FirebirdTools::FirebirdTools(std::string lockFolder, std::string scratchFolder, RunLimits limits)
    : lockFolder_(std::move(lockFolder)), scratch_(std::move(scratchFolder)), limits_(limits) {}

FirebirdTools FirebirdTools::withLimits(const RunLimits& limits) const {
    return FirebirdTools(lockFolder_, scratch_, limits);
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
    request.limits = limits_;
    return runProcess(request);
}

ProcessResult FirebirdTools::isql(const std::string& sql, const std::string& database,
                                  const std::string& outputPath, bool bail) const {
    static std::atomic<unsigned> scripts{0};
    const std::string script = scratch_ + "/script-" + std::to_string(::getpid()) + '-' +
                               std::to_string(scripts++) + ".sql";
    {
        std::ofstream out(script, std::ios::binary);
        out << sql;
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
    request.limits = limits_;
    request.outputPath = outputPath;
    ProcessResult result = runProcess(request);
    std::remove(script.c_str());
    return result;
}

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
