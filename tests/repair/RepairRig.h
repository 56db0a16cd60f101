#pragma once

#include "CommandScript.h"
#include "ConsoleLauncher.h"
#include "Files.h"
#include "RecordingWindow.h"
#include "RepairProcedure.h"
#include "StandInTools.h"

#include <optional>

// The repair procedure on a recording window, in a working folder of its own, starting the real
// console program. Small programs named gfix.exe and gbak.exe in the working folder stand in for
// the tools where a test needs to choose their outcome.
struct RepairRig {
    // The repair's working folder is `folder` unless another is given.
    explicit RepairRig(const std::string& workingFolder = std::string())
        : repair(window, consoles, ToolSettings{},
                 workingFolder.empty() ? folder.path() : workingFolder) {}

    // Our console, or whatever program a test puts in its place.
    struct Launcher : ConsoleLauncher {
        std::string program = CORRIGEX_BIN_DIR "/CorrigexConsole";
        std::string toolPassword = "584736";
        FileSizeBound lastBound;
        std::shared_ptr<ConsoleRun> start(const std::string& script, const std::string& folder,
                                          const FileSizeBound& bound) override {
            lastBound = bound;
            return ProcessConsoleLauncher(ConsoleCommand(program), toolPassword)
                .start(script, folder, bound);
        }
        void useToolPassword(const std::string& password) override { toolPassword = password; }
        HelperPrograms helpers;
        HelperPrograms helperPrograms() const override { return helpers; }
    };

    testsupport::WorkingFolder folder;
    RecordingWindow window;
    Launcher consoles;
    RepairProcedure repair;

    // Presses a key in the console's window until it has ended; returns its exit status.
    std::optional<int> finishConsole();

    // gbak.exe and gfix.exe in the working folder: the stand-ins of StandInTools.h.
    void useStandInTools();

    // The follower and the salvage program as the Linux program finds them, beside the console.
    void useHelperPrograms() {
        consoles.helpers = {helperCommand(CORRIGEX_BIN_DIR "/corrigex-acompanhar", ""),
                            helperCommand(CORRIGEX_BIN_DIR "/corrigex-resgate", "")};
    }

    // Runs a step and lets its console finish.
    void runStepToEnd(int step) {
        repair.runStep(step);
        if (repair.state().lastConsole)
            finishConsole();
    }
};
