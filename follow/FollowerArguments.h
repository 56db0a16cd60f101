#pragma once

#include <optional>
#include <string>
#include <vector>

namespace follow {

enum class Measure { Read, Written };

struct FollowerRequest {
    Measure measure = Measure::Read;
    std::string measuredFile;
    std::string totalFile; // empty: no total known
    std::string logFile;   // empty: no log to read the table from
    std::string tool;
    std::vector<std::string> toolArguments;
};

struct ParsedArguments {
    std::optional<FollowerRequest> request;
    std::string error; // in Portuguese, naming no argument's value: one may be a password
};

// The follower's own arguments, without the program's name (or the Windows switch).
ParsedArguments parseFollowerArguments(const std::vector<std::string>& arguments);

} // namespace follow
