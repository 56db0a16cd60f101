#include "ConsoleLauncher.h"

#include "FileSystem.h"
#include "Process.h"

#include <QCoreApplication>

#include <utility>

namespace {

class ProcessConsoleRun : public ConsoleRun {
public:
    explicit ProcessConsoleRun(std::unique_ptr<platform::DetachedProcess> process)
        : process_(std::move(process)) {}
    bool isRunning() override { return process_->isRunning(); }
    std::optional<int> exitStatus() override { return process_->exitStatus(); }
    qint64 processId() const override { return process_->started() ? process_->pid() : 0; }

private:
    std::unique_ptr<platform::DetachedProcess> process_;
};

} // namespace

ProcessConsoleLauncher::ProcessConsoleLauncher(QString consoleProgram, QByteArray toolPassword)
    : consoleProgram_(std::move(consoleProgram)), toolPassword_(std::move(toolPassword)) {}

std::shared_ptr<ConsoleRun> ProcessConsoleLauncher::start(const QString& scriptPath) {
    platform::StartRequest request;
    request.program = consoleProgram_;
    request.arguments = {platform::encodePath(scriptPath)};
    request.workingFolder = platform::currentFolder();
    request.addedEnvironment = {{QByteArrayLiteral("ToolPassword"), toolPassword_}};
    // No command line refers to it any more; it is not handed on to the tools.
    request.removedEnvironment = {QByteArrayLiteral("BackupPassword")};
    return std::make_shared<ProcessConsoleRun>(platform::DetachedProcess::start(request));
}

QString ProcessConsoleLauncher::consoleBesideApplication() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/CorrigexConsole");
}
