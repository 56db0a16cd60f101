/*
 * Locates gbak and isql, runs them with the salvage's credentials and working folder, and parses
 * isql's output. find fixes both tool paths once, and every later call goes through run. run sets
 * the folder, passes ISC_USER and ISC_PASSWORD in the environment and applies one long timeout.
 * markedLines and statementFailures read the text a run returns: tab-separated result lines that
 * start with a marker, and the failing statements with their messages.
 */
#include "FirebirdRun.h"

#include "FileSystem.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace salvage {
namespace {

// Longer than any restore or load of a database the program is given.
constexpr int toolTimeoutMs = 48 * 3600 * 1000;

// Removes trailing spaces and carriage returns so that lines compare and split the same whichever
// line ending the output uses.
std::string trimRight(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r'))
        text.pop_back();
    return text;
}

} // namespace

std::optional<FirebirdRun> FirebirdRun::find(const std::string& user, const std::string& password,
                                             const std::string& workingFolder,
                                             std::string* missing) {
    FirebirdRun run;
    run.user_ = user;
    run.password_ = password;
    run.folder_ = workingFolder;
    const std::optional<std::string> gbak = platform::findTool("gbak.exe", workingFolder);
    // isql of the same installation as gbak first: another "isql" on the PATH may be another
    // version's, or unixODBC's.
    std::optional<std::string> isql;
    // isql is looked for in gbak's own folder first, trying the names in order and keeping the
    // first executable one; findTool is used only after that.
    if (gbak) {
        const std::string folder = platform::parentFolder(*gbak);
#ifdef _WIN32
        const std::vector<std::string> names{"isql.exe"};
#else
        const std::vector<std::string> names{"isql-fb", "isql"};
#endif
        for (const std::string& name : names)
            if (!isql && platform::isExecutableFile(platform::pathInFolder(folder, name)))
                isql = platform::pathInFolder(folder, name);
    }
    if (!isql)
        isql = platform::findTool("isql.exe", workingFolder);
    if (!gbak || !isql) {
        *missing = !gbak ? "gbak" : "isql";
        return std::nullopt;
    }
    run.gbak_ = *gbak;
    run.isql_ = *isql;
    return run;
}

platform::ToolRunResult FirebirdRun::run(const std::string& program,
                                         std::vector<std::string> arguments) const {
    platform::StartRequest request;
    request.program = program;
    request.arguments = std::move(arguments);
    request.workingFolder = folder_;
    // The password reaches the tools only through the environment, never through their argument
    // lists. The user also goes as -user in gbak and isqlFile.
    request.addedEnvironment = {{"ISC_PASSWORD", password_}, {"ISC_USER", user_}};
    return platform::runTool(request, toolTimeoutMs);
}

std::vector<std::string> FirebirdRun::clientLibraries() const {
    // The candidates come in the order FirebirdClient::load tries them, and the first one that
    // loads wins.
    const std::string folder = platform::parentFolder(gbak_);
#ifdef _WIN32
    // Firebird 2.5 keeps its tools and libraries in bin, later versions at the top.
    return {platform::pathInFolder(folder, "fbembed.dll"),
            platform::pathInFolder(folder, "fbclient.dll")};
#else
    // An installation of its own (bin/ and lib/), 2.5's tools linked to its embedded engine;
    // or the system's, found where the system finds libraries.
    const std::string lib = platform::pathInFolder(platform::parentFolder(folder), "lib");
    // For example, gbak at /opt/firebird/bin/gbak gives lib /opt/firebird/lib. The bare last name
    // is left to the system loader's own search.
    return {platform::pathInFolder(lib, "libfbembed.so.2.5"),
            platform::pathInFolder(lib, "libfbclient.so.2"), "libfbclient.so.2"};
#endif
}

platform::ToolRunResult FirebirdRun::gbak(std::vector<std::string> arguments) const {
    // -user and the user are placed before the caller's arguments.
    arguments.insert(arguments.begin(), {"-user", user_});
    return run(gbak_, std::move(arguments));
}

platform::ToolRunResult FirebirdRun::isqlFile(const std::string& database,
                                              const std::string& script) const {
    // -ch NONE gives isql the connection character set NONE, the same one FirebirdClient::attach
    // uses. -i names the script to run.
    std::vector<std::string> arguments{"-q", "-ch", "NONE", "-user", user_, "-i", script};
    // With an empty database, no database is named on the command line.
    if (!database.empty())
        arguments.push_back(database);
    return run(isql_, std::move(arguments));
}

platform::ToolRunResult FirebirdRun::isqlText(const std::string& database, const std::string& sql,
                                              const std::string& scratchScript) const {
    // A true result from writeLines is treated as a failed write; the returned result then holds
    // only this message.
    if (platform::writeLines(scratchScript, {sql})) {
        platform::ToolRunResult failed;
        failed.output = "não foi possível escrever " + scratchScript;
        return failed;
    }
    platform::ToolRunResult result = isqlFile(database, scratchScript);
    // The scratch file is deleted whatever isql's result.
    platform::deleteFile(scratchScript);
    return result;
}

std::vector<std::vector<std::string>> markedLines(const std::string& output,
                                                  const std::string& marker) {
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        line = trimRight(line);
        // Only lines starting with marker count. With marker "#R", "#R\tA\t\tB" gives the fields
        // A, an empty field and B, and a bare "#R" gives one empty field.
        if (line.compare(0, marker.size(), marker) != 0)
            continue;
        std::vector<std::string> fields;
        std::size_t start = marker.size();
        if (start < line.size() && line[start] == '\t')
            ++start;
        for (;;) {
            const std::size_t tab = line.find('\t', start);
            fields.push_back(line.substr(start, tab == std::string::npos ? tab : tab - start));
            if (tab == std::string::npos)
                break;
            start = tab + 1;
        }
        lines.push_back(fields);
    }
    return lines;
}

std::vector<StatementFailure> statementFailures(const std::string& output) {
    std::vector<StatementFailure> failures;
    std::istringstream in(output);
    std::string line, message;
    while (std::getline(in, line)) {
        line = trimRight(line);
        const bool after = line.compare(0, 11, "After line ") == 0;
        const bool at = line.compare(0, 8, "At line ") == 0;
        if ((after || at) && line.find(" in file ") != std::string::npos) {
            StatementFailure failure;
            failure.line = std::stoull(line.substr(after ? 11 : 8)) + (after ? 1 : 0);
            // The message is every line gathered since the previous failure or since the last
            // "Statement failed" line.
            failure.message = message;
            failures.push_back(failure);
            message.clear();
            continue;
        }
        // A "Statement failed" line restarts the message, dropping any ordinary output gathered
        // before it.
        if (line.compare(0, 16, "Statement failed") == 0) {
            message.clear();
            continue;
        }
        if (!message.empty())
            message += '\n';
        message += line;
    }
    return failures;
}

} // namespace salvage
