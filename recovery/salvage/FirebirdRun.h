#pragma once

#include "Process.h"
#include "ToolRun.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace salvage {

// Firebird's gbak and isql, run with the user on their command line and the password only in
// their environment (ISC_PASSWORD).
class FirebirdRun {
public:
    // None, with the tool's name in *missing, when gbak or isql cannot be found.
    static std::optional<FirebirdRun> find(const std::string& user, const std::string& password,
                                           const std::string& workingFolder, std::string* missing);

    platform::ToolRunResult gbak(std::vector<std::string> arguments) const;
    // Runs the script file against the database with the connection's character set NONE, so
    // that text passes as its bytes. isql goes on past a failed statement.
    platform::ToolRunResult isqlFile(const std::string& database, const std::string& script) const;
    // Runs a short script given as text, written to `scratchScript` and removed afterwards.
    platform::ToolRunResult isqlText(const std::string& database, const std::string& sql,
                                     const std::string& scratchScript) const;

    const std::string& user() const { return user_; }
    const std::string& password() const { return password_; }
    // The client library of the installation gbak belongs to, the likeliest first.
    std::vector<std::string> clientLibraries() const;

private:
    platform::ToolRunResult run(const std::string& program,
                                std::vector<std::string> arguments) const;
    std::string gbak_, isql_, user_, password_, folder_;
};

// The lines of isql's output that start with the marker, the marker and the padding isql puts
// after a column removed, split at tabs.
std::vector<std::vector<std::string>> markedLines(const std::string& output,
                                                  const std::string& marker);

// One failed statement of an isql run: the line its statement starts at, and the error.
struct StatementFailure {
    std::uint64_t line = 0;
    std::string message;
};
// isql writes "After line N in file F" for a statement that failed to run (it starts after
// line N) and "At line N in file F" for one that failed to be prepared (it starts at line N).
std::vector<StatementFailure> statementFailures(const std::string& output);

} // namespace salvage
