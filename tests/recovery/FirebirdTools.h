#pragma once

#include <optional>
#include <string>

// Firebird's own tools of one version, run embedded (no server) with a lock folder of the
// test's own: 3.0 from Debian's packages, 2.5, 4.0 and 5.0 from the archives in the shared
// folder, unpacked into the build tree on first use.
namespace recovery_test {

struct ToolRun {
    int exitCode = -1;
    std::string output;
    bool ok() const { return exitCode == 0; }
};

// The text as one word for /bin/sh.
std::string quoted(const std::string& text);
// Runs the command line with /bin/sh, its errors with its output.
ToolRun runShell(const std::string& command);

class FirebirdTools {
public:
    // None, with the reason in *why, when the version's archive or tools are missing.
    static std::optional<FirebirdTools> forVersion(const std::string& version, std::string* why);

    const std::string& version() const { return version_; }
    // Where the version was unpacked (its bin/ and lib/); empty for the system's 3.0.
    const std::string& root() const { return root_; }
    int odsMajor() const;
    // The CREATE DATABASE clause of the version's login.
    std::string createDatabase(const std::string& path, int pageSize) const;
    // Runs an SQL script with isql; `database` empty when the script creates one.
    ToolRun isql(const std::string& script, const std::string& database = std::string()) const;

private:
    std::string version_;
    std::string root_;
    std::string isql_;
    std::string environment_; // assignments put before each command
    std::string login_;       // -user ... -password ...
};

} // namespace recovery_test
