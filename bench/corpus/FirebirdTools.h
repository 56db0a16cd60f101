#pragma once

#include "ProcessRun.h"

#include <string>
#include <vector>

namespace corpus {

// Firebird's own tools (isql-fb, gfix, gbak) through the embedded engine, with a lock folder of
// their own so that no other engine's state is shared, and the limits of a corpus run. With an
// engine log folder, the engine's log (firebird.log, where gfix writes every error it finds) goes
// there instead of the system's: the corpus's damage fills no shared file.
class FirebirdTools {
public:
    FirebirdTools(std::string lockFolder, std::string scratchFolder, RunLimits limits,
                  std::string engineLogFolder = std::string());

    const std::string& user() const { return user_; }
    const std::string& password() const { return password_; }
    const RunLimits& limits() const { return limits_; }
    FirebirdTools withLimits(const RunLimits& limits) const;
    FirebirdTools withEngineLog(const std::string& folder) const;
    // What a program run on a copy gets besides the environment: the engine log's folder.
    std::vector<std::pair<std::string, std::string>> folderBinds() const;
    const std::string& scratchFolder() const { return scratch_; }
    // FIREBIRD_LOCK, for any program run on a corpus copy.
    std::vector<std::pair<std::string, std::string>> environment() const;

    ProcessResult run(const std::string& tool, const std::vector<std::string>& arguments,
                      const std::string& workingFolder = std::string()) const;
    // An SQL script through isql-fb -b, on `database` when given (else the script connects or
    // creates one itself). With outputPath, isql's output goes there.
    ProcessResult isql(const std::string& sql, const std::string& database = std::string(),
                       const std::string& outputPath = std::string(), bool bail = true) const;

private:
    std::string lockFolder_;
    std::string scratch_;
    RunLimits limits_;
    std::string engineLog_;
    std::string user_ = "root";
    std::string password_ = "584736";
};

// The text as an SQL string literal.
std::string sqlString(const std::string& text);

} // namespace corpus
