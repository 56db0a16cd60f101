#pragma once

#include "RepairState.h"
#include "ToolSettings.h"

#include <QString>

#include <functional>
#include <stdexcept>

class ConsoleLauncher;
class WindowOperations;

// Raised when the command script cannot be written; the message is meant for the operator.
class ScriptWriteError : public std::runtime_error {
public:
    explicit ScriptWriteError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// The five repair steps, run against the window operations.
class RepairProcedure {
public:
    RepairProcedure(WindowOperations& window, ConsoleLauncher& consoles, ToolSettings settings,
                    std::function<void()> startBackupProgram);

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

    WindowOperations& window_;
    ConsoleLauncher& consoles_;
    ToolSettings settings_;
    std::function<void()> startBackupProgram_;
    RepairState state_;
};
