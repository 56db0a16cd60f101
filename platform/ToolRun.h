#pragma once

#include "Process.h"

#include <optional>
#include <string>
#include <vector>

namespace platform {

// Where a script's tool of that name ("gfix.exe") is found as the console finds it: the working
// folder, the PATH, then the installed Firebird's folders; POSIX also takes "gfix" for
// "gfix.exe". None when it is nowhere.
std::optional<std::string> findTool(const std::string& name, const std::string& workingFolder);

struct ToolRunResult {
    bool started = false;
    bool timedOut = false; // then it was ended
    int status = -1;       // its exit status once it ended by itself
    std::string output;    // what it wrote, its errors with it
};

// Runs the program to its end without a window or input, collecting what it writes; a program
// still running after timeoutMs is ended with what it started. `request.windowTitle` is unused.
ToolRunResult runTool(const StartRequest& request, int timeoutMs);

} // namespace platform
