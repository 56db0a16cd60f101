#pragma once

#include "RepairState.h"
#include "ToolSettings.h"

#include <stdexcept>
#include <string>

class ConsoleLauncher;
class WindowOperations;

// Raised when the command script cannot be written; the message is meant for the operator.
class ScriptWriteError : public std::runtime_error {
public:
    explicit ScriptWriteError(const std::string& message) : std::runtime_error(message) {}
    std::string message() const { return what(); }
};

// The five repair steps, run against the window operations. The working folder is where the
// scripts, the backup and its log go, and where the consoles run.
class RepairProcedure {
public:
    RepairProcedure(WindowOperations& window, ConsoleLauncher& consoles, ToolSettings settings,
                    std::string workingFolder);

    void pathChanged();
    // Runs Passo `step` (1 to 5). Throws ScriptWriteError when its script cannot be written.
    void runStep(int step);

    const RepairState& state() const { return state_; }

private:
    bool consoleStillOpen();
    bool passo1BeforeScript();
    void passo3BeforeScript();
    bool passo4BeforeScript();
    void passo5();
    void writeAndStartScript(int step);
    std::string inWorkingFolder(const std::string& name) const;

    WindowOperations& window_;
    ConsoleLauncher& consoles_;
    ToolSettings settings_;
    std::string workingFolder_;
    RepairState state_;
};
