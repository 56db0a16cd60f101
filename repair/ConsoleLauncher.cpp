/*
 * Starts a console program on a step's script as a detached process, and answers for it through a
 * ConsoleRun that only queries that process. Each start builds a fresh request from the stored
 * ConsoleCommand and the password given last, so useToolPassword affects only the consoles started
 * after it.
 */
#include "ConsoleLauncher.h"

#include "ConsoleContract.h"
#include "Environment.h"
#include "FileSystem.h"
#include "Messages.h"
#include "Process.h"
#include "SystemReason.h"

#include <utility>

namespace {

class ProcessConsoleRun : public ConsoleRun {
public:
    ProcessConsoleRun(std::unique_ptr<platform::DetachedProcess> process,
                      const std::string& program)
        : process_(std::move(process)) {
        // The failure is put into the operator's words once, here. startFailure only returns it,
        // and it stays empty after a good start.
        if (!process_->started())
            failure_ = messages::cannotStartConsole(program, reasonText(process_->startError()));
    }
    bool isRunning() override { return process_->isRunning(); }
    std::optional<int> exitStatus() override { return process_->exitStatus(); }
    std::int64_t processId() const override {
        // Keeps the interface's rule of 0 for a console that never started.
        return process_->started() ? process_->processId() : 0;
    }
    std::intptr_t endHandle() const override { return process_->endHandle(); }
    std::optional<std::string> startFailure() const override { return failure_; }
    bool stoppedAtSizeLimit() override { return process_->stoppedAtSizeLimit(); }

private:
    std::unique_ptr<platform::DetachedProcess> process_;
    std::optional<std::string> failure_;
};

} // namespace

ProcessConsoleLauncher::ProcessConsoleLauncher(ConsoleCommand command, std::string toolPassword)
    : command_(std::move(command)), toolPassword_(std::move(toolPassword)) {}

std::shared_ptr<ConsoleRun> ProcessConsoleLauncher::start(const std::string& scriptPath,
                                                          const std::string& workingFolder,
                                                          const FileSizeBound& bound) {
    platform::StartRequest request;
    request.program = command_.program;
    request.arguments = command_.argumentsBeforeScript;
    // With scriptByName the console is given the script's name inside the working folder, and
    // scriptPath itself is not passed.
    request.arguments.push_back(command_.scriptByName
                                    ? platform::pathInFolder(".", console_contract::scriptName)
                                    : scriptPath);
    request.workingFolder = workingFolder;
    request.addedEnvironment = {{console_contract::passwordVariable, toolPassword_}};
    if (!command_.toolFolders.empty()) {
        std::string path = platform::environmentVariable("PATH").value_or(std::string());
        for (const std::string& folder : command_.toolFolders)
            path += (path.empty() ? "" : std::string(1, platform::pathListSeparator)) + folder;
        request.addedEnvironment.push_back({"PATH", path});
    }
    request.windowTitle = command_.windowTitle;
    request.fileSizeLimit = bound.limit;
    request.boundedFiles = bound.files;
    // No command line refers to it any more; it is not handed on to the tools.
    request.removedEnvironment = {console_contract::retiredBackupPasswordVariable};
    return std::make_shared<ProcessConsoleRun>(platform::DetachedProcess::start(request),
                                               command_.program);
}
