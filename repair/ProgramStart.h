#pragma once

#include "ToolSettings.h"
#include "WorkingFolderClaim.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// What every front end checks before it shows its window: tool settings the script can hand on,
// and no other CorrigexBase in the working folder; and what it tells once it shows.
struct ProgramStart {
    // Why the program must end at once: the text for the operator, shown as an error report or
    // as a plain notice, and the program's exit status.
    struct Refusal {
        std::string text;
        bool isError = true;
        int exitStatus = 2;
    };
    std::optional<Refusal> refusal;
    std::unique_ptr<WorkingFolderClaim> claim; // to be held for the program's life
    // What the operator is told once the window shows: what an earlier run cut short left.
    std::vector<std::string> notices;
};

ProgramStart startProgram(const ToolSettings& settings, const std::string& workingFolder);
