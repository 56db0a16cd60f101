#include "RepairProcedure.h"

#include "BackupProgram.h"
#include "CommandScript.h"
#include "ConsoleLauncher.h"
#include "DatabaseHeader.h"
#include "FileSystem.h"
#include "Messages.h"
#include "PathRules.h"
#include "StepSequence.h"
#include "SystemReason.h"
#include "TempDbPath.h"
#include "WindowOperations.h"
#include "WorkingFiles.h"

#include <optional>
#include <utility>

struct RepairProcedure::BackupSnapshot {
    std::optional<platform::FileIdentity> database;
    std::optional<platform::FileIdentity> backup;
    bool operator==(const BackupSnapshot& other) const {
        return database == other.database && backup == other.backup;
    }
};

namespace {

bool endedWithSuccess(const std::shared_ptr<ConsoleRun>& console) {
    return console && !console->isRunning() && console->exitStatus() == 0;
}

// A new name beside the database for a restore that failed half-way; never one that is taken.
platform::SystemError moveFailedRestoreAside(const std::string& path, std::string* aside) {
    const std::string base = path + ".restauracao-falhou";
    platform::SystemError error;
    for (int number = 1; number <= 100; ++number) {
        *aside = number == 1 ? base : base + '.' + std::to_string(number);
        error = platform::moveFileNoReplace(path, *aside);
        if (platform::kindOf(error) != platform::ErrorKind::AlreadyExists)
            return error;
    }
    return error;
}

} // namespace

RepairProcedure::RepairProcedure(WindowOperations& window, ConsoleLauncher& consoles,
                                 ToolSettings settings, std::string workingFolder)
    : window_(window), consoles_(consoles), settings_(std::move(settings)),
      workingFolder_(std::move(workingFolder)) {}

RepairProcedure::~RepairProcedure() = default;

void RepairProcedure::pathChanged() {
    applyPathChanged(window_);
}

void RepairProcedure::runStep(int step) {
    consoleEnded(); // in case the window has not passed an end on yet
    if (consoleStillOpen()) {
        window_.tell(messages::consoleStillOpen);
        return;
    }
    const std::string path = window_.pathText();
    if (const std::optional<std::string> refusal = refusalOfPath(step, path, workingFolder_)) {
        window_.tell(*refusal);
        return;
    }
    switch (step) {
    case 1:
        if (!passo1BeforeScript(path))
            return;
        break;
    case 3:
        if (!passo3BeforeScript(path))
            return;
        break;
    case 4:
        if (passo4Checks(path))
            passo4(path);
        return;
    case 5:
        passo5(path);
        return;
    }
    writeScript(step, path);
    startConsole(step);
    applyStepDone(window_, step);
}

void RepairProcedure::consoleEnded() {
    if (backupSnapshot_ || !endedWithSuccess(state_.backupConsole))
        return;
    backupSnapshot_ = std::make_unique<BackupSnapshot>();
    backupSnapshot_->database = platform::identityOf(state_.BackupDbPath);
    backupSnapshot_->backup = platform::identityOf(inWorkingFolder(working_files::backup));
}

bool RepairProcedure::mayClose() {
    return !state_.movedAside || window_.ask(messages::leaveWithOriginalAside(state_.TempDbPath),
                                             messages::questionTitle);
}

std::string RepairProcedure::inWorkingFolder(const std::string& name) const {
    return platform::pathInFolder(workingFolder_, name);
}

bool RepairProcedure::consoleStillOpen() {
    return state_.lastConsole && state_.lastConsole->isRunning();
}

bool RepairProcedure::passo1BeforeScript(const std::string& path) {
    const std::string temp = TempDbPathFor(path);
    if (platform::fileExists(temp) && !platform::isSameFile(temp, path))
        window_.tell(messages::previousRepairCopy(temp));
    // While the original is aside, what Passo 5 needs to put it back is kept.
    if (!state_.movedAside) {
        state_.TempDbPath.clear();
        state_.BackupDbPath.clear();
        state_.backupConsole.reset();
        state_.restoreConsole.reset();
        backupSnapshot_.reset();
    }

    if (!platform::fileExists(path)) {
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

bool RepairProcedure::passo3BeforeScript(const std::string& path) {
    if (state_.movedAside) {
        window_.tell(messages::finishRepairBeforeBackup(state_.TempDbPath));
        return false;
    }
    if (platform::isInUse(path)) {
        window_.tell(messages::databaseInUse(3));
        return false;
    }
    platform::deleteFile(inWorkingFolder(working_files::log));
    state_.TempDbPath = TempDbPathFor(path);
    if (platform::fileExists(inWorkingFolder(working_files::backup)))
        platform::deleteFile(inWorkingFolder(working_files::backup));
    state_.BackupDbPath = path;
    state_.restorePageSize = restorePageSizeFor(path);
    state_.backupConsole.reset();
    backupSnapshot_.reset();
    return true;
}

bool RepairProcedure::passo4Checks(const std::string& path) {
    if (path != state_.BackupDbPath) {
        window_.tell(messages::databaseChangedAfterBackup);
        return false;
    }
    if (!endedWithSuccess(state_.backupConsole)) {
        window_.tell(messages::backupNotCompleted);
        return false;
    }
    if (platform::isInUse(path)) {
        window_.tell(messages::databaseInUse(4));
        return false;
    }
    const BackupSnapshot now{platform::identityOf(path),
                             platform::identityOf(inWorkingFolder(working_files::backup))};
    if (!backupSnapshot_ || !(now == *backupSnapshot_)) {
        window_.tell(messages::databaseOrBackupChangedAfterBackup);
        return false;
    }
    return true;
}

// The script is written before the database moves, so that a script that cannot be written
// leaves the database where it is; a console that cannot start puts it back.
void RepairProcedure::passo4(const std::string& path) {
    writeScript(4, path);
    if (platform::fileExists(path)) {
        if (const platform::SystemError error =
                platform::moveFileNoReplace(path, state_.TempDbPath)) {
            switch (platform::kindOf(error)) {
            case platform::ErrorKind::AlreadyExists:
                window_.tell(messages::cannotMoveAside(state_.TempDbPath));
                break;
            case platform::ErrorKind::InUse:
                window_.tell(messages::databaseInUse(4));
                break;
            default:
                window_.tell(
                    messages::cannotMoveAsideBecause(state_.TempDbPath, reasonText(error)));
            }
            return;
        }
        state_.movedAside = true;
    }
    state_.restoreConsole.reset();
    try {
        startConsole(4);
    } catch (const ConsoleStartError&) {
        if (state_.movedAside && !platform::moveFileNoReplace(state_.TempDbPath, path))
            state_.movedAside = false;
        throw;
    }
    applyStepDone(window_, 4);
}

void RepairProcedure::passo5(const std::string& path) {
    if (path != state_.BackupDbPath) {
        window_.tell(messages::databaseChangedAfterBackup);
        return;
    }
    const bool restored = platform::fileExists(path) && endedWithSuccess(state_.restoreConsole);
    if (!restored) {
        putOriginalBack(path);
    } else if (state_.movedAside && !platform::isSameFile(state_.TempDbPath, path)) {
        // The restored file is made by whoever ran the restore; it must be usable by the same
        // programs as the original was.
        if (const platform::SystemError error =
                platform::copyOwnerAndPermissions(state_.TempDbPath, path)) {
            window_.tell(messages::cannotKeepOwnerAndPermissions(reasonText(error)));
            window_.tell(messages::originalPreservedAt(state_.TempDbPath));
        } else {
            platform::deleteFile(state_.TempDbPath);
        }
    }
    state_.movedAside = false;
    applyStepDone(window_, 5);
    window_.tell(messages::stepsDone);
}

// A restore that failed: whatever it left at the path goes aside under a new name, and the
// original comes back to the path. Where a move fails, the operator is told where the original
// is instead.
void RepairProcedure::putOriginalBack(const std::string& path) {
    window_.tell(messages::lastOperationFailed);
    if (!state_.movedAside)
        return;
    std::string failedRestore;
    const bool pathFree =
        !platform::fileExists(path) || !moveFailedRestoreAside(path, &failedRestore);
    if (pathFree && !platform::moveFileNoReplace(state_.TempDbPath, path)) {
        if (!failedRestore.empty())
            window_.tell(messages::originalPutBack(path, failedRestore));
        return;
    }
    if (platform::fileExists(state_.TempDbPath))
        window_.tell(messages::originalPreservedAt(state_.TempDbPath));
}

void RepairProcedure::writeScript(int step, const std::string& path) {
    const std::string scriptPath = inWorkingFolder(working_files::script);
    if (const platform::SystemError error = platform::writeLines(
            scriptPath, commandScriptLines(step, settings_.user, path, state_.restorePageSize)))
        throw ScriptWriteError(
            messages::cannotWriteScript(working_files::script, reasonText(error)));
}

void RepairProcedure::startConsole(int step) {
    std::shared_ptr<ConsoleRun> console =
        consoles_.start(inWorkingFolder(working_files::script), workingFolder_);
    if (const std::optional<std::string> failure = console->startFailure())
        throw ConsoleStartError(*failure);
    state_.lastConsole = console;
    if (step == 3)
        state_.backupConsole = console;
    else if (step == 4)
        state_.restoreConsole = console;
    window_.watchConsoleEnd(console->endHandle());
}
