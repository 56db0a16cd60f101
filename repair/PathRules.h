#pragma once

#include <optional>
#include <string>

// What a step refuses to work on before it does anything: the operator's text saying why, or
// none when step `step` may go on with the path.
std::optional<std::string> refusalOfPath(int step, const std::string& databasePath,
                                         const std::string& workingFolder);
