#include "RepairProcedure.h"

#include "BackupProgram.h"
#include "CommandScript.h"
#include "ConsoleContract.h"
#include "ConsoleLauncher.h"
#include "FileSystem.h"
#include "Messages.h"
#include "StepSequence.h"
#include "SystemReason.h"
#include "TempDbPath.h"
#include "WindowOperations.h"

#include <utility>

namespace {

bool endedWithSuccess(const std::shared_ptr<ConsoleRun>& console) {
    return console && console->exitStatus() == 0;
}

const std::string backupFileName = "Backup.gbk";
const std::string logFileName = "ARQUIVO.LOG";

} // namespace

RepairProcedure::RepairProcedure(WindowOperations& window, ConsoleLauncher& consoles,
                                 ToolSettings settings, std::string workingFolder)
    : window_(window), consoles_(consoles), settings_(std::move(settings)),
      workingFolder_(std::move(workingFolder)) {}

void RepairProcedure::pathChanged() {
    applyPathChanged(window_);
}

void RepairProcedure::runStep(int step) {
    if (consoleStillOpen()) {
        window_.tell(messages::consoleStillOpen);
        return;
    }
    if (step <= 4 && !canQuoteInScript(window_.pathText())) {
        window_.tell(messages::invalidPathCharacters);
        return;
    }
    switch (step) {
    case 1:
        if (!passo1BeforeScript())
            return;
        break;
    case 3:
        passo3BeforeScript();
        break;
    case 4:
        if (!passo4BeforeScript())
            return;
        break;
    case 5:
        passo5();
        return;
    }
    writeAndStartScript(step);
    applyStepDone(window_, step);
}

std::string RepairProcedure::inWorkingFolder(const std::string& name) const {
    return platform::pathInFolder(workingFolder_, name);
}

bool RepairProcedure::consoleStillOpen() {
    return state_.lastConsole && state_.lastConsole->isRunning();
}

bool RepairProcedure::passo1BeforeScript() {
    state_.TempDbPath.clear();
    state_.BackupDbPath.clear();
    state_.movedAside = false;
    state_.backupConsole.reset();
    state_.restoreConsole.reset();

    if (!platform::fileExists(window_.pathText())) {
        window_.tell(messages::fileNotFound);
        return false;
    }
    if (window_.ask(messages::backupTaken, messages::questionTitle))
        return true;
    if (window_.ask(messages::backupNow, messages::questionTitle)) {
        startBackupProgram(workingFolder_);
        return false;
    }
    return window_.ask(messages::continueWithoutBackup, messages::questionTitle);
}

void RepairProcedure::passo3BeforeScript() {
    platform::deleteFile(inWorkingFolder(logFileName));
    const std::string path = window_.pathText();
    state_.TempDbPath = TempDbPathFor(path);
    if (platform::fileExists(inWorkingFolder(backupFileName)))
        platform::deleteFile(inWorkingFolder(backupFileName));
    state_.BackupDbPath = path;
    state_.backupConsole.reset();
}

bool RepairProcedure::passo4BeforeScript() {
    const std::string path = window_.pathText();
    if (path != state_.BackupDbPath) {
        window_.tell(messages::databaseChangedAfterBackup);
        return false;
    }
    if (!endedWithSuccess(state_.backupConsole)) {
        window_.tell(messages::backupNotCompleted);
        return false;
    }
    if (platform::fileExists(path)) {
        if (const platform::SystemError error =
                platform::moveFileNoReplace(path, state_.TempDbPath)) {
            window_.tell(
                platform::kindOf(error) == platform::ErrorKind::AlreadyExists
                    ? messages::cannotMoveAside(state_.TempDbPath)
                    : messages::cannotMoveAsideBecause(state_.TempDbPath, reasonText(error)));
            return false;
        }
        state_.movedAside = true;
    }
    state_.restoreConsole.reset();
    return true;
}

void RepairProcedure::passo5() {
    const std::string path = window_.pathText();
    if (path != state_.BackupDbPath) {
        window_.tell(messages::databaseChangedAfterBackup);
        return;
    }
    const bool restored = platform::fileExists(path) && endedWithSuccess(state_.restoreConsole);
    if (restored) {
        if (state_.movedAside && !platform::isSameFile(state_.TempDbPath, path))
            platform::deleteFile(state_.TempDbPath);
        state_.movedAside = false;
    } else {
        if (state_.movedAside && !platform::moveFileNoReplace(state_.TempDbPath, path))
            state_.movedAside = false;
        window_.tell(messages::lastOperationFailed);
        if (state_.movedAside && platform::fileExists(state_.TempDbPath))
            window_.tell(messages::originalPreservedAt(state_.TempDbPath));
    }
    applyStepDone(window_, 5);
    window_.tell(messages::stepsDone);
}

void RepairProcedure::writeAndStartScript(int step) {
    const std::string scriptPath = inWorkingFolder(console_contract::scriptName);
    if (const platform::SystemError error = platform::writeLines(
            scriptPath, commandScriptLines(step, settings_.user, window_.pathText())))
        throw ScriptWriteError(
            messages::cannotWriteScript(console_contract::scriptName, reasonText(error)));

    state_.lastConsole = consoles_.start(scriptPath, workingFolder_);
    if (step == 3)
        state_.backupConsole = state_.lastConsole;
    else if (step == 4)
        state_.restoreConsole = state_.lastConsole;
}
